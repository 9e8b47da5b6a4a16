#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>
#include <cstdint>
#include <vector>

namespace deduvave
{

/** The queue between a MIDI device (or the message thread) and a device node's next block.

    Producers stamp each message with the clock when it arrives and copy it into a ring sized at
    construction; they serialise among themselves with a spin lock that the audio thread never
    takes (in practice one MIDI input thread, plus the message thread for a panic). The audio
    thread takes every waiting message, oldest first, without locking or allocating, and places
    it by its age: what arrived during the last block period lands where it arrived, anything
    older (after a stall of any length) at sample 0. Nothing ages out.

    A message that does not fit (ring full, or longer than maxMessageBytes) is refused and
    counted, never dropped silently. What does not fit into the block's buffer waits for the
    next block, still in order, so delivery never grows the buffer on the audio thread. */
class MidiIntake
{
public:
    /** Seconds on a steady clock. */
    using Clock = double (*)() noexcept;

    static constexpr int capacityBytes = 1 << 17;
    /** The longest message taken whole (a SysEx dump longer than this is refused and counted);
        it fits into an empty block buffer of the render sequence. */
    static constexpr int maxMessageBytes = 4000;
    static constexpr int headerBytes = (int) (sizeof (double) + sizeof (std::uint16_t));
    /** How many three-byte messages fit at once. */
    static constexpr int shortMessageCapacity = (capacityBytes - 1) / (headerBytes + 3);

    /** The clock is the high-resolution millisecond counter in seconds unless another is given. */
    explicit MidiIntake (Clock clock = nullptr);

    /** Replaces the clock (null: the default one). Any thread; the next stamp and delivery use it. */
    void setClock (Clock newClock) noexcept;

    /** Sets the rate that turns ages into sample positions. Any thread. */
    void setSampleRate (double sampleRate) noexcept;

    /** Producers (any thread but the audio thread): stamps the message now and queues it.
        False when it was refused (counted). */
    bool push (const juce::uint8* data, int numBytes) noexcept;
    bool push (const juce::MidiMessage& m) noexcept  { return push (m.getRawData(), m.getRawDataSize()); }

    /** Queues a whole buffer under one reading of the clock; returns how many were refused. */
    int pushAll (const juce::MidiBuffer& messages) noexcept;

    /** Any thread: everything queued so far is thrown away at the next delivery. */
    void discard() noexcept;

    /** Audio thread: adds the waiting messages to `out` for a block of numSamples, oldest first,
        while out stays within `bufferBytes` (the storage reserved for it; an empty buffer always
        takes one message). Returns how many were added. */
    int deliver (juce::MidiBuffer& out, int numSamples, int bufferBytes) noexcept;

    int getNumRefused() const noexcept    { return refused.load (std::memory_order_relaxed); }
    int getNumTooLong() const noexcept    { return tooLong.load (std::memory_order_relaxed); }
    bool isEmpty() const noexcept         { return fifo.getNumReady() == 0; }

private:
    bool write (const juce::uint8* data, int numBytes, double stamp) noexcept;
    void copyOut (int offset, juce::uint8* dest, int numBytes) const noexcept;

    double now() const noexcept { return clock.load (std::memory_order_relaxed)(); }

    std::atomic<Clock> clock;
    std::atomic<double> sampleRate { 44100.0 };

    juce::SpinLock producerLock;              // producers only
    juce::AbstractFifo fifo { capacityBytes };
    std::vector<juce::uint8> ring;
    std::uint64_t bytesWritten = 0;           // under producerLock
    std::atomic<std::uint64_t> discardBelow { 0 };

    std::uint64_t bytesRead = 0;              // audio thread
    std::vector<juce::uint8> scratch;         // audio thread: one message that wraps the ring

    std::atomic<int> refused { 0 }, tooLong { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiIntake)
};

} // namespace deduvave
