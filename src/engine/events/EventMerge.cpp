#include "engine/events/EventMerge.h"

#include "engine/events/EventCapacity.h"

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

    /** Up to this many buffers carrying events, a merge looks along them for the next event and
        copies its run whole; past it, a tournament passes one event at a time. */
    constexpr size_t maxLookedAlong = 8;

    /** Past maxLookedAlong: a tournament of losers passes one event at a time. Each internal
        node keeps the cursor that lost there, so after the winner steps only its path to the
        root is played again: log k comparisons an event, and only indices move. A cursor that
        ran out loses to every other.
        takeOne appends a cursor's next event, steps past it and says whether it has more.
        `tree` and `spent` have room for the cursors (made with the merger): nothing grows. */
    template <typename Cursor, typename Before, typename TakeOne>
    void mergeThroughTournament (std::vector<Cursor>& cursors, std::vector<int>& tree, std::vector<std::uint8_t>& spent,
                                 Before before, TakeOne takeOne) noexcept
    {
        const int k = (int) cursors.size();
        spent.assign ((size_t) k, 0);
        tree.resize (3 * (size_t) k);

        // Losers at 1 .. k-1, and while building, the winners of nodes 1 .. 2k-1 after them; leaf i is node k + i.
        auto* losers = tree.data();
        auto* winners = tree.data() + k;

        const auto beats = [&] (int a, int b)
        {
            return spent[(size_t) a] == 0 && (spent[(size_t) b] != 0 || before (cursors[(size_t) a], cursors[(size_t) b]));
        };

        for (int i = 0; i < k; ++i)
            winners[k + i] = i;

        for (int node = k - 1; node >= 1; --node)
        {
            const auto a = winners[2 * node], b = winners[2 * node + 1];
            const bool bFirst = beats (b, a);
            winners[node] = bFirst ? b : a;
            losers[node]  = bFirst ? a : b;
        }

        for (auto w = winners[1]; spent[(size_t) w] == 0;)
        {
            if (! takeOne (cursors[(size_t) w]))
                spent[(size_t) w] = 1;

            for (int node = (k + w) / 2; node >= 1; node /= 2)
                if (beats (losers[node], w))
                    std::swap (losers[node], w);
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
    const auto most = (size_t) std::max (2, maxSources);
    cursors.reserve (most);
    valueCursors.reserve (most);
    const auto widest = std::max (cursors.capacity(), valueCursors.capacity());
    tree.reserve (3 * widest);
    spent.reserve (widest);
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
        mergeThroughTournament (cursors, tree, spent, before, [&] (Cursor& c)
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
        // Copied back, as after a merge of more sources.
        dest.data.clearQuick();
        dest.data.addArray (scratch.data.begin(), scratch.data.size());
    }
}

void EventMerge::merge (ValueBuffer& dest, ValueBuffer& scratch, const ValueBuffer* const* sources,
                        int numSources, int numSamples) noexcept
{
    valueCursors.clear();

    const auto cursorOf = [] (const ValueBuffer& b, int first, int end, int source)
    {
        const auto* data = b.getData();
        return ValueCursor { data + 2 * first, data + 2 * end, orderTime (data[2 * first]), source };
    };

    if (dest.getNumEvents() > 0)
        valueCursors.push_back (cursorOf (dest, 0, dest.getNumEvents(), 0));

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
            valueCursors.push_back (cursorOf (b, first, end, i + 1));
    }

    if (valueCursors.empty() || (valueCursors.size() == 1 && valueCursors.front().source == 0))
        return;

    if (valueCursors.size() == 1)
    {
        const auto& c = valueCursors.front();
        dest.appendEvents (c.at, c.remaining());   // into an empty destination
        return;
    }

    if (valueCursors.size() == 2)
    {
        const auto& a = valueCursors[0];
        const auto& b = valueCursors[1];

        // The destination first and everything it holds at or before the source's first event: appended.
        if (a.source == 0 && orderTime (dest.getTime (dest.getNumEvents() - 1)) <= b.time)
        {
            dest.appendEvents (b.at, b.remaining());
            return;
        }

        auto& out = a.source == 0 ? scratch : dest;
        out.clearQuick();
        mergeTwo (out, a.at, a.remaining(), b.at, b.remaining());

        if (a.source == 0)
            dest.copyFrom (scratch);   // copied back, as below
        return;
    }

    scratch.clearQuick();

    const auto before = [] (const ValueCursor& a, const ValueCursor& b)
    {
        return a.time != b.time ? a.time < b.time : a.source < b.source;
    };

    if (valueCursors.size() <= maxLookedAlong)
    {
        // As for MIDI: the first source's run up to the others' next event, whole.
        while (valueCursors.size() > 1)
        {
            const auto [first, next] = firstAndNext (valueCursors, before);
            auto& c = valueCursors[first];
            const auto bound = valueCursors[next].time;
            const bool winsTies = c.source < valueCursors[next].source;
            const auto inRun = [bound, winsTies] (double t) { return t < bound || (winsTies && t == bound); };

            int run = 1;
            for (const int n = c.remaining(); run < n && inRun (orderTime (c.at[2 * run]));)
                ++run;

            scratch.appendEvents (c.at, run);

            if (! c.step (run))
                valueCursors.erase (valueCursors.begin() + (std::ptrdiff_t) first);
        }

        const auto& last = valueCursors.front();
        scratch.appendEvents (last.at, last.remaining());
    }
    else
    {
        mergeThroughTournament (valueCursors, tree, spent, before, [&] (ValueCursor& c)
        {
            // Appended, not added: addEvent would put each untimed (NaN) event at the front.
            scratch.appendEvents (c.at, 1);
            return c.step (1);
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
        for (const auto t = orderTime (a[2 * i]); run < numB && orderTime (b[2 * run]) < t;)
            ++run;
        out.appendEvents (b + 2 * j, run - j);
        j = run;

        if (j == numB)
            break;

        run = i;
        for (const auto t = orderTime (b[2 * j]); run < numA && orderTime (a[2 * run]) <= t;)
            ++run;
        out.appendEvents (a + 2 * i, run - i);
        i = run;
    }

    out.appendEvents (a + 2 * i, numA - i);
    out.appendEvents (b + 2 * j, numB - j);
}

} // namespace deduvave
