#include "engine/EventMerge.h"

#include "engine/EventCapacity.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace deduvave
{

namespace
{
    constexpr int headerSize = EventCapacity::midiHeaderBytes;

    int timeAt (const juce::uint8* d) noexcept     { return EventCapacity::midiEventTime (d); }
    int sizeAt (const juce::uint8* d) noexcept     { return EventCapacity::midiEventSize (d); }

    /** First event at or after `start`. */
    const juce::uint8* skipBefore (const juce::uint8* d, const juce::uint8* end, int start) noexcept
    {
        while (d < end && timeAt (d) < start)
            d += sizeAt (d);
        return d;
    }

    /** The end of the run of events timed at or before `time`. */
    const juce::uint8* runUpTo (const juce::uint8* d, const juce::uint8* end, int time) noexcept
    {
        while (d < end && timeAt (d) <= time)
            d += sizeAt (d);
        return d;
    }

    /** The end of the run of events timed before `time`. */
    const juce::uint8* runBefore (const juce::uint8* d, const juce::uint8* end, int time) noexcept
    {
        while (d < end && timeAt (d) < time)
            d += sizeAt (d);
        return d;
    }

    /** A value event's time for ordering: a NaN time (allowed in a destination, where it sorts first) as the earliest. */
    double sortTime (double t) noexcept
    {
        return std::isnan (t) ? -std::numeric_limits<double>::infinity() : t;
    }

    /** Up to this many buffers carrying events, a merge looks along them for the next event and
        copies its run whole; past it, a heap passes one event at a time. */
    constexpr size_t maxLookedAlong = 8;

    /** Past maxLookedAlong: a min-heap on the merge's order passes one event at a time.
        takeOne appends a cursor's next event, steps past it and says whether it has more. */
    template <typename Cursor, typename Before, typename TakeOne>
    void mergeThroughHeap (std::vector<Cursor>& cursors, Before before, TakeOne takeOne) noexcept
    {
        const auto later = [&before] (const Cursor& a, const Cursor& b) { return before (b, a); };
        std::make_heap (cursors.begin(), cursors.end(), later);

        while (! cursors.empty())
        {
            std::pop_heap (cursors.begin(), cursors.end(), later);

            if (takeOne (cursors.back()))
                std::push_heap (cursors.begin(), cursors.end(), later);
            else
                cursors.pop_back();
        }
    }

    /** Of at least two cursors, the one whose next event comes first, and the first of the others. */
    template <typename Cursor, typename Before>
    std::pair<size_t, size_t> firstAndNext (const std::vector<Cursor>& cursors, Before before) noexcept
    {
        size_t first = 0, next = 1;
        if (before (cursors[1], cursors[0]))
            std::swap (first, next);

        for (size_t i = 2; i < cursors.size(); ++i)
        {
            if (before (cursors[i], cursors[first]))
            {
                next = first;
                first = i;
            }
            else if (before (cursors[i], cursors[next]))
            {
                next = i;
            }
        }

        return { first, next };
    }

    /** First event at or after `limit` (the end of the window). */
    const juce::uint8* findLimit (const juce::uint8* d, const juce::uint8* end, int limit) noexcept
    {
        if (limit < 0)
            return end;

        while (d < end && timeAt (d) < limit)
            d += sizeAt (d);
        return d;
    }
}

EventMerge::EventMerge (int maxSources)
{
    cursors.reserve ((size_t) std::max (2, maxSources));
    valueCursors.reserve ((size_t) std::max (2, maxSources));
}

void EventMerge::copy (juce::MidiBuffer& dest, const juce::MidiBuffer& source) noexcept
{
    if (&dest == &source)
        return;

    dest.data.clearQuick();
    const auto* begin = source.data.begin();
    const auto* end = source.data.end();

    const auto room = EventCapacity::capacityOf (dest);

    if (source.data.size() <= room || EventCapacity::mayGrow())
    {
        dest.data.addArray (begin, source.data.size());
        return;
    }

    // Only a buffer filled where nothing limits it (a hosted plug-in's output) can be this full:
    // the earliest whole events that fit are copied, the rest refused.
    auto* cut = begin;
    while (cut < end && (cut - begin) + sizeAt (cut) <= room)
        cut += sizeAt (cut);

    dest.data.addArray (begin, (int) (cut - begin));

    int refused = 0;
    for (auto* d = cut; d < end; d += sizeAt (d))
        ++refused;
    EventCapacity::refuse (refused);
}

void EventMerge::append (juce::MidiBuffer& dest, const juce::uint8* data, int numBytes, int samplePosition) noexcept
{
    if (! EventCapacity::admits (dest, numBytes))
        return;

    const auto position = (juce::int32) samplePosition;
    const auto size = (juce::uint16) numBytes;
    dest.data.addArray (reinterpret_cast<const juce::uint8*> (&position), (int) sizeof (position));
    dest.data.addArray (reinterpret_cast<const juce::uint8*> (&size), (int) sizeof (size));
    dest.data.addArray (data, numBytes);
}

void EventMerge::copyWindow (juce::MidiBuffer& dest, const juce::MidiBuffer& source, int start, int length) noexcept
{
    dest.data.clearQuick();
    const auto* end = source.data.end();

    for (auto* d = skipBefore (source.data.begin(), end, start); d < end && timeAt (d) < start + length; d += sizeAt (d))
        append (dest, d + headerSize, sizeAt (d) - headerSize, timeAt (d) - start);
}

void EventMerge::merge (juce::MidiBuffer& dest, juce::MidiBuffer& scratch, const juce::MidiBuffer* const* sources,
                        int numSources, int numSamples) noexcept
{
    // Only what carries events takes part: most merges then have one or two.
    cursors.clear();

    if (! dest.data.isEmpty())
        cursors.push_back ({ dest.data.begin(), dest.data.end(), 0 });

    for (int i = 0; i < numSources; ++i)
    {
        const auto& data = sources[i]->data;
        const auto* first = skipBefore (data.begin(), data.end(), 0);
        const auto* last = findLimit (first, data.end(), numSamples);

        if (first < last && cursors.size() < cursors.capacity())
            cursors.push_back ({ first, last, i + 1 });
    }

    if (cursors.empty() || (cursors.size() == 1 && cursors.front().index == 0))
        return;

    const auto room = EventCapacity::capacityOf (dest);   // the scratch buffer holds the largest room; what fits the destination is kept

    if (cursors.size() == 1)
    {
        appendRun (dest, cursors.front().pos, cursors.front().end, room);   // into an empty destination
        return;
    }

    if (cursors.size() == 2)
    {
        mergeTwo (dest, scratch, cursors[0], cursors[1], room);
        return;
    }

    scratch.data.clearQuick();

    // Ties keep the destination's events first, then source order.
    const auto before = [] (const Cursor& a, const Cursor& b)
    {
        const auto ta = timeAt (a.pos), tb = timeAt (b.pos);
        return ta != tb ? ta < tb : a.index < b.index;
    };

    if (cursors.size() <= maxLookedAlong)
    {
        // The first source's events up to the others' next one go in as one run.
        while (cursors.size() > 1)
        {
            const auto [first, next] = firstAndNext (cursors, before);
            auto& c = cursors[first];
            const auto bound = timeAt (cursors[next].pos);
            const auto* run = c.pos + sizeAt (c.pos);
            run = c.index < cursors[next].index ? runUpTo (run, c.end, bound) : runBefore (run, c.end, bound);

            appendRun (scratch, c.pos, run, room);
            c.pos = run;

            if (c.pos >= c.end)
                cursors.erase (cursors.begin() + (std::ptrdiff_t) first);
        }

        appendRun (scratch, cursors.front().pos, cursors.front().end, room);
    }
    else
    {
        mergeThroughHeap (cursors, before, [&] (Cursor& c)
        {
            const auto size = sizeAt (c.pos);
            if (EventCapacity::admits (scratch, size - headerSize, room))
                scratch.data.addArray (c.pos, size);
            c.pos += size;
            return c.pos < c.end;
        });
    }

    // Copy back rather than swap: swapping would hand the scratch buffer's capacity to one pool
    // slot after another, and each time a merge outgrew a slot's reserve it would grow on the
    // audio thread again. Copied, every buffer settles at its own working size.
    dest.data.clearQuick();
    dest.data.addArray (scratch.data.begin(), scratch.data.size());
}

void EventMerge::appendRun (juce::MidiBuffer& dest, const juce::uint8* from, const juce::uint8* to, int room) noexcept
{
    const auto bytes = (int) (to - from);

    if (bytes <= 0)
        return;

    if (dest.data.size() + bytes <= room || EventCapacity::mayGrow())
    {
        dest.data.addArray (from, bytes);
        return;
    }

    // Past the room: event by event, each that still fits kept, the others refused.
    for (auto* d = from; d < to; d += sizeAt (d))
        if (EventCapacity::admits (dest, sizeAt (d) - headerSize, room))
            dest.data.addArray (d, sizeAt (d));
}

/*  Two sources, `a` before `b` on equal times, in runs: each run of one that lies before the
    other's next event is copied whole. When all of `a` lies at or before the start of `b` (the
    sources do not interleave) that is one append; when `a` is the destination itself, that
    append is all there is to do. */
void EventMerge::mergeTwo (juce::MidiBuffer& dest, juce::MidiBuffer& scratch, Cursor a, Cursor b, int room) noexcept
{
    const auto* aRun = runUpTo (a.pos, a.end, timeAt (b.pos));
    const bool intoScratch = a.index == 0;

    if (intoScratch && aRun == a.end)
    {
        appendRun (dest, b.pos, b.end, room);
        return;
    }

    // The destination's events are read while the merge is written: then it goes through the scratch buffer.
    auto& out = intoScratch ? scratch : dest;

    if (intoScratch)
        scratch.data.clearQuick();

    appendRun (out, a.pos, aRun, room);
    a.pos = aRun;

    while (a.pos < a.end)
    {
        const auto* bRun = runBefore (b.pos, b.end, timeAt (a.pos));
        appendRun (out, b.pos, bRun, room);
        b.pos = bRun;

        if (b.pos == b.end)
            break;

        aRun = runUpTo (a.pos, a.end, timeAt (b.pos));
        appendRun (out, a.pos, aRun, room);
        a.pos = aRun;
    }

    appendRun (out, a.pos, a.end, room);
    appendRun (out, b.pos, b.end, room);

    if (intoScratch)
    {
        // Copied back, as after the heap merge.
        dest.data.clearQuick();
        dest.data.addArray (scratch.data.begin(), scratch.data.size());
    }
}

void EventMerge::merge (ValueBuffer& dest, ValueBuffer& scratch, const ValueBuffer* const* sources,
                        int numSources, int numSamples) noexcept
{
    const ValueBuffer* all[1] = { &dest };
    auto bufferOf = [&] (int source) { return source == 0 ? all[0] : sources[source - 1]; };

    valueCursors.clear();

    if (dest.getNumEvents() > 0)
        valueCursors.push_back ({ 0, dest.getNumEvents(), 0 });

    for (int i = 0; i < numSources; ++i)
    {
        const auto& b = *sources[i];
        int first = 0, last = b.getNumEvents();

        // Skip leading events before the block (a NaN time compares false and is skipped too),
        // then take events while they lie before its end.
        while (first < last && ! (b.getTime (first) >= 0.0))
            ++first;

        int end = first;
        while (end < last && (numSamples < 0 || b.getTime (end) < (double) numSamples))
            ++end;

        if (first < end && valueCursors.size() < valueCursors.capacity())
            valueCursors.push_back ({ first, end, i + 1 });
    }

    if (valueCursors.empty() || (valueCursors.size() == 1 && valueCursors.front().source == 0))
        return;

    auto eventsOf = [&] (const ValueCursor& c) { return bufferOf (c.source)->getData() + 2 * c.k; };

    if (valueCursors.size() == 1)
    {
        const auto& c = valueCursors.front();
        dest.appendEvents (eventsOf (c), c.end - c.k);   // into an empty destination
        return;
    }

    if (valueCursors.size() == 2)
    {
        const auto& a = valueCursors[0];
        const auto& b = valueCursors[1];
        const auto* bEvents = eventsOf (b);

        // The destination first and everything it holds at or before the source's first event: appended.
        if (a.source == 0 && sortTime (dest.getTime (dest.getNumEvents() - 1)) <= sortTime (bEvents[0]))
        {
            dest.appendEvents (bEvents, b.end - b.k);
            return;
        }

        auto& out = a.source == 0 ? scratch : dest;
        out.clearQuick();
        mergeTwo (out, eventsOf (a), a.end - a.k, bEvents, b.end - b.k);

        if (a.source == 0)
            dest.copyFrom (scratch);   // copied back, as below
        return;
    }

    scratch.clearQuick();

    // A NaN time (allowed in a destination, where it sorts first) orders as the earliest.
    const auto timeOf = [&] (const ValueCursor& c) { return sortTime (bufferOf (c.source)->getTime (c.k)); };
    const auto before = [&] (const ValueCursor& a, const ValueCursor& b)
    {
        const auto ta = timeOf (a), tb = timeOf (b);
        return ta != tb ? ta < tb : a.source < b.source;
    };

    if (valueCursors.size() <= maxLookedAlong)
    {
        // As for MIDI: the first source's run up to the others' next event, whole.
        while (valueCursors.size() > 1)
        {
            const auto [first, next] = firstAndNext (valueCursors, before);
            auto& c = valueCursors[first];
            const auto bound = timeOf (valueCursors[next]);
            const bool winsTies = c.source < valueCursors[next].source;
            const auto inRun = [bound, winsTies] (double t) { return t < bound || (winsTies && t == bound); };
            const auto* events = eventsOf (c);

            int run = 1;
            while (c.k + run < c.end && inRun (sortTime (events[2 * run])))
                ++run;

            scratch.appendEvents (events, run);
            c.k += run;

            if (c.k >= c.end)
                valueCursors.erase (valueCursors.begin() + (std::ptrdiff_t) first);
        }

        const auto& last = valueCursors.front();
        scratch.appendEvents (eventsOf (last), last.end - last.k);
    }
    else
    {
        mergeThroughHeap (valueCursors, before, [&] (ValueCursor& c)
        {
            const auto* b = bufferOf (c.source);
            scratch.addEvent (b->getData() + 2 * c.k + 1, b->getTime (c.k));
            return ++c.k < c.end;
        });
    }

    // Copied back, not swapped, as for MIDI: each pool buffer keeps the room it was made with.
    dest.copyFrom (scratch);
}

/*  The same two-way merge in runs for value events (time, value pairs), `a` first on equal
    times, appended to `out`. */
void EventMerge::mergeTwo (ValueBuffer& out, const double* a, int numA, const double* b, int numB) noexcept
{
    int i = 0, j = 0;

    while (i < numA)
    {
        int run = j;
        for (const auto t = sortTime (a[2 * i]); run < numB && sortTime (b[2 * run]) < t;)
            ++run;
        out.appendEvents (b + 2 * j, run - j);
        j = run;

        if (j == numB)
            break;

        run = i;
        for (const auto t = sortTime (b[2 * j]); run < numA && sortTime (a[2 * run]) <= t;)
            ++run;
        out.appendEvents (a + 2 * i, run - i);
        i = run;
    }

    out.appendEvents (a + 2 * i, numA - i);
    out.appendEvents (b + 2 * j, numB - j);
}

} // namespace deduvave
