/*
 * Checks a list of timed values kept sorted by time: where a new event lands, which events a
 * window takes away, and when storage grows, shrinks or stays put. The random tests compare a
 * buffer with a simpler model fed the same events, either a plain vector or a buffer filled one
 * event at a time; the others use short lists with known results. Sizes from getUsed and
 * getAllocated are in doubles, two for each event.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/events/ValueBuffer.h"

using deduvave::ValueBuffer;

namespace
{
    // Time comes first here, while addEvent takes the value first and the time second.
    struct Event { double time, value; };

    std::vector<Event> eventsOf (const ValueBuffer& b)
    {
        std::vector<Event> events;
        for (int k = 0; k < b.getNumEvents(); ++k)
            events.push_back ({ b.getTime (k), b.getValue (k) });
        return events;
    }

    std::vector<double> timesOf (const ValueBuffer& b)
    {
        std::vector<double> times;
        for (auto& e : eventsOf (b))
            times.push_back (e.time);
        return times;
    }

    /** The insertion rule written as a walk from the front: stop at the first event whose time is
        greater; a NaN time stops at once. */
    void referenceInsert (std::vector<Event>& events, double time, double value)
    {
        // The test is ! (a > b) rather than a <= b so that the walk also passes stored NaN times,
        // for which every such comparison is false. Equal times are passed too, which puts the new
        // event behind them. A new NaN stays at 0, ahead of earlier NaNs.
        size_t k = 0;
        if (! std::isnan (time))
            while (k < events.size() && ! (events[k].time > time))
                ++k;
        events.insert (events.begin() + (long) k, { time, value });
    }

    // NaN is unequal to itself, so a plain comparison would fail where both sides hold NaN.
    bool sameTime (double a, double b) { return (std::isnan (a) && std::isnan (b)) || a == b; }

    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
}

TEST (ValueBuffer, EqualTimesKeepInsertionOrderAndNaNGoesToTheFront)
{
    ValueBuffer b;
    b.addEvent (1.0, 5.0);
    b.addEvent (2.0, 3.0);
    b.addEvent (3.0, 5.0);
    b.addEvent (4.0, notANumber);

    const auto events = eventsOf (b);
    ASSERT_EQ (events.size(), 4u);
    EXPECT_TRUE (std::isnan (events[0].time));
    EXPECT_EQ (events[0].value, 4.0);
    EXPECT_EQ (events[1].time, 3.0);
    EXPECT_EQ (events[2].value, 1.0);   // first 5
    EXPECT_EQ (events[3].value, 3.0);   // second 5
}

TEST (ValueBuffer, MatchesTheFrontWalkForAnyMixOfTimes)
{
    // The fast append and the backward walk must place every event where a walk from the front
    // would, including repeated times, NaN and infinities.
    std::mt19937 rng (1234);
    const double choices[] = { 0, 1, 1, 2, 5, 7.5, 511, -1, notANumber, std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity() };

    for (int round = 0; round < 200; ++round)
    {
        ValueBuffer b;
        std::vector<Event> expected;
        std::uniform_int_distribution<int> pick (0, (int) std::size (choices) - 1);
        const bool mostlyInOrder = round % 2 == 0;
        double rising = 0;

        for (int i = 0; i < 60; ++i)
        {
            // Even rounds mostly climb, to use the append path: i = 1 to 6 gives 1, 2, 2, 3, 4, 4,
            // with a repeat where i divides by 3. Every seventh event, and each one in odd rounds,
            // is drawn at random and may land anywhere.
            const double t = mostlyInOrder && i % 7 != 0 ? (rising += (i % 3 == 0 ? 0.0 : 1.0)) : choices[pick (rng)];
            b.addEvent ((double) i, t);
            referenceInsert (expected, t, (double) i);
        }

        const auto actual = eventsOf (b);
        ASSERT_EQ (actual.size(), expected.size());
        for (size_t k = 0; k < actual.size(); ++k)
        {
            ASSERT_TRUE (sameTime (actual[k].time, expected[k].time)) << "round " << round << " event " << k;
            ASSERT_EQ (actual[k].value, expected[k].value) << "round " << round << " event " << k;
        }
    }
}

TEST (ValueBuffer, GrowsFromNothingTo8Then16)
{
    ValueBuffer b;
    EXPECT_EQ (b.getAllocated(), 0);
    EXPECT_EQ (b.getData(), nullptr);

    b.addEvent (1.0, 0.0);
    EXPECT_EQ (b.getAllocated(), 8);
    EXPECT_EQ (b.getUsed(), 2);

    for (int i = 1; i < 4; ++i)
        b.addEvent (1.0, (double) i);
    // Four events fill the 8 doubles exactly. A full buffer does not grow yet; the fifth event
    // needs 10 and takes it to 16.
    EXPECT_EQ (b.getUsed(), 8);
    EXPECT_EQ (b.getAllocated(), 8);

    b.addEvent (1.0, 4.0);
    EXPECT_EQ (b.getAllocated(), 16);
    EXPECT_EQ (b.getUsed(), 10);
}

TEST (ValueBuffer, ClearRemovesTheBlockWindowOnly)
{
    ValueBuffer b;
    for (double t : { -1.0, -0.5, 0.0, 10.0, 511.0, 511.5, 600.0 })
        b.addEvent (t * 2, t);

    b.clear (0, 512);

    // The edges of clear are not those of removeWindow: -0.5 goes although it lies before 0, and
    // 511.5 stays although it lies before 512.
    EXPECT_EQ (timesOf (b), (std::vector<double> { -1.0, 511.5, 600.0 }));
    EXPECT_EQ (b.getValue (1), 1023.0);
}

TEST (ValueBuffer, RemoveWindowTakesTheWholeBlockWindowAndNothingElse)
{
    ValueBuffer b;
    for (double t : { std::nan (""), -1.0, -0.5, 0.0, 10.0, 511.0, 511.5, 511.999, 512.0, 600.0 })
        b.addEvent (t * 2, t);

    b.removeWindow (0.0, 512.0);

    // Here the start belongs to the window and the end does not: 0.0 and 511.999 go, -0.5 and
    // 512.0 stay. The NaN event goes as well.
    EXPECT_EQ (timesOf (b), (std::vector<double> { -1.0, -0.5, 512.0, 600.0 }));
    EXPECT_EQ (b.getValue (2), 1024.0);

    ValueBuffer empty;
    empty.removeWindow (0.0, 512.0);
    EXPECT_EQ (empty.getData(), nullptr);
}

TEST (ValueBuffer, ClearingAnEmptyBufferAllocatesNothing)
{
    ValueBuffer b;
    // The minimum of 8 that a clear shrinks to must not give storage to a buffer that has none.
    b.clear (0, 512);
    EXPECT_EQ (b.getAllocated(), 0);
    EXPECT_EQ (b.getData(), nullptr);
}

TEST (ValueBuffer, ShrinksAfterClearButNotBelowEightOrItsReservation)
{
    ValueBuffer plain;
    for (int i = 0; i < 100; ++i)
        plain.addEvent (1.0, (double) i);
    plain.clear (0, 512);
    EXPECT_EQ (plain.getUsed(), 0);
    EXPECT_EQ (plain.getAllocated(), 8);

    // A block's input buffer keeps its preallocation, so refilling it never reallocates.
    ValueBuffer input (1544);
    // 1544 doubles are room for 772 events, just what each round adds. The same pointer after each
    // clear shows that the storage was neither shrunk nor replaced.
    const auto* storage = input.getData();
    for (int round = 0; round < 3; ++round)
    {
        // From i = 512 the times start again at 0, so the last 260 events are inserted among
        // earlier ones, and all still fall inside the cleared window.
        for (int i = 0; i < 772; ++i)
            input.addEvent (1.0, (double) (i % 512));
        EXPECT_EQ (input.getAllocated(), 1544);
        input.clear (0, 512);
        EXPECT_EQ (input.getUsed(), 0);
        EXPECT_EQ (input.getAllocated(), 1544);
        EXPECT_EQ (input.getData(), storage);
    }

    // A reservation made later counts the same way.
    plain.ensureCapacity (64);
    plain.addEvent (1.0, 1.0);
    plain.clear (0, 512);
    EXPECT_EQ (plain.getAllocated(), 64);
}

TEST (ValueBuffer, ShrinkKeepsRoomForTheSurvivors)
{
    ValueBuffer b;
    for (int i = 0; i < 40; ++i)
        b.addEvent ((double) i, (double) (i < 30 ? i : 600 + i));
    b.clear (0, 512);
    ASSERT_EQ (b.getNumEvents(), 10);
    // Ten survivors, at times 630 to 639, need 20 doubles. That is above the minimum of 8, so the
    // shrink stops there.
    EXPECT_EQ (b.getAllocated(), 20);
    EXPECT_EQ (b.getTime (0), 630.0);
    EXPECT_EQ (b.getValue (9), 39.0);
}

TEST (ValueBuffer, NaNTimedEventsDoNotSurviveAClear)
{
    // Otherwise they would sit at the front for ever and nothing behind them would be cleared.
    ValueBuffer b (64);
    b.addEvent (1.0, notANumber);
    b.addEvent (2.0, -1.0);
    b.addEvent (3.0, 4.0);
    b.addEvent (4.0, 700.0);
    // The NaN event sits first and -1.0 lies before the window, so the clear has to take out the
    // first and third events and close both gaps.
    b.clear (0, 512);
    EXPECT_EQ (timesOf (b), (std::vector<double> { -1.0, 700.0 }));
}

TEST (ValueBuffer, ClearQuickCopyAndMoveKeepTheirPromises)
{
    ValueBuffer a (32);
    a.addEvent (7.0, 1.0);
    a.addEvent (8.0, 2.0);

    ValueBuffer copy (a);
    EXPECT_EQ (timesOf (copy), timesOf (a));

    ValueBuffer target (16);
    const auto* storage = target.getData();
    target.copyFrom (a);
    // Two events need 4 of the 16 doubles, so the copy must reuse the target's storage instead of
    // taking a new one.
    EXPECT_EQ (target.getData(), storage);
    EXPECT_EQ (target.getValue (1), 8.0);

    ValueBuffer moved (std::move (copy));
    EXPECT_EQ (moved.getNumEvents(), 2);
    // The language alone does not promise an empty source after a move; this class has to.
    EXPECT_EQ (copy.getNumEvents(), 0);

    a.clearQuick();
    EXPECT_EQ (a.getUsed(), 0);
    EXPECT_EQ (a.getAllocated(), 32);
}

TEST (ValueBuffer, AddingAWholeBufferMatchesAddingItsEventsOneByOne)
{
    std::mt19937 rng (99);
    const double choices[] = { 0, 1, 1, 2, 3, 5, 8, 8, -1, notANumber, 511.5 };
    std::uniform_int_distribution<int> pick (0, (int) std::size (choices) - 1);

    for (int round = 0; round < 300; ++round)
    {
        ValueBuffer target, source, expected;
        // The pair of counts repeats after 13 * 11 = 143 rounds, so 300 rounds meet each pair at
        // least twice, empty target and empty source included.
        const int ownCount = round % 13, otherCount = (round / 13) % 11;

        for (int i = 0; i < ownCount; ++i)
        {
            const double t = choices[pick (rng)];
            target.addEvent ((double) i, t);
            expected.addEvent ((double) i, t);
        }
        for (int i = 0; i < otherCount; ++i)
            source.addEvent (100.0 + i, choices[pick (rng)]);

        // Walks the source in its stored order, so at equal times its events end up behind the
        // target's own. NaN events each go to the front in turn and come out reversed, which the
        // merge has to reproduce.
        for (int k = 0; k < source.getNumEvents(); ++k)
            expected.addEvent (source.getValue (k), source.getTime (k));

        target.addEventsFrom (source);

        ASSERT_EQ (target.getNumEvents(), expected.getNumEvents()) << round;
        for (int k = 0; k < expected.getNumEvents(); ++k)
        {
            ASSERT_TRUE (sameTime (target.getTime (k), expected.getTime (k))) << "round " << round << " event " << k;
            ASSERT_EQ (target.getValue (k), expected.getValue (k)) << "round " << round << " event " << k;
        }
    }

    // Merging into itself doubles every event in place.
    ValueBuffer self;
    self.addEvent (1.0, 2.0);
    self.addEvent (2.0, 3.0);
    // Source and target are the same storage here, so the merge must not overwrite events it has
    // still to read.
    self.addEventsFrom (self);
    EXPECT_EQ (timesOf (self), (std::vector<double> { 2.0, 2.0, 3.0, 3.0 }));

    // With room reserved, merging reuses the storage.
    ValueBuffer roomy (64);
    const auto* storage = roomy.getData();
    roomy.addEventsFrom (self);
    EXPECT_EQ (roomy.getData(), storage);
    EXPECT_EQ (roomy.getNumEvents(), 4);
}
