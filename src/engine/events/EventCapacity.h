#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>
#include <cstdint>
#include <cstddef>
#include <vector>

#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

/** How much one buffer holds on the audio thread, and what happens to an event beyond it.

    The audio thread never grows a buffer. Every MIDI buffer it writes is made with room for at
    least midiBytes, and every value buffer for valueDoubles, off the audio thread (construction
    or prepare time). The render sequence gives its buffers more where more can arrive (wires
    merging, blocks joining inputs, blocks that refused events before), and tells the audio
    thread how much (PoolRooms). An event that would take more is refused and counted: against
    the block being processed (its node's count, which the graph reports in the log) or, between
    blocks, against the graph. Other threads grow buffers as they need.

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

    /** The position of the MIDI event whose header starts at d in a buffer's bytes. */
    static int midiEventTime (const juce::uint8* d) noexcept  { return juce::readUnaligned<juce::int32> (d); }
    /** The bytes the event at d takes in its buffer: its header and its message. */
    static int midiEventSize (const juce::uint8* d) noexcept  { return midiHeaderBytes + juce::readUnaligned<juce::uint16> (d + sizeof (juce::int32)); }

    /** The room of the buffers of a render sequence's pool, made together in one array: while
        one is in scope on a thread, capacityOf() finds a pool buffer's room in it. Two
        thread-local writes. */
    class PoolRooms
    {
    public:
        PoolRooms (const juce::MidiBuffer* firstBuffer, int numBuffers, const int* bytesPerBuffer) noexcept
            : first (firstBuffer), count (numBuffers), bytes (bytesPerBuffer), previous (current)  { current = this; }
        ~PoolRooms() noexcept                                                                     { current = previous; }

    private:
        friend class EventCapacity;
        static inline thread_local const PoolRooms* current = nullptr;
        const juce::MidiBuffer* first;
        int count;
        const int* bytes;
        const PoolRooms* previous;

        JUCE_DECLARE_NON_COPYABLE (PoolRooms)
    };

    /** The bytes a MIDI buffer may hold on the audio thread: its room in the pool in scope, else
        midiBytes. */
    static int capacityOf (const juce::MidiBuffer& buffer) noexcept
    {
        if (const auto* rooms = PoolRooms::current)
        {
            // Unsigned: a buffer before the pool wraps to a large index and is not found.
            const auto index = ((std::uintptr_t) &buffer - (std::uintptr_t) rooms->first) / sizeof (juce::MidiBuffer);
            if (index < (std::uintptr_t) rooms->count)
                return rooms->bytes[index];
        }

        return midiBytes;
    }

    /** True when an event of numBytes may go into the buffer: always off the audio thread; on it,
        when the buffer stays within capacityBytes (0: capacityOf() the buffer). */
    static bool fits (const juce::MidiBuffer& buffer, int numBytes, int capacityBytes = 0) noexcept
    {
        // Within the room, the usual answer, is found without asking which thread this is.
        return buffer.data.size() + midiHeaderBytes + numBytes <= (capacityBytes > 0 ? capacityBytes : capacityOf (buffer))
               || ! ScopedAudioThread::isAudioThread();
    }

    /** fits(), counting a refusal when not. */
    static bool admits (const juce::MidiBuffer& buffer, int numBytes, int capacityBytes = 0) noexcept
    {
        if (fits (buffer, numBytes, capacityBytes))
            return true;

        refuse (1);
        return false;
    }

    /** Adds the event where juce::MidiBuffer::addEvent() puts it, if admits() lets it in. */
    static void add (juce::MidiBuffer& buffer, const void* data, int numBytes, int samplePosition,
                     int capacityBytes = 0) noexcept
    {
        if (admits (buffer, numBytes, capacityBytes))
            buffer.addEvent (data, numBytes, samplePosition);
    }

    static void add (juce::MidiBuffer& buffer, const juce::MidiMessage& message, int samplePosition,
                     int capacityBytes = 0) noexcept
    {
        add (buffer, message.getRawData(), message.getRawDataSize(), samplePosition, capacityBytes);
    }

    /** True when a value buffer may grow now: never on the audio thread. */
    static bool mayGrow() noexcept       { return ! ScopedAudioThread::isAudioThread(); }

    /** Counts refused events against this thread's current target, and in the process total. */
    static void refuse (int numEvents) noexcept;

    /** The same for messages a hand-over queue refused (counted when its block next runs). */
    static void refuseHandOvers (int numMessages) noexcept;

    /** Counts a value that was not a number, not sent, against this thread's current target
        (not in the process total: no room would have taken it). */
    static void refuseNotANumber() noexcept;

    /** Counts a pass in which the block being processed could not run what it runs (its script
        was busy on another thread) and held its input for the next pass, against this thread's
        current target (not in the process total: nothing was refused for want of room). */
    static void refuseBusyPass() noexcept;

    /** Every refusal in this process so far. Any thread. */
    static std::uint64_t getTotalRefused() noexcept;

    using Counter = std::atomic<std::uint32_t>;
    class RefusedPlaces;

    /** What one place (a node, or the graph between nodes) refused: events beyond a buffer's
        room, messages its hand-over queues had no room for, and values that were not numbers.
        Raised on the audio thread. */
    struct Counters
    {
        Counter events { 0 };
        Counter handOvers { 0 };
        Counter notNumbers { 0 };   // values that were not numbers, never sent
        Counter busyPasses { 0 };   // passes whose input waited for the next: the block's script was busy

        // Where a rise of either count lists the place, for the one who reports it (none: null),
        // and what it is listed by.
        std::atomic<RefusedPlaces*> reporter { nullptr };
        std::uint32_t placeId = 0;

    private:
        friend class RefusedPlaces;
        std::atomic<bool> listed { false };
        Counters* nextListed = nullptr;
    };

    /** The places whose events were refused since their reporter last looked, so that it looks
        at those alone, however many places it follows. The audio thread lists a place once,
        without allocating or waiting (a lock-free stack through the counters); the reporter's
        thread takes them. A place must be taken before its counters go, and its reporter
        unset first where the audio thread can no longer reach it. */
    class RefusedPlaces
    {
    public:
        RefusedPlaces() = default;

        /** Any thread: lists the place unless it is listed already. */
        void note (Counters& counters) noexcept
        {
            // A flood refuses event after event: a load, not a write, for each once listed.
            if (counters.listed.load (std::memory_order_relaxed) || counters.listed.exchange (true, std::memory_order_acq_rel))
                return;

            auto* head = first.load (std::memory_order_relaxed);
            do
                counters.nextListed = head;
            while (! first.compare_exchange_weak (head, &counters, std::memory_order_release, std::memory_order_relaxed));
        }

        /** The reporter's thread: moves the ids of the places listed now to `taken` (the
            place is unlisted as it is taken, so that it may be listed again). */
        void collect()
        {
            for (auto* c = first.exchange (nullptr, std::memory_order_acquire); c != nullptr;)
            {
                auto* next = c->nextListed;
                taken.push_back (c->placeId);
                c->listed.store (false, std::memory_order_release);
                c = next;
            }
        }

        /** Whether the place is listed here or with another reporter. */
        static bool isListed (const Counters& counters) noexcept   { return counters.listed.load (std::memory_order_acquire); }

        /** The ids collected so far, in no order (an id may come twice); the reporter empties it. */
        std::vector<std::uint32_t> taken;

    private:
        std::atomic<Counters*> first { nullptr };

        JUCE_DECLARE_NON_COPYABLE (RefusedPlaces)
    };

    /** Points this thread's refusals at a place's counters for the scope's lifetime (the audio
        thread: the node being processed, or the graph around it). Two thread-local writes. */
    class Target
    {
    public:
        explicit Target (Counters& counters) noexcept : previous (current)  { current = &counters; }
        ~Target() noexcept                                                   { current = previous; }

    private:
        friend class EventCapacity;
        static inline thread_local Counters* current = nullptr;
        Counters* previous;

        JUCE_DECLARE_NON_COPYABLE (Target)
    };
};

} // namespace deduvave
