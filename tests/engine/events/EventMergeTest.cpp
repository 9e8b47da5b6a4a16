/*
 * Checks EventMerge against a plain reference: the same events added one source at a time with the
 * buffers' own add calls, which put each event in time order. Small helpers turn buffers into
 * lists of time and payload, so one comparison covers both the order and the way ties fall. The
 * first tests use hand-made inputs for merging, copying, windows and values without a time. A
 * shared table of cases then drives two more tests, one with ample room for MIDI and values, and
 * one on a marked audio thread where the destination's room is cut short.
 */
#include <gtest/gtest.h>

#include "engine/events/EventCapacity.h"
#include "engine/events/EventMerge.h"
#include "engine/threads/ThreadChecks.h"

#include <algorithm>
#include <limits>
#include <vector>

using namespace deduvave;

namespace
{
    // The library places a new event after those already at its position, so events given at equal
    // positions keep the order of the list.
    juce::MidiBuffer midiAt (std::initializer_list<std::pair<int, int>> positionsAndNotes)
    {
        juce::MidiBuffer b;
        for (auto [pos, note] : positionsAndNotes)
            b.addEvent (juce::MidiMessage::noteOn (1, note, 0.5f), pos);
        return b;
    }

    // Only position and note number are compared, so a test that cares about ties has to give the
    // tied events different notes.
    std::vector<std::pair<int, int>> contents (const juce::MidiBuffer& b)
    {
        std::vector<std::pair<int, int>> r;
        for (const auto meta : b)
            r.emplace_back (meta.samplePosition, meta.getMessage().getNoteNumber());
        return r;
    }

    // Pairs are time first, then value, the reverse of addEvent's arguments. A NaN time would make
    // even identical lists compare unequal, since NaN equals nothing.
    std::vector<std::pair<double, double>> contents (const ValueBuffer& b)
    {
        std::vector<std::pair<double, double>> r;
        for (int k = 0; k < b.getNumEvents(); ++k)
            r.emplace_back (b.getTime (k), b.getValue (k));
        return r;
    }
}

TEST (EventMerge, MidiMergeMatchesAddingEachSourceInTurn)
{
    // Ties: the destination first, then the sources in order; events outside [0, n) of the
    // sources are dropped, the destination's all stay.
    auto dest = midiAt ({ { 0, 1 }, { 5, 2 }, { 300, 3 } });
    const auto a = midiAt ({ { -3, 10 }, { 5, 11 }, { 100, 12 }, { 256, 13 } });
    const auto b = midiAt ({ { 0, 20 }, { 5, 21 }, { 255, 22 } });

    // Copied before the merge, because the merge writes its result into dest.
    juce::MidiBuffer expected = dest;
    expected.addEvents (a, 0, 256, 0);
    expected.addEvents (b, 0, 256, 0);

    juce::MidiBuffer scratch;
    // One more than the number of sources, which leaves a place for the destination; the other
    // tests here size their mergers the same way.
    EventMerge merger (3);
    const juce::MidiBuffer* sources[] = { &a, &b };
    merger.merge (dest, scratch, sources, 2, 256);
    EXPECT_EQ (contents (dest), contents (expected));
    // The written-out list pins the tie order without relying on the reference: at 5 come the
    // destination's note 2, then 11 from a and 21 from b. The events of a at -3 and 256 are gone,
    // while the destination's at 300 stays.
    EXPECT_EQ (contents (dest), (std::vector<std::pair<int, int>> { { 0, 1 }, { 0, 20 }, { 5, 2 }, { 5, 11 }, { 5, 21 }, { 100, 12 }, { 255, 22 }, { 300, 3 } }));
}

TEST (EventMerge, ManySourcesMergeInTimeOrder)
{
    // Sized up front so that the buffers do not move while pointers to them are collected.
    std::vector<juce::MidiBuffer> buffers (50);
    std::vector<const juce::MidiBuffer*> sources;
    for (int s = 0; s < 50; ++s)
    {
        // The modulo wraps positions, so events are not added in time order: for s = 0, i = 6
        // gives 222 and i = 7 gives 3. All 50 * 20 = 1000 events lie within 0 to 255, so none is
        // dropped, and so many on 256 positions must tie across sources. The note is the source's
        // number, which shows the order of those ties.
        for (int i = 0; i < 20; ++i)
            buffers[(size_t) s].addEvent (juce::MidiMessage::noteOn (1, s, 0.5f), (i * 37 + s * 11) % 256);
        sources.push_back (&buffers[(size_t) s]);
    }

    juce::MidiBuffer dest, scratch, expected;
    for (auto* s : sources)
        expected.addEvents (*s, 0, 256, 0);

    EventMerge merger (51);
    merger.merge (dest, scratch, sources.data(), (int) sources.size(), 256);
    EXPECT_EQ (dest.getNumEvents(), 1000);
    EXPECT_EQ (contents (dest), contents (expected));
}

TEST (EventMerge, CopiesAndWindowsKeepEventsExact)
{
    const auto source = midiAt ({ { 0, 1 }, { 255, 2 }, { 256, 3 }, { 600, 4 }, { 999, 5 } });
    juce::MidiBuffer copy;
    EventMerge::copy (copy, source);
    EXPECT_EQ (contents (copy), contents (source));
    // Copying a buffer onto itself must leave its events as they were.
    EventMerge::copy (copy, copy);
    EXPECT_EQ (contents (copy), contents (source));

    juce::MidiBuffer window;
    // The window covers 512 up to but not including 768 and counts positions from its start: 600
    // becomes 600 - 512 = 88.
    EventMerge::copyWindow (window, source, 512, 256);
    EXPECT_EQ (contents (window), (std::vector<std::pair<int, int>> { { 88, 4 } }));
    // Reusing the buffer shows that the earlier event is replaced, not added to. This window ends
    // at 1000, so 999 lands on its last position, 999 - 768 = 231.
    EventMerge::copyWindow (window, source, 768, 232);
    EXPECT_EQ (contents (window), (std::vector<std::pair<int, int>> { { 231, 5 } }));
}

TEST (EventMerge, ValueMergeMatchesAddingEachEvent)
{
    // The size counts doubles, two to an event, so 64 holds 32 events.
    ValueBuffer dest (64), scratch (64), a (64), b (64);
    dest.addEvent (1.0, 0.0);
    dest.addEvent (2.0, 7.5);
    a.addEvent (10.0, -1.0);
    a.addEvent (11.0, 7.5);
    a.addEvent (12.0, 255.5);
    a.addEvent (13.0, 256.0);
    b.addEvent (20.0, 0.0);
    b.addEvent (21.0, 100.0);

    ValueBuffer expected (64);
    expected.copyFrom (dest);
    // The window is applied by hand here: a loses -1.0 and 256.0 but keeps 255.5, which leaves 2 +
    // 2 + 2 = 6 events.
    for (auto* s : { &a, &b })
        for (int k = 0; k < s->getNumEvents(); ++k)
            if (s->getTime (k) >= 0.0 && s->getTime (k) < 256.0)
                expected.addEvent (s->getValue (k), s->getTime (k));

    EventMerge merger (3);
    const ValueBuffer* sources[] = { &a, &b };
    merger.merge (dest, scratch, sources, 2, 256);
    EXPECT_EQ (contents (dest), contents (expected));
    EXPECT_EQ (dest.getNumEvents(), 6);
}

// A destination's events without a time (NaN) come first, in the order they are held, however
// many sources the merge takes.
TEST (EventMerge, UntimedDestinationValuesKeepTheirOrderWithAnyNumberOfSources)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    // With the destination counted, 7 sources make eight lists and 8 make nine, so the counts lie
    // on both sides of the eight that the case names below give as the most merged in runs.
    for (const int numSources : { 2, 7, 8, 12 })
    {
        SCOPED_TRACE (numSources);
        ValueBuffer dest (64), scratch (64);
        dest.addEvent (1.0, nan);
        dest.addEvent (2.0, nan);   // to the front: held as 2, 1
        dest.addEvent (3.0, 5.0);

        std::vector<ValueBuffer> sources;
        std::vector<const ValueBuffer*> pointers;
        for (int s = 0; s < numSources; ++s)
            sources.emplace_back (64).addEvent (10.0 + s, 7.0 - s % 3);
        // Pointers are taken only once the vector is complete, since emplace_back may move the
        // buffers already in it.
        for (auto& s : sources)
            pointers.push_back (&s);

        EventMerge merger (numSources + 1);
        merger.merge (dest, scratch, pointers.data(), numSources, 64);

        ASSERT_EQ (dest.getNumEvents(), 3 + numSources);
        // The untimed events are recognised by their values, as a NaN time cannot be tested for
        // equality.
        EXPECT_EQ (dest.getValue (0), 2.0);
        EXPECT_EQ (dest.getValue (1), 1.0);
        // Starts at 3 so that the first comparison is between events 2 and 3. Events 0 and 1 have
        // NaN times, and any comparison with those would fail.
        for (int k = 3; k < dest.getNumEvents(); ++k)
            EXPECT_LE (dest.getTime (k - 1), dest.getTime (k)) << "event " << k;
    }
}

namespace
{
    using Times = std::vector<int>;

    /** A merge case: the destination's events and each source's, as times (notes number them). */
    struct MergeCase
    {
        const char* name;
        Times dest;
        std::vector<Times> sources;
    };

    // Both tests below use a block of 256, so source times below 0 or from 256 on are dropped,
    // while the destination's 300 stays. Times within a list ascend, and the order of the sources
    // decides ties. For "source tied to the destination's first" the result is 1, the
    // destination's 100, the source's 100, then 200.
    const MergeCase mergeCases[] {
        { "two sources interleaved",                     {},         { { 10, 50, 200 }, { 20, 50, 100 } } },
        { "source after the destination",                { 1, 5 },   { { 5, 9, 200 } } },
        { "source before the destination",               { 100, 200 }, { { 1, 50 } } },
        { "source tied to the destination's first",      { 100, 200 }, { { 1, 100 } } },
        { "destination interleaved with a source",       { 3, 30, 300 }, { { 0, 30, 31, 255 } } },
        { "first source wholly before the second",       {},         { { 0, 7, 7 }, { 7, 8, 255 } } },
        { "second source wholly before the first",       {},         { { 40, 41 }, { 0, 39 } } },
        { "equal times throughout keep source order",    { 5, 5 },   { { 5, 5 }, { 5 } } },
        { "empty sources beside two that carry",         {},         { {}, { 3, 4 }, {}, { 1, 9 }, {} } },
        { "one source into an empty destination",        {},         { {}, { 0, 255 } } },
        { "nothing but the destination",                 { 7 },      { {}, {} } },
        { "all empty",                                   {},         { {}, {} } },
        { "outside the window dropped from sources",     { 300 },    { { -4, 0, 256, 400 }, { 255, 256 } } },
        { "three sources",                               { 2, 60 },  { { 1, 60, 61 }, { 0, 60 }, { 60, 255 } } },
        { "three sources tied throughout",               { 5 },      { { 5, 5 }, { 5 }, { 5, 6 } } },
        { "the destination between three sources",       { 10, 20 }, { { 0, 10, 30 }, { 10, 20, 20 }, { 15 } } },
        { "four sources in runs",                        {},         { { 0, 1, 2, 100 }, { 50, 51, 52 }, { 3, 4, 200 }, { 100, 101 } } },
        { "eight sources, the most merged in runs",      { 7 },      { { 7 }, { 0, 7 }, { 1 }, { 7, 8 }, { 2, 255 }, { 6 }, { 7 } } },
        { "nine sources in a tournament",                {},         { { 0, 100 }, { 1, 100 }, { 2, 99 }, { 100 }, { 3, 100 },
                                                                       { 100, 101 }, { 4 }, { 100 }, { 5, 100, 255 } } },
        { "the destination among thirteen, some spent early", { 5, 100 }, { { 5 }, {}, { 0, 5, 100 }, { 100 }, { 1 }, { 5, 6 },
                                                                       { 100, 255 }, { 2 }, {}, { 5 }, { 99, 100 }, { 0 }, { 300 },
                                                                       { 4, 5 }, { 100 } } },
    };

    /** Notes number the events: source s's k-th is 20 * (s + 1) + k, the destination's k. */
    juce::MidiBuffer midiOf (const Times& times, int source)
    {
        // The destination is passed as source -1, which makes its notes 20 * 0 + k = k; the third
        // event of source 1 gets 20 * 2 + 2 = 42.
        juce::MidiBuffer b;
        for (size_t k = 0; k < times.size(); ++k)
            b.addEvent (juce::MidiMessage::noteOn (1, 20 * (source + 1) + (int) k, 0.5f), times[k]);
        return b;
    }

    // Numbered as in midiOf, but a quarter sample later, so fractional times are covered too. The
    // shift moves no event across the block's edges: 255.25 is still inside, -3.75 and 256.25 are
    // still outside.
    ValueBuffer valuesOf (const Times& times, int source)
    {
        ValueBuffer b (64);
        for (size_t k = 0; k < times.size(); ++k)
            b.addEvent ((double) (20 * (source + 1) + (int) k), (double) times[k] + 0.25);
        return b;
    }
}

// Every shape of merge (none, one or two buffers carrying events, interleaved or not, ties,
// three and more) gives what adding the destination's events and then each source's, in wire
// order, gives: time order, ties in that order, sources cut to the block.
TEST (EventMerge, EveryShapeOfMergeMatchesAddingTheSourcesInWireOrder)
{
    constexpr int n = 256;

    for (const auto& c : mergeCases)
    {
        SCOPED_TRACE (c.name);
        std::vector<juce::MidiBuffer> midi;
        std::vector<ValueBuffer> values;
        for (size_t s = 0; s < c.sources.size(); ++s)
        {
            midi.push_back (midiOf (c.sources[s], (int) s));
            values.push_back (valuesOf (c.sources[s], (int) s));
        }

        // Collected after the buffers are all built, because push_back may move them.
        std::vector<const juce::MidiBuffer*> midiSources;
        std::vector<const ValueBuffer*> valueSources;
        auto expectedMidi = midiOf (c.dest, -1);
        auto expectedValues = valuesOf (c.dest, -1);
        for (size_t s = 0; s < c.sources.size(); ++s)
        {
            midiSources.push_back (&midi[s]);
            valueSources.push_back (&values[s]);
            expectedMidi.addEvents (midi[s], 0, n, 0);
            for (int k = 0; k < values[s].getNumEvents(); ++k)
                if (values[s].getTime (k) >= 0.0 && values[s].getTime (k) < n)
                    expectedValues.addEvent (values[s].getValue (k), values[s].getTime (k));
        }

        EventMerge merger ((int) c.sources.size() + 1);
        // Built afresh, since the merge overwrites its destination and the reference must stay
        // apart from it.
        auto dest = midiOf (c.dest, -1);
        juce::MidiBuffer scratch;
        merger.merge (dest, scratch, midiSources.data(), (int) midiSources.size(), n);
        EXPECT_EQ (contents (dest), contents (expectedMidi));

        auto valueDest = valuesOf (c.dest, -1);
        ValueBuffer valueScratch (64);
        // The same merger has just merged the MIDI, so this also checks that nothing left from
        // that merge affects the next.
        merger.merge (valueDest, valueScratch, valueSources.data(), (int) valueSources.size(), n);
        EXPECT_EQ (contents (valueDest), contents (expectedValues));
    }
}

// On the audio thread a merge keeps, in time order, what fits the destination's room and
// refuses and counts the rest, whichever way it merges.
TEST (EventMerge, OnTheAudioThreadEveryShapeKeepsWhatFitsAndCountsTheRest)
{
    constexpr int n = 256, eventBytes = EventCapacity::midiHeaderBytes + 3;

    for (const auto& c : mergeCases)
    {
        SCOPED_TRACE (c.name);
        std::vector<juce::MidiBuffer> midi;
        for (size_t s = 0; s < c.sources.size(); ++s)
            midi.push_back (midiOf (c.sources[s], (int) s));
        std::vector<const juce::MidiBuffer*> sources;
        auto merged = midiOf (c.dest, -1);
        for (auto& m : midi)
        {
            sources.push_back (&m);
            merged.addEvents (m, 0, n, 0);
        }

        // Room for the destination's events and two more.
        const int keep = std::min (merged.getNumEvents(), (int) c.dest.size() + 2);
        std::vector<juce::MidiBuffer> pool (1);
        pool[0] = midiOf (c.dest, -1);
        // The buffer itself gets far more memory than the room declared below, so what cuts the
        // merge short is the declared room and not the allocation.
        pool[0].ensureSize (4096);
        // For "the destination between three sources" nine events compete and keep is 2 + 2 = 4.
        // The earliest four are 0, 10, 10, 10, so the destination's own event at 20 is among the
        // five refused.
        const int rooms[] = { keep * eventBytes };
        juce::MidiBuffer scratch;
        scratch.ensureSize (4096);
        EventMerge merger ((int) c.sources.size() + 1);

        // The total runs on across cases and tests, so only the difference counts.
        const auto refusedBefore = EventCapacity::getTotalRefused();
        {
            // Both scopes must be open during the merge: one marks this thread as the audio
            // thread, the other ties the room to the pool's buffer. They close before the
            // comparisons.
            const ScopedAudioThread audioThread;
            const EventCapacity::PoolRooms poolRooms (pool.data(), 1, rooms);
            merger.merge (pool[0], scratch, sources.data(), (int) sources.size(), n);
        }

        auto expected = contents (merged);
        // This only ever shortens the list, because keep is at most the number of merged events;
        // when everything is empty it is 0.
        expected.resize ((size_t) keep);
        EXPECT_EQ (contents (pool[0]), expected);
        EXPECT_EQ (EventCapacity::getTotalRefused() - refusedBefore, (std::uint64_t) (merged.getNumEvents() - keep));
    }
}
