#include "engine/events/ValueBuffer.h"

#include "engine/events/EventCapacity.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace deduvave
{

void ValueBuffer::refuseNotANumber() noexcept
{
    EventCapacity::refuseNotANumber();
}

ValueBuffer::ValueBuffer (int initialCapacityDoubles)
{
    ensureCapacity (initialCapacityDoubles);
}

ValueBuffer::~ValueBuffer()
{
    std::free (data);
}

ValueBuffer::ValueBuffer (const ValueBuffer& other)
{
    reserved = other.reserved;
    if (reallocate (std::max (other.allocated, other.used)) && other.used > 0)
    {
        std::memcpy (data, other.data, sizeof (double) * (size_t) other.used);
        used = other.used;
    }
}

ValueBuffer& ValueBuffer::operator= (const ValueBuffer& other)
{
    if (this != &other)
    {
        reserved = std::max (reserved, other.reserved);
        copyFrom (other);
    }
    return *this;
}

ValueBuffer::ValueBuffer (ValueBuffer&& other) noexcept
    : data (std::exchange (other.data, nullptr)),
      allocated (std::exchange (other.allocated, 0)),
      used (std::exchange (other.used, 0)),
      reserved (std::exchange (other.reserved, 0))
{
}

ValueBuffer& ValueBuffer::operator= (ValueBuffer&& other) noexcept
{
    if (this != &other)
    {
        std::free (data);
        data      = std::exchange (other.data, nullptr);
        allocated = std::exchange (other.allocated, 0);
        used      = std::exchange (other.used, 0);
        reserved  = std::exchange (other.reserved, 0);
    }
    return *this;
}

bool ValueBuffer::reallocate (int newCapacity) noexcept
{
    if (newCapacity == allocated)
        return true;

    if (newCapacity <= 0)
    {
        std::free (data);
        data = nullptr;
        allocated = 0;
        return true;
    }

    auto* newData = static_cast<double*> (std::realloc (data, sizeof (double) * (size_t) newCapacity));
    if (newData == nullptr)
        return false;   // keep the old block untouched

    data = newData;
    allocated = newCapacity;
    return true;
}

void ValueBuffer::ensureCapacity (int doubles)
{
    doubles = std::max (0, doubles);
    reserved = std::max (reserved, doubles);
    if (allocated < doubles)
        reallocate (doubles);
}

void ValueBuffer::copyFrom (const ValueBuffer& other)
{
    if (this == &other)
        return;

    int taken = other.used;

    if (allocated < taken && ! (EventCapacity::mayGrow() && reallocate (taken)))
    {
        // The earliest events that fit stay; the rest are refused.
        taken = allocated & ~1;
        EventCapacity::refuse ((other.used - taken) / 2);
    }

    if (taken > 0)
        std::memcpy (data, other.data, sizeof (double) * (size_t) taken);
    used = taken;
}

void ValueBuffer::appendEvents (const double* events, int numEvents)
{
    if (numEvents <= 0)
        return;

    int taken = 2 * numEvents;

    if (allocated < used + taken)
    {
        const auto grown = (long long) used + taken + (used + taken) / 2 + 8;
        if (! (EventCapacity::mayGrow() && reallocate ((int) std::min<long long> (grown & ~7LL, 0x7ffffff8LL)) && allocated >= used + taken))
        {
            // The earliest that fit stay; the rest are refused.
            const int room = std::max (0, (allocated - used) & ~1);
            EventCapacity::refuse ((taken - room) / 2);
            taken = room;
        }
    }

    if (taken > 0)
        std::memcpy (data + used, events, sizeof (double) * (size_t) taken);
    used += taken;
}

void ValueBuffer::addEventsFrom (const ValueBuffer& other)
{
    if (other.used == 0)
        return;

    if (this == &other)
    {
        const ValueBuffer copy (other);
        addEventsFrom (copy);
        return;
    }

    const int total = used + other.used;

    if (allocated < total && ! EventCapacity::mayGrow())
    {
        // No room and no growing: one by one, in the order addEvent() takes them, until full.
        for (int k = 0; k < other.used / 2; ++k)
            addEvent (other.data + 2 * k + 1, other.data[2 * k]);
        return;
    }

    if (allocated < total)
    {
        const auto grown = (long long) total + (long long) total / 2 + 8;
        if (! reallocate ((int) std::min<long long> (grown & ~7LL, 0x7ffffff8LL)) || allocated < total)
            return;
    }

    const auto countNaNs = [] (const double* d, int numEvents)
    {
        int n = 0;
        while (n < numEvents && std::isnan (d[2 * n]))
            ++n;
        return n;
    };

    const int ownEvents = used / 2, otherEvents = other.used / 2;
    const int ownNaNs = countNaNs (data, ownEvents);
    const int otherNaNs = countNaNs (other.data, otherEvents);

    // Merge the timed parts from the back into the end of the storage: on equal times the
    // events already here come first, as they would with one addEvent() per event.
    int a = ownEvents - 1, b = otherEvents - 1, w = ownEvents + otherEvents - 1;
    while (b >= otherNaNs)
    {
        if (a >= ownNaNs && data[2 * a] > other.data[2 * b])
        {
            data[2 * w] = data[2 * a];
            data[2 * w + 1] = data[2 * a + 1];
            --a;
        }
        else
        {
            data[2 * w] = other.data[2 * b];
            data[2 * w + 1] = other.data[2 * b + 1];
            --b;
        }
        --w;
    }

    // Still in place: this buffer's NaN-timed events and its timed events below the merge.
    // Each NaN-timed event added goes to the very front, so the other's come first, reversed.
    if (otherNaNs > 0)
    {
        std::memmove (data + 2 * otherNaNs, data, sizeof (double) * (size_t) (2 * (a + 1)));
        for (int k = 0; k < otherNaNs; ++k)
        {
            data[2 * k] = other.data[2 * (otherNaNs - 1 - k)];
            data[2 * k + 1] = other.data[2 * (otherNaNs - 1 - k) + 1];
        }
    }

    used = total;
}

int ValueBuffer::findInsertionPoint (double time) const noexcept
{
    // A time that does not compare goes to the front.
    if (std::isnan (time))
        return 0;

    // Walking back from the end finds the same place as a walk from the front (after every
    // event whose time is <= time) because NaN-timed events only ever sit at the front; the
    // common case, an append in time order, stops at once.
    int k = used / 2;
    while (k > 0 && data[2 * (k - 1)] > time)
        --k;
    return k;
}

void ValueBuffer::addEventAnywhere (const void* payload, double time)
{
    if (allocated < used + 2)
    {
        if (! EventCapacity::mayGrow())
        {
            EventCapacity::refuse (1);
            return;
        }

        const auto grown = (long long) used + ((long long) used + 2) / 2 + 10;
        const auto newCapacity = (int) std::min<long long> (grown & ~7LL, 0x7ffffff8LL);
        if (newCapacity < used + 2 || ! reallocate (newCapacity))
            return;   // out of memory: drop the event rather than corrupt the buffer
    }

    const int position = 2 * findInsertionPoint (time);
    if (position < used)
        std::memmove (data + position + 2, data + position, sizeof (double) * (size_t) (used - position));

    data[position] = time;
    std::memcpy (data + position + 1, payload, sizeof (double));
    used += 2;
}

void ValueBuffer::clear (double startSample, double numSamples)
{
    const double windowStart = startSample - 1.0;
    const double windowEnd = startSample + numSamples - 1.0;
    removeRun ([windowStart] (double t) { return t <= windowStart; },
               [windowEnd] (double t) { return t <= windowEnd; });
}

void ValueBuffer::removeWindow (double startSample, double endSample)
{
    removeRun ([startSample] (double t) { return t < startSample; },
               [endSample] (double t) { return t < endSample; });
}

template <typename IsBefore, typename IsInside>
void ValueBuffer::removeRun (IsBefore isBefore, IsInside isInside)
{
    const int numEvents = used / 2;

    // NaN-timed events sit at the front and belong to no window; they go with every removal so
    // that they cannot pin the buffer and make it grow block after block.
    int nanRun = 0;
    while (nanRun < numEvents && std::isnan (data[2 * nanRun]))
        ++nanRun;

    int runStart = nanRun;
    while (runStart < numEvents && isBefore (data[2 * runStart]))
        ++runStart;

    int runEnd = runStart;
    while (runEnd < numEvents && isInside (data[2 * runEnd]))
        ++runEnd;

    if (nanRun == 0 && runEnd == runStart)
        return;

    const int keptBefore = runStart - nanRun;
    const int keptAfter = numEvents - runEnd;

    if (nanRun > 0 && keptBefore > 0)
        std::memmove (data, data + 2 * nanRun, sizeof (double) * (size_t) (2 * keptBefore));

    if (keptAfter > 0)
        std::memmove (data + 2 * keptBefore, data + 2 * runEnd, sizeof (double) * (size_t) (2 * keptAfter));

    used = 2 * (keptBefore + keptAfter);

    if (allocated > 2 * used)
    {
        const int target = std::max ({ used, 8, reserved });
        if (allocated > target)
            reallocate (target);
    }
}

} // namespace deduvave
