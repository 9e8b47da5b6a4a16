#include "support/PinChangeRelay.h"

#include "blocks/value/Fun1.h"
#include "blocks/value/Fun2.h"
#include "blocks/value/MonitorDebugger.h"
#include "blocks/value/MonitorDebuggerEditor.h"

namespace deduvave::test::fun_and_monitor_test
{
namespace
{

using Caused = FamilyRig::Caused;

TEST (Fun1, InactiveUntilBothPinsAreWiredThenOneResultPerEvent)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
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

        std::vector<Caused> expected;
        for (juce::int64 t : { 0, 10, 20 })
        {
            source.scheduleValue (0, -3, (double) t);
            expected.push_back ({ t, 3 });
        }
        g.render (64);
        EXPECT_EVENTS (g.stepped (expected), FamilyRig::valuesOf (sink, 0));
        EXPECT_EQ (fun.getLabelText(), "abs = 3");

        // Neg owes one repeat of the old result and the click one more; both follow the
        // events of the first pass after them.
        fun.setProperty ("Function", 1, true);
        fun.altClicked();
        source.scheduleValue (0, 4, 64 + 5);
        g.render (64);
        const auto after = g.samePass (64, 64 + 5) ? std::vector<Caused> { { 69, -4 }, { 64, -4 }, { 64, -4 } }
                                                   : std::vector<Caused> { { 64, 3 }, { 64, 3 }, { 69, -4 } };
        expected.insert (expected.end(), after.begin(), after.end());
        EXPECT_EVENTS (g.stepped (expected), FamilyRig::valuesOf (sink, 0));
        EXPECT_EQ (fun.getLabelText(), "neg = -4");

        g.unwire (fun, GraphHarness::value (0), sink, GraphHarness::value (0));
        EXPECT_FALSE (fun.isActive());
    });
}

TEST (Fun1, AudioModeMatchesThePerSampleFunction)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        for (int function : { 0, 1, 10, 13 })
        {
            auto g = withPinsChanged ("Fun1", s, [&] (InternalPlugin& fun, PinChangeRelay&)
            {
                fun.setProperty ("SignalType", 0, true);
                fun.setProperty ("Function", function, true);
            });
            auto& fun = g.blockAs<Fun1>();
            ASSERT_TRUE (fun.isAudioMode());
            EXPECT_EQ (fun.getLabelText(), ValueFunctions::unaryNames()[function].toLowerCase());
            g.source->setLevel (0, -0.5f);
            g.render (64);
            EXPECT_FLOAT_EQ (g.audioOut (0).back(), (float) ValueFunctions::unaryAt (function) (-0.5)) << function;
        }
    });
}

TEST (Fun1, SwitchedToAudioWhileTheGraphRuns)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (1, 0, 1);
        auto& fun = g.make<Fun1> ("Fun1");
        auto& sink = g.add<SinkBlock> (1, 0, 1);
        g.wire (source, GraphHarness::value (0), fun, GraphHarness::value (0));
        g.wire (fun, GraphHarness::value (0), sink, GraphHarness::value (0));
        g.prepare();
        source.scheduleValue (0, -2, 3);
        g.render (64);
        EXPECT_EVENTS (g.stepped ({ { 3, 2 } }), FamilyRig::valuesOf (sink, 0));

        PinChangeRelay relay (g, fun);
        fun.setProperty ("SignalType", 0, true);
        relay.settle();
        EXPECT_TRUE (g.graph.getConnections().empty());
        EXPECT_FALSE (fun.isActive());

        source.setLevel (0, -0.25f);
        g.wire (source, 0, fun, 0);
        g.wire (fun, 0, sink, 0);
        EXPECT_TRUE (fun.isActive());
        g.render (128);
        EXPECT_EQ (sink.audio[0].back(), 0.25f);
    });
}

/** A value event on one of Fun2's inputs. */
struct Timed { int pin; juce::int64 time; double value; };

/** Fun2's results for events in time order (input 1 first at equal times): a pass first takes
    each input's newest value of the pass, then pairs the events in order with the other input. */
std::vector<Caused> merged (const FamilyRig& rig, const std::vector<Timed>& events, double (*f) (double, double))
{
    double last[2] {};
    std::vector<Caused> results;
    juce::int64 pass = -1;
    for (const auto& e : events)
    {
        if (rig.passStart (e.time) != pass)
        {
            pass = rig.passStart (e.time);
            for (const auto& inPass : events)
                if (rig.passStart (inPass.time) == pass)
                    last[inPass.pin] = inPass.value;
        }
        last[e.pin] = e.value;
        results.push_back ({ e.time, f (last[0], last[1]) });
    }
    return results;
}

TEST (Fun2, MergesBothInputsInTimeOrder)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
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
        g.render (64);                                // answers the repeat the "Function" change owes
        sink.values[0].clear();

        const std::vector<Timed> events { { 0, 64, 100 }, { 1, 69, 1 }, { 0, 74, 200 }, { 1, 84, 2 } };
        for (const auto& e : events)
            source.scheduleValue (e.pin, e.value, (double) e.time);
        g.render (64);
        const auto subtract = [] (double a, double b) { return a - b; };
        EXPECT_EVENTS (g.stepped (merged (g, events, subtract)), FamilyRig::valuesOf (sink, 0));
        if (g.samePass (64, 84))   // f(a1, b2), f(a1, b1), f(a2, b1), f(a2, b2)
        {
            EXPECT_EQ (valuesOf (sink.values[0]), (std::vector<double> { 98, 99, 199, 198 }));
        }

        fun.setProperty ("Function", 0, true);        // the repeat already carries the new function
        g.render (64);
        EXPECT_EQ (sink.values[0].back().value, 202.0);
        EXPECT_EQ (fun.getLabelText(), "add = 202");
    });
}

TEST (Fun2, AudioModesMatchThePerSampleFunction)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        for (auto pair : { std::pair<int, int> { 8192, 0 }, { 0, 8192 }, { 0, 0 } })
        {
            auto g = withPinsChanged ("Fun2", s, [&] (InternalPlugin& fun, PinChangeRelay&)
            {
                fun.setProperty ("SignalType1", pair.first, true);
                fun.setProperty ("SignalType2", pair.second, true);
            });
            auto& fun = g.blockAs<Fun2>();
            ASSERT_NE (fun.getInputMode(), Fun2::bothValues);

            // the rig wires audio channel k and value pin k of its source to those of the block
            const auto mode = fun.getInputMode();
            g.source->setLevel (0, 0.75f);
            if (mode == Fun2::bothAudio)
                g.source->setLevel (1, -0.25f);
            else
                g.sendValue (0, 2.0, 0);

            // the function changes while the graph runs: the next pass computes with it
            for (int function : { 0, 1, 2, 4, 6, 7, 12 })
            {
                fun.setProperty ("Function", function, true);
                EXPECT_EQ (fun.getLabelText(), ValueFunctions::binaryNames()[function].toLowerCase());
                g.render (64);

                const auto fn = ValueFunctions::binaryAt (function);
                const double x = 0.75;
                const double expected = mode == Fun2::bothAudio ? fn (0.75, (double) -0.25f)
                                      : mode == Fun2::valueThenAudio ? fn (2.0, x) : fn (x, 2.0);
                EXPECT_NEAR (g.audioOut (0).back(), (float) expected, 1.0e-6) << "function " << function << " mode " << (int) mode;
            }
        }
    });
}

TEST (Fun2, SwitchingAnInputToAudioRemovesTheValueOutputWires)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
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
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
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
        g.render (64);
        g.render (1);                                 // lines are made of finished passes only

        std::unique_ptr<juce::AudioProcessorEditor> editor (monitor.createEditor());
        auto& monitorEditor = dynamic_cast<MonitorDebugger::MonitorDebuggerEditor&> (*editor);
        EXPECT_EQ (editor->getWidth(), 522);
        monitorEditor.refresh();

        // one line per pass and position within the pass
        const auto& lines = monitor.getLog().getLines();
        ASSERT_EQ (lines.size(), 2);
        EXPECT_EQ (lines[0].position, 17 - g.passStart (17));
        EXPECT_TRUE (lines[0].text.contains ("   0.50          -12.00"));
        EXPECT_EQ (lines[1].position, 40 - g.passStart (40));
        EXPECT_EQ (lines[0].block == lines[1].block, g.samePass (17, 40));
        EXPECT_TRUE (monitorEditor.getShownText().contains (lines[0].text));
        EXPECT_TRUE (monitorEditor.getShownText().contains (lines[1].text));
    });
}

TEST (MonitorDebugger, MemoryStaysBoundedWithoutAnEditor)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (0, 0, 1);
        auto& monitor = g.make<MonitorDebugger> ("Monitor\\Debugger");
        g.wire (source, GraphHarness::value (0), monitor, GraphHarness::value (0));
        g.prepare();

        // an event every sample, collected every 640 samples as the block's own timer would
        for (juce::int64 t = 0; t < 400 * 64; ++t)
        {
            source.scheduleValue (0, (double) (t % 64), (double) t);
            if ((t + 1) % 640 == 0)
            {
                g.renderUntil (t + 1);
                monitor.collect();
            }
        }
        monitor.collect();
        EXPECT_LE (monitor.getLog().getNumPending(), MonitorLog::defaultMaxPending);
        EXPECT_GT (monitor.getLog().getNumDropped(), 0);
    });
}

} // namespace
} // namespace deduvave::test
