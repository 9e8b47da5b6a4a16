#include "support/FamilyRig.h"

#include "blocks/value/Accumulator.h"
#include "blocks/value/Iterator.h"
#include "blocks/value/Trigger.h"

namespace deduvave::test
{
namespace
{

/** An Iterator fed clock events (one per sample from the given block on) with Run held at 1. */
struct IteratorRig
{
    IteratorRig (const RunSetup& s, std::initializer_list<std::pair<const char*, juce::var>> properties, bool run = true)
        : g (s), source (g.add<SourceBlock> (0, 0, 3)), iterator (g.make<Iterator> ("Iterator")), sink (g.add<SinkBlock> (0, 0, 1))
    {
        for (int pin = 0; pin < 3; ++pin)
            g.wire (source, GraphHarness::value (pin), iterator, GraphHarness::value (pin));
        g.wire (iterator, GraphHarness::value (0), sink, GraphHarness::value (0));
        for (auto& p : properties)
            iterator.setProperty (p.first, p.second, true);
        g.prepare();
        if (run)
            source.scheduleValue (2, 1.0, 0);
    }

    std::vector<double> clock (int ticks, juce::int64 from = 0)
    {
        for (int i = 0; i < ticks; ++i)
            source.scheduleValue (0, 1.0, from + i);
        g.run ((int) ((from + ticks) / 64 + 1 - g.samplesRun / 64));
        return valuesOf (sink.values[0]);
    }

    FamilyRig g;
    SourceBlock& source;
    Iterator& iterator;
    SinkBlock& sink;
};

TEST (Iterator, StepsBetweenItsBounds)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        struct Case { const char* name; int step; bool pingPong, repeat; int ticks; std::vector<double> expected; };
        const Case cases[] {
            { "one way", 2, false, true, 8, { 0, 2, 4, 6, 8, 10, 0, 2 } },
            { "ping-pong", 2, true, true, 13, { 0, 2, 4, 6, 8, 10, 8, 6, 4, 2, 0, 2, 4 } },
            { "ping-pong overshoot", 3, true, true, 11, { 0, 3, 6, 9, 7, 4, 1, 3, 6, 9, 7 } },
            { "no repeat stops", 3, false, false, 6, { 0, 3, 6, 9 } },
        };
        for (const auto& c : cases)
        {
            IteratorRig rig (s, { { "End", 10 }, { "Step", c.step }, { "Mode", c.pingPong }, { "Repeat", c.repeat } });
            EXPECT_EQ (rig.clock (c.ticks), c.expected) << c.name;
        }
    });
}

TEST (Iterator, StoppedAtTheEndEmitsTheLastValueOncePerRunningPass)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        IteratorRig rig (s, { { "End", 10 }, { "Step", 3 }, { "Repeat", false } });
        rig.clock (6);
        EXPECT_EQ (rig.clock (3, 64), (std::vector<double> { 0, 3, 6, 9, 9 }));
    });
}

TEST (Iterator, NeedsAPositiveRunValue)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        IteratorRig unwired (s, {}, false);
        EXPECT_TRUE (unwired.clock (4).empty());

        IteratorRig stopped (s, {});
        stopped.source.scheduleValue (2, 1.0, 64 + 1);
        stopped.source.scheduleValue (2, 0.0, 64 + 2);
        EXPECT_TRUE (stopped.clock (3, 64 + 10).empty());   // the pass's last Run value is 0
    });
}

TEST (Iterator, ItsOwnDisplayWritesNeverRewindThePosition)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        IteratorRig rig (s, {});
        rig.clock (5);
        rig.iterator.syncDisplay();           // "Value" becomes 4 on the message thread
        EXPECT_EQ (rig.iterator.getProperty ("Value").toString(), "4.0");
        rig.g.settle (5);
        EXPECT_EQ (rig.clock (3, 64), (std::vector<double> { 0, 1, 2, 3, 4, 5, 6, 7 }));

        rig.iterator.setProperty ("Value", 50, true);    // an outside write moves it
        EXPECT_EQ (rig.clock (2, 128), (std::vector<double> { 0, 1, 2, 3, 4, 5, 6, 7, 50, 51 }));

        rig.iterator.onPropertySet ("Reset", {});
        EXPECT_EQ (rig.clock (1, 192).back(), 0.0);
    });
}

TEST (Iterator, ResetInputRestartsAfterThisPassesClockEvents)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        IteratorRig rig (s, {});
        rig.clock (3);
        rig.source.scheduleValue (1, 1.0, 64);
        EXPECT_EQ (rig.clock (2, 65), (std::vector<double> { 0, 1, 2, 3, 4 }));
        EXPECT_EQ (rig.clock (1, 128).back(), 0.0);
    });
}

struct AccumulatorRig
{
    explicit AccumulatorRig (const RunSetup& s)
        : g (s), source (g.add<SourceBlock> (0, 0, 1)), accumulator (g.make<Accumulator> ("Accumulator")), sink (g.add<SinkBlock> (0, 0, 1))
    {
        g.wire (source, GraphHarness::value (0), accumulator, GraphHarness::value (0));
        g.wire (accumulator, GraphHarness::value (0), sink, GraphHarness::value (0));
        g.prepare();
    }

    FamilyRig g;
    SourceBlock& source;
    Accumulator& accumulator;
    SinkBlock& sink;
};

TEST (Accumulator, AddsOrMultipliesAndRepeatsOnClicks)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        AccumulatorRig add (s);
        add.source.scheduleValue (0, 1.5, 2);
        add.source.scheduleValue (0, -0.5, 5);
        add.g.run (1);
        add.accumulator.altClicked();
        add.accumulator.altClicked();
        add.g.run (1);
        EXPECT_EQ (valuesOf (add.sink.values[0]), (std::vector<double> { 1.5, 1, 1, 1 }));

        AccumulatorRig multiply (s);
        multiply.accumulator.setProperty ("Mode", 1, true);
        EXPECT_EQ (multiply.accumulator.getShownTotal(), 1.0);      // the identity of the mode, at once
        multiply.source.scheduleValue (0, 2, 1);
        multiply.source.scheduleValue (0, 0, 2);
        multiply.source.scheduleValue (0, 3, 3);
        multiply.g.run (1);
        EXPECT_EQ (valuesOf (multiply.sink.values[0]), (std::vector<double> { 2, 2, 6 }));
    });
}

TEST (Accumulator, ItsOwnDisplayWritesNeverSetTheTotalBack)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        AccumulatorRig rig (s);
        rig.source.scheduleValue (0, 1, 1);
        rig.source.scheduleValue (0, 1, 2);
        rig.g.run (1);
        rig.accumulator.syncDisplay();
        EXPECT_EQ (rig.accumulator.getProperty ("Value").toString(), "2.0");
        rig.source.scheduleValue (0, 1, 64);
        rig.g.run (1);
        EXPECT_EQ (valuesOf (rig.sink.values[0]), (std::vector<double> { 1, 2, 3 }));

        rig.accumulator.onPropertySet ("Reset", {});
        rig.source.scheduleValue (0, 5, 128);
        rig.g.run (1);
        EXPECT_EQ (rig.sink.values[0].back().value, 5.0);
    });
}

TEST (Trigger, SendsTheNewestValueOfThePassAndAux)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (0, 0, 2);
        auto& trigger = g.make<Trigger> ("Trigger");
        auto& sink = g.add<SinkBlock> (0, 0, 2);
        for (int pin = 0; pin < 2; ++pin)
        {
            g.wire (source, GraphHarness::value (pin), trigger, GraphHarness::value (pin));
            g.wire (trigger, GraphHarness::value (pin), sink, GraphHarness::value (pin));
        }
        trigger.setProperty ("Aux", 7, true);
        g.prepare();

        source.scheduleValue (1, 1, 10);
        source.scheduleValue (1, 2, 50);
        source.scheduleValue (0, -3, 20);      // any value triggers
        source.scheduleValue (0, 0, 30);
        g.run (1);
        trigger.altDoubleClicked();
        g.run (1);

        EXPECT_EQ (valuesOf (sink.values[0]), (std::vector<double> { 2, 2, 2 }));
        EXPECT_EQ (timesOf (sink.values[0]), (std::vector<double> { 0, 1, 64 }));
        EXPECT_EQ (valuesOf (sink.values[1]), (std::vector<double> { 7, 7, 7 }));
    });
}

TEST (MIDITrigger, ClockBytePerTriggerAndNoAuxForAClick)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (0, 1, 2);
        auto& trigger = g.make<Trigger> ("MIDI Trigger");
        auto& sink = g.add<SinkBlock> (0, 1, 2);
        g.wire (source, GraphHarness::midi (0), trigger, GraphHarness::midi (0));
        g.wire (trigger, GraphHarness::midi (0), sink, GraphHarness::midi (0));
        for (int pin = 0; pin < 2; ++pin)
        {
            g.wire (source, GraphHarness::value (pin), trigger, GraphHarness::value (pin));
            g.wire (trigger, GraphHarness::value (pin), sink, GraphHarness::value (pin));
        }
        g.prepare();

        source.scheduleValue (1, 9, 0);
        source.scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, 0.5f), 10);
        source.scheduleMidi (0, juce::MidiMessage::controllerEvent (1, 7, 100), 30);
        source.scheduleValue (0, 1, 40);
        source.scheduleValue (0, 1, 50);
        g.run (1);
        for (int i = 0; i < 3; ++i)
            trigger.altDoubleClicked();
        g.run (1);

        std::vector<juce::int64> positions;
        for (auto& e : sink.midi[0])
        {
            EXPECT_EQ (e.message.getRawData()[0], 0xf8);
            positions.push_back (e.time);
        }
        EXPECT_EQ (positions, (std::vector<juce::int64> { 0, 1, 10, 30, 64, 65, 66 }));
        EXPECT_EQ (valuesOf (sink.values[0]), (std::vector<double> (7, 9.0)));
        EXPECT_EQ (sink.values[1].size(), 4u);
    });
}

} // namespace
} // namespace deduvave::test
