#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>
#include <vector>

namespace deduvave
{

/** Hands MIDI messages made away from the audio thread (an editor's button, a recalled
    preset) to a block's processing.

    Producers may be any threads other than the audio thread; they serialise among themselves
    with a lock that the audio thread never takes. The audio thread takes every waiting message
    at the start of its next block, without locking or allocating. Messages keep the order in
    which they were posted. A full queue refuses a message and counts it: nothing is lost
    without the block knowing. */
class MidiHandOver
{
public:
    /** Bytes of room: about 5000 three-byte messages, or a long SysEx list. */
    static constexpr int capacityBytes = 1 << 15;

    MidiHandOver();

    /** Any thread but the audio thread. False (and counted) when the message does not fit. */
    bool post (const juce::uint8* data, int numBytes);
    bool post (const juce::MidiMessage& m) { return post (m.getRawData(), m.getRawDataSize()); }

    /** Audio thread: adds the waiting messages to `out` at `samplePosition`, oldest first, while
        they fit into its block capacity; the rest wait for the next block. Messages refused since
        the last call are counted against the block being processed (EventCapacity). */
    void moveInto (juce::MidiBuffer& out, int samplePosition) noexcept;

    /** Audio thread: forgets every waiting message. */
    void discard() noexcept;

    int getNumDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }
    bool isEmpty() const noexcept      { return fifo.getNumReady() == 0; }

private:
    void write (const juce::uint8* data, int numBytes) noexcept;
    void read (juce::uint8* data, int numBytes) noexcept;
    void peek (juce::uint8* data, int numBytes) const noexcept;

    juce::CriticalSection producerLock;   // never taken by the audio thread
    juce::AbstractFifo fifo { capacityBytes };
    std::vector<juce::uint8> ring;
    std::vector<juce::uint8> scratch;     // audio thread: one message at a time
    std::atomic<int> dropped { 0 };
    int droppedReported = 0;              // audio thread: what moveInto() has counted so far

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiHandOver)
};

} // namespace deduvave
