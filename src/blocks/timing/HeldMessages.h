#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>
#include <limits>

namespace deduvave
{

/** Messages waiting at positions counted from the start of the coming block, in two buffers
    that swap after every block and keep their storage.

    A message that is released but does not fit into the block's output is not lost: it waits
    for the start of the next block, in order, and so does every message released after it in
    the same block. Each block begins with beginBlock(), which sends those first.

    Its room is reserved once (prepare, message thread); a message that would outgrow it is
    refused and counted against the block (EventCapacity), so the audio thread never allocates
    and a flood cannot grow memory without bound. Every buffer is written in time order, each
    message appended in constant time: MidiBuffer::addEvent walks every event before the new
    one, which made a block with a full buffer take seconds. Audio thread otherwise. */
class HeldMessages
{
public:
    /** Bytes of room (about 28000 three-byte messages). */
    static constexpr int capacityBytes = 1 << 18;

    /** Writes a buffer whose last event is at `last`: a message at or after it is appended, an
        earlier one is inserted where MidiBuffer::addEvent puts it. The room must be checked. */
    class Appender
    {
    public:
        Appender (juce::MidiBuffer& b, int& lastPosition) noexcept : buffer (b), last (lastPosition) {}

        void add (const juce::uint8* data, int numBytes, int position) noexcept;
        void add (const juce::MidiMessageMetadata& m, int position) noexcept  { add (m.data, m.numBytes, position); }

    private:
        juce::MidiBuffer& buffer;
        int& last;
    };

    /** Message thread: reserves the room of every buffer. */
    void reserve();

    /** Starts a block: the messages released earlier that found no room go out first, at
        position 0, in order, as far as `out` takes them. Until the block ends nothing else
        writes to `out`. */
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

    /** Replaces the held messages: fill() gets an Appender to the empty second buffer, to add
        messages in time order, and that buffer then takes over. */
    template <typename Fill>
    void rebuild (Fill&& fill) noexcept
    {
        spare.clear();
        Appender later (spare, spareLast);
        fill (later);
        std::swap (held, spare);
        std::swap (heldLast, spareLast);
        bytesHeld = held.data.size();
    }

    int getNumEvents() const noexcept   { return held.getNumEvents(); }
    bool isEmpty() const noexcept       { return held.isEmpty(); }
    int getNumDropped() const noexcept  { return dropped.load (std::memory_order_relaxed); }

    /** Released messages waiting for room in an output. */
    int getNumDue() const noexcept      { return dueNext.getNumEvents(); }

private:
    void refuse() noexcept;

    juce::MidiBuffer held, spare;
    juce::MidiBuffer due, dueNext;   // released, not sent yet: this block's, and the next's
    // The positions of the last events of held, spare, dueNext and the block's output.
    int heldLast = 0, spareLast = 0, dueNextLast = 0, outLast = 0;
    int bytesHeld = 0;
    bool outputFull = false;         // for the block under way
    std::atomic<int> dropped { 0 };
};

} // namespace deduvave
