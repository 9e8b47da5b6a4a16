#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>
#include <cstdint>

#include "engine/ThreadChecks.h"

namespace deduvave
{

/** How much one buffer holds on the audio thread, and what happens to an event beyond it.

    The audio thread never grows a buffer. Every MIDI buffer it writes is made with room for at
    least midiBytes, and every value buffer for valueDoubles, off the audio thread (construction
    or prepare time). An event that would take more is refused and counted: against the block
    being processed (its node's count, which the graph reports in the log) or, between blocks,
    against the graph. Other threads grow buffers as they need.

    All of it is lock-free and allocation-free; the checks cost one comparison while an event
    fits. */
class EventCapacity
{
public:
    /** About 450 three-byte messages, or one 4,000-byte SysEx dump, per buffer and block. */
    static constexpr int midiBytes = 4096;
    /** 772 value events (two doubles each) per buffer and block. */
    static constexpr int valueDoubles = 1544;
    /** What one MIDI event takes in a buffer besides its bytes: its position and its size. */
    static constexpr int midiHeaderBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));

    /** True when an event of numBytes may go into the buffer: always off the audio thread; on it,
        when the buffer stays within capacityBytes. */
    static bool fits (const juce::MidiBuffer& buffer, int numBytes, int capacityBytes = midiBytes) noexcept
    {
        return buffer.data.size() + midiHeaderBytes + numBytes <= capacityBytes || ! ScopedAudioThread::isAudioThread();
    }

    /** fits(), counting a refusal when not. */
    static bool admits (const juce::MidiBuffer& buffer, int numBytes, int capacityBytes = midiBytes) noexcept
    {
        if (fits (buffer, numBytes, capacityBytes))
            return true;

        refuse (1);
        return false;
    }

    /** Adds the event where juce::MidiBuffer::addEvent() puts it, if admits() lets it in. */
    static void add (juce::MidiBuffer& buffer, const void* data, int numBytes, int samplePosition,
                     int capacityBytes = midiBytes) noexcept
    {
        if (admits (buffer, numBytes, capacityBytes))
            buffer.addEvent (data, numBytes, samplePosition);
    }

    static void add (juce::MidiBuffer& buffer, const juce::MidiMessage& message, int samplePosition,
                     int capacityBytes = midiBytes) noexcept
    {
        add (buffer, message.getRawData(), message.getRawDataSize(), samplePosition, capacityBytes);
    }

    /** True when a value buffer may grow now: never on the audio thread. */
    static bool mayGrow() noexcept       { return ! ScopedAudioThread::isAudioThread(); }

    /** Counts refused events against this thread's current target, and in the process total. */
    static void refuse (int numEvents) noexcept;

    /** Every refusal in this process so far. Any thread. */
    static std::uint64_t getTotalRefused() noexcept;

    using Counter = std::atomic<std::uint32_t>;

    /** Points this thread's refusals at a counter for the scope's lifetime (the audio thread:
        the node being processed, or the graph around it). Two thread-local writes. */
    class Target
    {
    public:
        explicit Target (Counter& counter) noexcept : previous (current)  { current = &counter; }
        ~Target() noexcept                                                 { current = previous; }

    private:
        friend class EventCapacity;
        static inline thread_local Counter* current = nullptr;
        Counter* previous;

        JUCE_DECLARE_NON_COPYABLE (Target)
    };
};

} // namespace deduvave
