#include "support/PinChangeRelay.h"

#include "blocks/value/Fun1.h"
#include "blocks/value/Fun2.h"
#include "blocks/value/MonitorDebugger.h"
#include "blocks/value/MonitorDebuggerEditor.h"

namespace deduvave::test
{
namespace
{

TEST (Fun1, InactiveUntilBothPinsAreWiredThenOneResultPerEvent)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (0, 0, 1);
        auto& fun = g.make<Fun1> ("Fun1");
        auto& sink = g.add<SinkBlock> (0, 0, 1);
        g.prepare();
        EXPECT_FALSE (fun.isActive());
        g.wire (fun, GraphHarness::value (0), sink, GraphHarness::value (0));
        EXPECT_FALSE (fun.isActive());
        g.wire (source, GraphHarness::value (0), fun, GraphHarness::value (0));   // the input wire comes last
        EXPECT_TRUE (fun.isActive());

        for (int i = 0; i < 3; ++i)
            source.scheduleValue (0, -3, g.samplesRun + 10 * i);
        g.run (1);
        EXPECT_EQ (valuesOf (sink.values[0]), (std::vector<double> { 3, 3, 3 }));
        EXPECT_EQ (timesOf (sink.values[0]), (std::vector<double> { 0, 1, 2 }));
        EXPECT_EQ (fun.getLabelText(), "abs = 3");

        fun.setProperty ("Function", 1, true);       // Neg: owes one repeat of the old result
        fun.altClicked();
        source.scheduleValue (0, 4, g.samplesRun + 5);
        g.run (1);
        EXPECT_EQ (valuesOf (sink.values[0]), (std::vector<double> { 3, 3, 3, -4, -4, -4 }));
        EXPECT_EQ (fun.getLabelText(), "neg = -4");

        g.unwire (fun, GraphHarness::value (0), sink, GraphHarness::value (0));
        EXPECT_FALSE (fun.isActive());
    });
}

TEST (Fun1, AudioModeMatchesThePerSampleFunction)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        for (int function : { 0, 1, 10, 13 })
        {
            FamilyRig g (s);
            auto& source = g.add<SourceBlock> (1, 0, 0);
            auto& fun = g.make<Fun1> ("Fun1");
            auto& sink = g.add<SinkBlock> (1, 0, 0);
            PinChangeRelay relay (g, fun);
            fun.setProperty ("SignalType", 0, true);
            fun.setProperty ("Function", function, true);
            relay.settle();
            ASSERT_TRUE (fun.isAudioMode());
            EXPECT_EQ (fun.getLabelText(), ValueFunctions::unaryNames()[function].toLowerCase());
            source.setLevel (0, -0.5f);
            g.wire (source, 0, fun, 0);
            g.wire (fun, 0, sink, 0);
            g.prepare();
            g.run (1);
            EXPECT_FLOAT_EQ (sink.audio[0].back(), (float) ValueFunctions::unaryAt (function) (-0.5)) << function;
        }
    });
}

TEST (Fun1, SwitchedToAudioWhileTheGraphRuns)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (1, 0, 1);
        auto& fun = g.make<Fun1> ("Fun1");
        auto& sink = g.add<SinkBlock> (1, 0, 1);
        g.wire (source, GraphHarness::value (0), fun, GraphHarness::value (0));
        g.wire (fun, GraphHarness::value (0), sink, GraphHarness::value (0));
        g.prepare();
        source.scheduleValue (0, -2, 3);
        g.run (1);
        EXPECT_EQ (valuesOf (sink.values[0]), (std::vector<double> { 2 }));

        PinChangeRelay relay (g, fun);
        fun.setProperty ("SignalType", 0, true);
        relay.settle();
        EXPECT_TRUE (g.graph.getConnections().empty());
        EXPECT_FALSE (fun.isActive());

        source.setLevel (0, -0.25f);
        g.wire (source, 0, fun, 0);
        g.wire (fun, 0, sink, 0);
        EXPECT_TRUE (fun.isActive());
        g.run (2);
        EXPECT_EQ (sink.audio[0].back(), 0.25f);
    });
}

TEST (Fun2, MergesBothInputsInTimeOrder)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (0, 0, 2);
        auto& fun = g.make<Fun2> ("Fun2");
        auto& sink = g.add<SinkBlock> (0, 0, 1);
        fun.setProperty ("Function", 1, true);        // Subtract
        g.wire (fun, GraphHarness::value (0), sink, GraphHarness::value (0));
        g.wire (source, GraphHarness::value (0), fun, GraphHarness::value (0));
        ASSERT_TRUE (fun.isActive());                 // one input wired is enough
        g.wire (source, GraphHarness::value (1), fun, GraphHarness::value (1));
        g.prepare();
        g.run (1);                                    // answers the repeat the "Function" change owes
        sink.values[0].clear();

        source.scheduleValue (0, 100, 64);
        source.scheduleValue (0, 200, 64 + 10);
        source.scheduleValue (1, 1, 64 + 5);
        source.scheduleValue (1, 2, 64 + 20);
        g.run (1);
        // f(a1, b2), f(a1, b1), f(a2, b1), f(a2, b2)
        EXPECT_EQ (valuesOf (sink.values[0]), (std::vector<double> { 98, 99, 199, 198 }));

        fun.setProperty ("Function", 0, true);        // the repeat already carries the new function
        g.run (1);
        EXPECT_EQ (sink.values[0].back().value, 202.0);
        EXPECT_EQ (fun.getLabelText(), "add = 202");
    });
}

TEST (Fun2, AudioModesMatchThePerSampleFunction)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        for (int function : { 0, 1, 2, 4, 6, 7, 12 })
            for (auto pair : { std::pair<int, int> { 8192, 0 }, { 0, 8192 }, { 0, 0 } })
            {
                FamilyRig g (s);
                auto& source = g.add<SourceBlock> (2, 0, 1);
                auto& fun = g.make<Fun2> ("Fun2");
                auto& sink = g.add<SinkBlock> (1, 0, 0);
                PinChangeRelay relay (g, fun);
                fun.setProperty ("Function", function, true);
                fun.setProperty ("SignalType1", pair.first, true);
                fun.setProperty ("SignalType2", pair.second, true);
                relay.settle();
                ASSERT_NE (fun.getInputMode(), Fun2::bothValues);
                EXPECT_EQ (fun.getLabelText(), ValueFunctions::binaryNames()[function].toLowerCase());

                const auto mode = fun.getInputMode();
                source.setLevel (0, 0.75f);
                source.setLevel (1, -0.25f);
                if (mode == Fun2::bothAudio)
                {
                    g.wire (source, 0, fun, 0);
                    g.wire (source, 1, fun, 1);
                }
                else
                {
                    g.wire (source, 0, fun, 0);
                    g.wire (source, GraphHarness::value (0), fun, GraphHarness::value (0));
                }
                g.wire (fun, 0, sink, 0);
                g.prepare();
                source.scheduleValue (0, 2.0, 0);
                g.run (2);

                const auto fn = ValueFunctions::binaryAt (function);
                const double x = 0.75;
                const double expected = mode == Fun2::bothAudio ? fn (0.75, (double) -0.25f)
                                      : mode == Fun2::valueThenAudio ? fn (2.0, x) : fn (x, 2.0);
                EXPECT_NEAR (sink.audio[0].back(), (float) expected, 1.0e-6) << "function " << function << " mode " << (int) mode;
            }
    });
}

TEST (Fun2, SwitchingAnInputToAudioRemovesTheValueOutputWires)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& fun = g.make<Fun2> ("Fun2");
        auto& sink = g.add<SinkBlock> (0, 0, 1);
        g.wire (fun, GraphHarness::value (0), sink, GraphHarness::value (0));
        PinChangeRelay relay (g, fun);
        fun.setProperty ("SignalType2", 0, true);
        relay.settle();
        EXPECT_TRUE (g.graph.getConnections().empty());
        EXPECT_EQ (fun.getInputPinKeys(), juce::StringArray ({ "v.0", "a.0" }));
        EXPECT_EQ (fun.getOutputPinKeys(), juce::StringArray ({ "a.0" }));
        EXPECT_FALSE (fun.isActive());
    });
}

//==============================================================================
TEST (MonitorDebugger, RecordsEventsIntoLinesShownByItsEditor)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (0, 0, 2);
        auto& monitor = g.make<MonitorDebugger> ("Monitor\\Debugger");
        g.wire (source, GraphHarness::value (0), monitor, GraphHarness::value (0));
        g.wire (source, GraphHarness::value (1), monitor, GraphHarness::value (2));
        g.prepare();

        source.scheduleValue (0, 0.5, 17);
        source.scheduleValue (1, -12, 17);
        source.scheduleValue (0, 3, 40);
        g.run (2);

        std::unique_ptr<juce::AudioProcessorEditor> editor (monitor.createEditor());
        auto& monitorEditor = dynamic_cast<MonitorDebugger::MonitorDebuggerEditor&> (*editor);
        EXPECT_EQ (editor->getWidth(), 522);
        monitorEditor.refresh();
        const auto& lines = monitor.getLog().getLines();
        ASSERT_EQ (lines.size(), 2);
        EXPECT_EQ (lines[0].position, 17);
        EXPECT_TRUE (lines[0].text.contains ("   0.50          -12.00"));
        EXPECT_EQ (lines[1].position, 40);
        EXPECT_TRUE (monitorEditor.getShownText().contains (lines[0].text));
        EXPECT_TRUE (monitorEditor.getShownText().contains (lines[1].text));
    });
}

TEST (MonitorDebugger, MemoryStaysBoundedWithoutAnEditor)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (0, 0, 1);
        auto& monitor = g.make<MonitorDebugger> ("Monitor\\Debugger");
        g.wire (source, GraphHarness::value (0), monitor, GraphHarness::value (0));
        g.prepare();

        for (int block = 0; block < 400; ++block)
        {
            for (int i = 0; i < 64; ++i)
                source.scheduleValue (0, i, block * 64 + i);
            g.run (1);
            if (block % 10 == 0)
                monitor.collect();                    // what the block's own timer does
        }
        monitor.collect();
        EXPECT_LE (monitor.getLog().getNumPending(), MonitorLog::defaultMaxPending);
        EXPECT_GT (monitor.getLog().getNumDropped(), 0);
    });
}

} // namespace
} // namespace deduvave::test
