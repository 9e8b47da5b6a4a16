#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

namespace deduvave
{

/** Messages waiting at positions counted from the start of the coming block, in two buffers
    that swap after every block and keep their storage.

    Its room is reserved once (prepare, message thread); a message that would outgrow it is
    refused and counted, so the audio thread never allocates and a flood cannot grow memory
    without bound. Audio thread otherwise. */
class HeldMessages
{
public:
    /** Bytes of room (about 28000 three-byte messages). */
    static constexpr int capacityBytes = 1 << 18;

    /** Message thread: reserves the room of both buffers. */
    void reserve();

    /** Holds a message at a position (clamped to 0 or more). False (and counted) when full. */
    bool add (const juce::uint8* data, int numBytes, int position) noexcept;
    bool add (const juce::MidiMessageMetadata& m, int position) noexcept  { return add (m.data, m.numBytes, position); }

    /** Moves the messages at positions below `numSamples` into `out` at their positions, and the
        rest `numSamples` earlier; what is due but finds `out` full waits for the next block's start. */
    void releaseBlock (juce::MidiBuffer& out, int numSamples) noexcept;

    /** Moves every held message into `out` at `position`, in order. */
    void releaseAll (juce::MidiBuffer& out, int position) noexcept;

    /** The held messages, for modes that read positions as places or slots. */
    const juce::MidiBuffer& get() const noexcept { return held; }

    /** Replaces the held messages: fill() gets the empty second buffer, which then takes over. */
    template <typename Fill>
    void rebuild (Fill&& fill) noexcept
    {
        spare.clear();
        fill (spare);
        std::swap (held, spare);
        bytesHeld = held.data.size();
    }

    int getNumEvents() const noexcept   { return held.getNumEvents(); }
    bool isEmpty() const noexcept       { return held.isEmpty(); }
    int getNumDropped() const noexcept  { return dropped.load (std::memory_order_relaxed); }

private:
    juce::MidiBuffer held, spare;
    int bytesHeld = 0;
    std::atomic<int> dropped { 0 };
};

} // namespace deduvave
