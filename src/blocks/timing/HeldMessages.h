#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

namespace deduvave
{

/** Messages waiting at positions counted from the start of the coming block, in two buffers
    that swap after every block and keep their storage.

    A message that is released but does not fit into the block's output is not lost: it waits
    for the start of the next block, in order, and so does every message released after it in
    the same block. Each block begins with beginBlock(), which sends those first.

    Its room is reserved once (prepare, message thread); a message that would outgrow it is
    refused and counted, so the audio thread never allocates and a flood cannot grow memory
    without bound. Audio thread otherwise. */
class HeldMessages
{
public:
    /** Bytes of room (about 28000 three-byte messages). */
    static constexpr int capacityBytes = 1 << 18;

    /** Message thread: reserves the room of every buffer. */
    void reserve();

    /** Starts a block: the messages released earlier that found no room go out first, at
        position 0, in order, as far as `out` takes them. */
    void beginBlock (juce::MidiBuffer& out) noexcept;

    /** Sends a released message at a position of this block, or, when `out` is full (or was
        found full earlier in this block), keeps it for the start of the next one. */
    void release (juce::MidiBuffer& out, const juce::uint8* data, int numBytes, int position) noexcept;

    /** Holds a message at a position (clamped to 0 or more). False (and counted) when full. */
    bool add (const juce::uint8* data, int numBytes, int position) noexcept;
    bool add (const juce::MidiMessageMetadata& m, int position) noexcept  { return add (m.data, m.numBytes, position); }

    /** Releases the messages at positions below `numSamples` at their positions, and moves the
        rest `numSamples` earlier. */
    void releaseBlock (juce::MidiBuffer& out, int numSamples) noexcept;

    /** Releases every held message at `position`, in order. */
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

    /** Released messages waiting for room in an output. */
    int getNumDue() const noexcept      { return dueNext.getNumEvents(); }

private:
    juce::MidiBuffer held, spare;
    juce::MidiBuffer due, dueNext;   // released, not sent yet: this block's, and the next's
    int bytesHeld = 0;
    bool outputFull = false;         // for the block under way
    std::atomic<int> dropped { 0 };
};

} // namespace deduvave
