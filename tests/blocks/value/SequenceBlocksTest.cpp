#include "support/FamilyRig.h"

#include "blocks/value/Accumulator.h"
#include "blocks/value/Iterator.h"
#include "blocks/value/Trigger.h"

#include <algorithm>

namespace deduvave::test
{
namespace
{

using Caused = FamilyRig::Caused;

/** An Iterator fed clock events (one per sample from a given sample on) with Run held at 1. */
struct IteratorRig : FamilyRig
{
    IteratorRig (const RunSetup& s, std::initializer_list<std::pair<const char*, juce::var>> properties, bool run = true)
        : FamilyRig ("Iterator", s), iterator (blockAs<Iterator>())
    {
        for (auto& p : properties)
            iterator.setProperty (p.first, p.second, true);
        if (run)
            sendValue (2, 1.0, 0);
    }

    /** Ticks once a sample from `from`, renders past them, and returns all the output carried. */
    Events clock (int ticks, juce::int64 from = 0)
    {
        for (int i = 0; i < ticks; ++i)
            sendValue (0, 1.0, from + i);
        renderUntil (from + ticks + 8);
        return valueOut (0);
    }

    /** The ticks from `from` on, each sending the next of `values`. */
    static std::vector<Caused> ticking (juce::int64 from, std::vector<double> values)
    {
        std::vector<Caused> caused;
        for (auto v : values)
            caused.push_back ({ from++, v });
        return caused;
    }

    /** A stopped Iterator answers the first tick of every later pass with its last value. */
    void addStoppedTicks (std::vector<Caused>& expected, juce::int64 stoppedAt, juce::int64 from, int ticks, double last) const
    {
        auto pass = passStart (stoppedAt);
        for (auto t = from; t < from + ticks; ++t)
            if (passStart (t) != pass)
                expected.push_back ({ pass = passStart (t), last });
    }

    Iterator& iterator;
};

TEST (Iterator, StepsBetweenItsBounds)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        struct Case { const char* name; int step; bool pingPong, repeat; std::vector<double> expected; };
        const Case cases[] {
            { "one way", 2, false, true, { 0, 2, 4, 6, 8, 10, 0, 2 } },
            { "ping-pong", 2, true, true, { 0, 2, 4, 6, 8, 10, 8, 6, 4, 2, 0, 2, 4 } },
            { "ping-pong overshoot", 3, true, true, { 0, 3, 6, 9, 7, 4, 1, 3, 6, 9, 7 } },
        };
        for (const auto& c : cases)
        {
            IteratorRig rig (s, { { "End", 10 }, { "Step", c.step }, { "Mode", c.pingPong }, { "Repeat", c.repeat } });
            const auto out = rig.clock ((int) c.expected.size());
            EXPECT_EVENTS (rig.stepped (IteratorRig::ticking (0, c.expected)), out) << c.name;
        }

        // Without repeat the ticks after the stop are ignored, but for the first of each later pass.
        IteratorRig stops (s, { { "End", 10 }, { "Step", 3 }, { "Repeat", false } });
        const auto out = stops.clock (6);
        auto expected = IteratorRig::ticking (0, { 0, 3, 6, 9 });
        stops.addStoppedTicks (expected, 3, 4, 2, 9);
        EXPECT_EVENTS (stops.stepped (expected), out) << "no repeat stops";
    });
}

TEST (Iterator, StoppedAtTheEndEmitsTheLastValueOncePerRunningPass)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        IteratorRig rig (s, { { "End", 10 }, { "Step", 3 }, { "Repeat", false } });
        rig.clock (6);
        const auto out = rig.clock (3, 64);
        auto expected = IteratorRig::ticking (0, { 0, 3, 6, 9 });
        rig.addStoppedTicks (expected, 3, 4, 2, 9);
        rig.addStoppedTicks (expected, 3, 64, 3, 9);
        EXPECT_EVENTS (rig.stepped (expected), out);
        EXPECT_EQ (std::count (out.begin() + 4, out.end(), Event { (double) rig.passStart (64), {}, 9 }), 1);
    });
}

TEST (Iterator, NeedsAPositiveRunValue)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        IteratorRig unwired (s, {}, false);
        EXPECT_TRUE (unwired.clock (4).empty());

        IteratorRig stopped (s, {});
        stopped.sendValue (2, 1.0, 64 + 1);
        stopped.sendValue (2, 0.0, 64 + 2);
        EXPECT_TRUE (stopped.clock (3, 64 + 10).empty());   // the last Run value is 0, in that pass or before it
    });
}

TEST (Iterator, ItsOwnDisplayWritesNeverRewindThePosition)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        IteratorRig rig (s, {});
        rig.clock (5);
        rig.iterator.syncDisplay();           // "Value" becomes 4 on the message thread
        EXPECT_EQ (rig.iterator.getProperty ("Value").toString(), "4.0");
        rig.settle (5);
        auto expected = IteratorRig::ticking (0, { 0, 1, 2, 3, 4 });
        auto more = IteratorRig::ticking (64, { 5, 6, 7 });
        expected.insert (expected.end(), more.begin(), more.end());
        EXPECT_EVENTS (rig.stepped (expected), rig.clock (3, 64));

        rig.iterator.setProperty ("Value", 50, true);    // an outside write moves it
        more = IteratorRig::ticking (128, { 50, 51 });
        expected.insert (expected.end(), more.begin(), more.end());
        EXPECT_EVENTS (rig.stepped (expected), rig.clock (2, 128));

        rig.iterator.onPropertySet ("Reset", {});
        EXPECT_EQ (rig.clock (1, 192).back().value, 0.0);
    });
}

TEST (Iterator, ResetInputRestartsAfterThisPassesClockEvents)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        IteratorRig rig (s, {});
        rig.clock (3);
        rig.sendValue (1, 1.0, 64);
        rig.clock (2, 65);
        rig.clock (1, 128);

        // clock events in the reset's pass step on from the old position; the next pass starts over
        auto expected = IteratorRig::ticking (0, { 0, 1, 2 });
        double position = 3;
        bool restarted = false;
        for (juce::int64 t : { 65, 66, 128 })
        {
            if (! restarted && ! rig.samePass (64, t))
                position = 0, restarted = true;
            expected.push_back ({ t, position++ });
        }
        EXPECT_EVENTS (rig.stepped (expected), rig.valueOut (0));
    });
}

TEST (Accumulator, AddsOrMultipliesAndRepeatsOnClicks)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        FamilyRig add ("Accumulator", s);
        add.sendValue (0, 1.5, 2);
        add.sendValue (0, -0.5, 5);
        add.render (64);
        add.blockAs<Accumulator>().altClicked();
        add.blockAs<Accumulator>().altClicked();
        add.render (64);
        EXPECT_EVENTS (add.stepped ({ { 2, 1.5 }, { 5, 1 }, { 64, 1 }, { 64, 1 } }), add.valueOut (0));

        FamilyRig multiply ("Accumulator", s);
        auto& accumulator = multiply.blockAs<Accumulator>();
        accumulator.setProperty ("Mode", 1, true);
        EXPECT_EQ (accumulator.getShownTotal(), 1.0);      // the identity of the mode, at once
        multiply.sendValue (0, 2, 1);
        multiply.sendValue (0, 0, 2);
        multiply.sendValue (0, 3, 3);
        multiply.render (64);
        EXPECT_EVENTS (multiply.stepped ({ { 1, 2 }, { 2, 2 }, { 3, 6 } }), multiply.valueOut (0));
    });
}

TEST (Accumulator, ItsOwnDisplayWritesNeverSetTheTotalBack)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        FamilyRig rig ("Accumulator", s);
        auto& accumulator = rig.blockAs<Accumulator>();
        rig.sendValue (0, 1, 1);
        rig.sendValue (0, 1, 2);
        rig.render (64);
        accumulator.syncDisplay();
        EXPECT_EQ (accumulator.getProperty ("Value").toString(), "2.0");
        rig.sendValue (0, 1, 64);
        rig.render (64);
        EXPECT_EVENTS (rig.stepped ({ { 1, 1 }, { 2, 2 }, { 64, 3 } }), rig.valueOut (0));

        accumulator.onPropertySet ("Reset", {});
        rig.sendValue (0, 5, 128);
        rig.render (64);
        EXPECT_EQ (rig.valueOut (0).back().value, 5.0);
    });
}

/** The newest value of a trigger block's input 2 as a pass sees it: its last event in that pass or before. */
double newestSeen (const FamilyRig& rig, const std::vector<Caused>& input, juce::int64 time)
{
    double v = 0;
    for (const auto& e : input)
        if (rig.passStart (e.time) <= rig.passStart (time))
            v = e.value;
    return v;
}

TEST (Trigger, SendsTheNewestValueOfThePassAndAux)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        FamilyRig g ("Trigger", s);
        g.block->setProperty ("Aux", 7, true);
        const std::vector<Caused> input { { 10, 1 }, { 50, 2 } };
        for (const auto& e : input)
            g.sendValue (1, e.value, e.time);
        g.sendValue (0, -3, 20);      // any value triggers
        g.sendValue (0, 0, 30);
        g.render (64);
        g.blockAs<Trigger>().altDoubleClicked();
        g.render (64);

        EXPECT_EVENTS (g.stepped ({ { 20, newestSeen (g, input, 20) }, { 30, newestSeen (g, input, 30) }, { 64, 2 } }), g.valueOut (0));
        EXPECT_EVENTS (g.stepped ({ { 20, 7 }, { 30, 7 }, { 64, 7 } }), g.valueOut (1));
    });
}

TEST (MIDITrigger, ClockBytePerTriggerAndNoAuxForAClick)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        FamilyRig g ("MIDI Trigger", s);
        g.sendValue (1, 9, 0);
        g.sendMidi (0, { 0x90, 60, 64 }, 10);
        g.sendMidi (0, { 0xb0, 7, 100 }, 30);
        g.sendValue (0, 1, 40);
        g.sendValue (0, 1, 50);
        g.render (64);
        for (int i = 0; i < 3; ++i)
            g.blockAs<Trigger>().altDoubleClicked();
        g.render (64);

        // A MIDI trigger's clock byte keeps its position; the i-th value trigger or click of a pass
        // puts it at position i of that pass (the clicks counting down to 0).
        Events clockBytes;
        const auto midiAt = [&] (juce::int64 t) { clockBytes.push_back (event (t, { 0xf8 })); };
        const auto valueTriggers = g.stepped ({ { 40, 0 }, { 50, 0 } });
        midiAt (10);
        midiAt (30);
        for (const auto& e : valueTriggers)
            midiAt ((juce::int64) e.time);
        std::stable_sort (clockBytes.begin(), clockBytes.end(), [] (const Event& a, const Event& b) { return a.time < b.time; });
        for (int k = 0; k < 3; ++k)
            midiAt (std::min<juce::int64> (64 + k, g.passEnd (64) - 1));   // a position past the pass lands on its last sample
        EXPECT_EVENTS (clockBytes, g.midiOut (0));

        const std::vector<Caused> triggers { { 10, 9 }, { 30, 9 }, { 40, 9 }, { 50, 9 } };
        auto withClicks = triggers;
        withClicks.insert (withClicks.end(), 3, { 64, 9 });
        EXPECT_EVENTS (g.stepped (withClicks), g.valueOut (0));
        auto aux = triggers;
        for (auto& e : aux)
            e.value = 0;
        EXPECT_EVENTS (g.stepped (aux), g.valueOut (1));
    });
}

} // namespace
} // namespace deduvave::test
