#pragma once

#include <cstring>
#include <utility>

namespace deduvave
{

/** The value events of one value pin for one audio block, kept in time order.

    Each event takes two doubles: its time in samples from the start of the block, then its
    8-byte payload (the value). Events with equal times keep the order in which they were
    added; an event whose time is NaN goes to the front.

    Not thread-safe: a buffer belongs to the audio thread while the graph runs. Off the audio
    thread it grows when an event does not fit; on it, it never does: the event is refused and
    counted (EventCapacity). When a clear leaves it mostly empty it shrinks, but never below
    the capacity it was created or reserved with.
*/
class ValueBuffer
{
public:
    ValueBuffer() = default;

    /** Preallocates room for the given number of doubles (two per event). */
    explicit ValueBuffer (int initialCapacityDoubles);

    ~ValueBuffer();

    ValueBuffer (const ValueBuffer&);
    ValueBuffer& operator= (const ValueBuffer&);
    ValueBuffer (ValueBuffer&&) noexcept;
    ValueBuffer& operator= (ValueBuffer&&) noexcept;

    /** Inserts an event after every event whose time is less than or equal to `time`.
        Copies the 8 bytes at payload. Constant time when `time` is not earlier than the last
        event; grows only off the audio thread when the capacity is exhausted (if that fails, or on
        the audio thread, the event is dropped and counted). */
    void addEvent (const void* payload, double time)
    {
        // In time order with room to spare, the usual case: appended inline, nothing searched.
        // (A NaN time compares false and takes the general path to the front.)
        if (used + 2 <= allocated && (used == 0 || data[used - 2] <= time))
        {
            data[used] = time;
            std::memcpy (data + used + 1, payload, sizeof (double));
            used += 2;
            return;
        }

        addEventAnywhere (payload, time);
    }

    /** Convenience form of addEvent() for a double value. A value that is not a number is no
        event: it is refused and counted against the block being processed (EventCapacity). */
    void addEvent (double value, double time)
    {
        if (value != value)
        {
            refuseNotANumber();
            return;
        }

        addEvent (&value, time);
    }

    /** Removes the events of the block window: those with startSample - 1 < time <= startSample
        + numSamples - 1, and any event whose time is NaN. Events before and after stay in order.
        May shrink the storage, never below the reserved capacity. */
    void clear (double startSample, double numSamples);

    /** Removes the events timed startSample <= time < endSample, and any event whose time is
        NaN: what a block that does not run (bypassed, inactive) must not pass on, fractional
        times just short of the end included. Shrinks as clear() does. */
    void removeWindow (double startSample, double endSample);

    /** Drops all events and keeps the storage. */
    void clearQuick() noexcept { used = 0; }

    /** Makes room for at least this many doubles and never shrinks below it afterwards.
        Allocates: call it off the audio thread, at prepare time. */
    void ensureCapacity (int doubles);

    /** Adds every event of another buffer, with the same result as calling addEvent() for each
        of them in order, in one linear pass (a time-ordered merge of two sources). Grows at most
        once when the events do not fit (if that fails nothing is added); on the audio thread it
        adds what fits and refuses the rest. */
    void addEventsFrom (const ValueBuffer& other);

    /** Appends numEvents events (time, value pairs) behind every event here, in the order given:
        the caller keeps the times in order. Grows off the audio thread when they do not fit; on
        it, adds what fits and refuses the rest. */
    void appendEvents (const double* events, int numEvents);

    /** Copies the events of another buffer, reusing this buffer's storage when it fits; on the
        audio thread the earliest events that fit, the rest refused. */
    void copyFrom (const ValueBuffer& other);

    /** Exchanges storage, events and reserved capacity with another buffer: its events move
        here and these there, nothing copied or allocated. */
    void swapWith (ValueBuffer& other) noexcept
    {
        std::swap (data, other.data);
        std::swap (allocated, other.allocated);
        std::swap (used, other.used);
        std::swap (reserved, other.reserved);
    }

    int getNumEvents() const noexcept                { return used / 2; }
    double getTime (int k) const noexcept            { return data[2 * k]; }
    double getValue (int k) const noexcept           { return data[2 * k + 1]; }
    const double* getData() const noexcept           { return data; }
    int getUsed() const noexcept                     { return used; }
    int getAllocated() const noexcept                { return allocated; }

    /** The capacity that clear() never shrinks below. */
    int getReservedCapacity() const noexcept         { return reserved; }

private:
    static void refuseNotANumber() noexcept;
    bool reallocate (int newCapacity) noexcept;
    void addEventAnywhere (const void* payload, double time);
    int findInsertionPoint (double time) const noexcept;
    /** Removes the front NaN run and the run of events after those isBefore() accepts that
        isInside() accepts. */
    template <typename IsBefore, typename IsInside>
    void removeRun (IsBefore isBefore, IsInside isInside);

    double* data = nullptr;
    int allocated = 0;
    int used = 0;
    int reserved = 0;
};

} // namespace deduvave
