#include "support/PinChangeRelay.h"

#include "blocks/value/Distributor.h"
#include "blocks/value/Gate.h"
#include "blocks/value/Selector.h"
#include "blocks/value/SmoothedValue.h"

namespace deduvave::test
{
namespace
{

bool hasWire (FamilyRig& g, const juce::AudioProcessor& source, int sourceChannel, const juce::AudioProcessor& dest, int destChannel)
{
    return g.graph.isConnected ({ { g.idOf (source), sourceChannel }, { g.idOf (dest), destChannel } });
}

TEST (PinKindChange, WiresOnPinsThatKeepTheirKindSurviveTheOthersGo)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (0, 1, 3);
        auto& gate = g.make<Gate> ("Conditional Gate");
        auto& sink = g.add<SinkBlock> (0, 1, 1);
        for (int pin = 0; pin < 3; ++pin)
            g.wire (source, GraphHarness::value (pin), gate, GraphHarness::value (pin));
        g.wire (gate, GraphHarness::value (0), sink, GraphHarness::value (0));
        g.prepare();

        PinChangeRelay relay (g, gate);
        gate.setProperty ("SignalType", (int) midiSignal, true);
        relay.settle();

        EXPECT_EQ (gate.getNumMidiIns(), 1);
        EXPECT_EQ (gate.getNumValueIns(), 2);
        EXPECT_EQ (gate.getNumValueOuts(), 0);
        EXPECT_TRUE (hasWire (g, source, GraphHarness::value (0), gate, GraphHarness::value (0)));
        EXPECT_TRUE (hasWire (g, source, GraphHarness::value (1), gate, GraphHarness::value (1)));
        EXPECT_FALSE (hasWire (g, source, GraphHarness::value (2), gate, GraphHarness::value (2)));
        EXPECT_FALSE (hasWire (g, gate, GraphHarness::value (0), sink, GraphHarness::value (0)));
        EXPECT_FALSE (g.graph.isSuspended());

        // the new pins work: an open gate passes a note at its own position
        g.wire (source, GraphHarness::midi (0), gate, GraphHarness::midi (0));
        g.wire (gate, GraphHarness::midi (0), sink, GraphHarness::midi (0));
        source.scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, 0.5f), g.samplesRun + 17);
        g.run (1);
        ASSERT_EQ (sink.midi[0].size(), 1u);
        EXPECT_EQ (sink.midi[0][0].time, g.samplesRun - 64 + 17);
    });
}

TEST (PinKindChange, SilentWhileUnderWayAndOverlappingChangesResumeAfterTheLast)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& level = g.add<SourceBlock> (1, 0, 0);
        auto& out = g.addDevice (AudioGraphIOProcessor::audioOutputNode);
        auto& gate = g.make<Gate> ("Conditional Gate");
        auto& distributor = g.make<Distributor> ("Distributor");
        level.setLevel (0, 0.5f);
        g.wire (level, 0, out, 0);
        g.prepare();
        g.runThroughPlayer (1);
        EXPECT_EQ (g.output[0].back(), 0.5f);

        PinChangeRelay gateRelay (g, gate, false), distributorRelay (g, distributor, false);
        gate.setProperty ("SignalType", (int) audioSignal, true);
        distributor.setProperty ("Outputs", 4, true);
        distributor.setProperty ("Outputs", 6, true);     // a second change before the first is handled
        g.settle (10);
        ASSERT_EQ (gateRelay.waiting, juce::StringArray ({ "refreshPorts" }));
        ASSERT_EQ (distributorRelay.waiting, juce::StringArray ({ "refreshPorts", "refreshPorts" }));

        gateRelay.deliverNext();
        distributorRelay.deliverNext();
        distributorRelay.deliverNext();                   // finds nothing pending, still answers
        EXPECT_EQ (PinKindChange::getNumChangesUnderWay (g.graph), 3);
        g.runThroughPlayer (1);
        EXPECT_EQ (g.output[0].back(), 0.0f);             // silent while under way

        g.settle (10);
        EXPECT_EQ (gateRelay.waiting, juce::StringArray ({ "postRefreshPorts" }));
        EXPECT_EQ (distributorRelay.waiting, juce::StringArray ({ "postRefreshPorts", "postRefreshPorts" }));
        gateRelay.deliverNext();
        distributorRelay.deliverNext();
        g.runThroughPlayer (1);
        EXPECT_EQ (g.output[0].back(), 0.0f);             // one change still under way
        distributorRelay.deliverNext();
        g.runThroughPlayer (1);
        EXPECT_EQ (g.output[0].back(), 0.5f);
        EXPECT_EQ (PinKindChange::getNumChangesUnderWay (g.graph), 0);
        EXPECT_EQ (distributor.getNumValueOuts(), 6);
        EXPECT_EQ (gate.getNumAudioIns(), 1);
    });
}

TEST (PinKindChange, ABlockRemovedInTheMiddleOfItsChangeNeverLeavesTheGraphSilent)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        // how the removal becomes known: the block's last message still arrives, or only the
        // removal is reported
        for (const bool lastMessageArrives : { true, false })
        {
            FamilyRig g (s);
            auto& level = g.add<SourceBlock> (1, 0, 0);
            auto& out = g.addDevice (AudioGraphIOProcessor::audioOutputNode);
            auto& distributor = g.make<Distributor> ("Distributor");
            auto* gate = &g.make<Gate> ("Conditional Gate");
            const auto gateId = g.idOf (*gate);
            level.setLevel (0, 0.5f);
            g.wire (level, 0, out, 0);
            g.prepare();

            PinChangeRelay distributorRelay (g, distributor, false);
            {
                PinChangeRelay gateRelay (g, *gate, false);
                gate->setProperty ("SignalType", (int) audioSignal, true);
                distributor.setProperty ("Outputs", 3, true);
                g.settle (10);
                gateRelay.deliverNext();
                distributorRelay.deliverNext();
            }
            EXPECT_EQ (PinKindChange::getNumChangesUnderWay (g.graph), 2);

            ASSERT_TRUE (g.graph.removeNode (gateId));
            gate = nullptr;
            // Removing the node ends its change; a late "postRefreshPorts" changes nothing more.
            if (lastMessageArrives)
                EXPECT_FALSE (PinKindChange::handleMessage (g.graph, gateId, "postRefreshPorts"));

            EXPECT_EQ (PinKindChange::getNumChangesUnderWay (g.graph), 1) << lastMessageArrives;
            g.runThroughPlayer (1);
            EXPECT_EQ (g.output[0].back(), 0.0f) << lastMessageArrives;   // the Distributor's change goes on

            g.settle (10);
            distributorRelay.deliverNext();
            g.runThroughPlayer (1);
            EXPECT_EQ (g.output[0].back(), 0.5f) << lastMessageArrives;
            EXPECT_EQ (PinKindChange::getNumChangesUnderWay (g.graph), 0);
            EXPECT_FALSE (g.graph.isSuspended());
        }
    });
}

TEST (PinKindChange, AChangeToTheSameKindRebuildsNothing)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& gate = g.make<Gate> ("Conditional Gate");
        PinChangeRelay relay (g, gate, false);
        gate.setProperty ("SignalType", (int) valueSignal, true);
        g.settle (10);
        EXPECT_TRUE (relay.waiting.isEmpty());
    });
}

//==============================================================================
TEST (ConditionalGate, PassesWhileTheControlsAreApproximatelyEqual)
{
    // Values come out at the step times of a callback, and events are placed per 128-sample callback.
    forEachSetup (RunSetup::atCallbackSize (128), [&] (const RunSetup& s)
    {
        struct Case { const char* name; double c1, c2; bool open; };
        const Case cases[] {
            { "0.1 + 0.2 against 0.3", 0.1 + 0.2, 0.3, true },
            { "-5 against -5.000000000001", -5.0, -5.000000000001, false },
            { "-5 against -5", -5.0, -5.0, true },
            { "3 against 3", 3.0, 3.0, true },
            { "NaN", std::nan (""), 0.0, false },
        };
        for (const auto& c : cases)
        {
            FamilyRig g (s);
            auto& source = g.add<SourceBlock> (0, 0, 3);
            auto& gate = g.make ("Conditional Gate");
            auto& sink = g.add<SinkBlock> (0, 0, 1);
            for (int pin = 0; pin < 3; ++pin)
                g.wire (source, GraphHarness::value (pin), gate, GraphHarness::value (pin));
            g.wire (gate, GraphHarness::value (0), sink, GraphHarness::value (0));
            g.prepare();
            source.scheduleValue (1, c.c1, 100);
            source.scheduleValue (2, c.c2, 100);
            source.scheduleValue (0, 7, 10);       // decided with the controls after all of the pass's events
            source.scheduleValue (0, 8, 20);
            g.run (1);
            const auto expected = c.open ? std::vector<double> { 10, 20 } : std::vector<double>();
            EXPECT_EQ (timesOf (sink.values[0]), expected) << c.name;
        }
    });
}

TEST (ConditionalGate, AudioModeSilencesWhenClosedAndRemovedControlWiresCountAsZero)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (1, 0, 2);
        auto& gate = g.make<Gate> ("Conditional Gate");
        auto& sink = g.add<SinkBlock> (1, 0, 0);
        PinChangeRelay relay (g, gate);
        gate.setProperty ("SignalType", (int) audioSignal, true);
        relay.settle();
        source.setLevel (0, 0.25f);
        g.wire (source, 0, gate, 0);
        g.wire (gate, 0, sink, 0);
        g.wire (source, GraphHarness::value (0), gate, GraphHarness::value (0));
        g.wire (source, GraphHarness::value (1), gate, GraphHarness::value (1));
        g.prepare();

        source.scheduleValue (1, 2.0, 0);
        g.run (1);
        EXPECT_EQ (sink.audio[0].back(), 0.0f);
        g.unwire (source, GraphHarness::value (1), gate, GraphHarness::value (1));   // control 2 back to 0
        g.run (1);
        EXPECT_EQ (sink.audio[0].back(), 0.25f);
    });
}

//==============================================================================
TEST (Distributor, RoutesToTheOutputTheControlPicks)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        struct Case { double control; int expectedOutput; };
        const Case cases[] { { 2.9, 1 }, { 0, -1 }, { 4, -1 }, { 1, 0 }, { -1, -1 } };
        for (const auto& c : cases)
        {
            FamilyRig g (s);
            auto& source = g.add<SourceBlock> (0, 0, 2);
            auto& distributor = g.make<Distributor> ("Distributor");
            auto& sink = g.add<SinkBlock> (0, 0, 3);
            PinChangeRelay relay (g, distributor);
            distributor.setProperty ("Outputs", 3, true);
            relay.settle();
            ASSERT_EQ (distributor.getNumValueOuts(), 3);
            g.wire (source, GraphHarness::value (0), distributor, GraphHarness::value (0));
            g.wire (source, GraphHarness::value (1), distributor, GraphHarness::value (1));
            for (int pin = 0; pin < 3; ++pin)
                g.wire (distributor, GraphHarness::value (pin), sink, GraphHarness::value (pin));
            g.prepare();
            source.scheduleValue (0, c.control, 30);
            source.scheduleValue (1, 5, 10);
            g.run (1);
            for (int pin = 0; pin < 3; ++pin)
                EXPECT_EQ (sink.values[(size_t) pin].size(), pin == c.expectedOutput ? 1u : 0u) << c.control << " pin " << pin;
        }
    });
}

TEST (Distributor, AudioModeAndCountLimits)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (1, 0, 1);
        auto& distributor = g.make<Distributor> ("Distributor");
        auto& sink = g.add<SinkBlock> (4, 0, 0);
        PinChangeRelay relay (g, distributor);
        distributor.setProperty ("Outputs", 40, true);
        relay.settle();
        EXPECT_EQ ((int) distributor.getProperty ("Outputs"), 16);
        EXPECT_EQ (distributor.getNumValueOuts(), 16);
        distributor.setProperty ("Outputs", 2.5, true);
        relay.settle();
        EXPECT_EQ (distributor.getProperty ("Outputs").toString(), "2.5");
        EXPECT_EQ (distributor.getNumValueOuts(), 2);

        distributor.setProperty ("Outputs", 4, true);
        distributor.setProperty ("SignalType", (int) audioSignal, true);
        relay.settle();
        ASSERT_EQ (distributor.getNumAudioOuts(), 4);
        source.setLevel (0, 0.5f);
        g.wire (source, 0, distributor, 0);
        g.wire (source, GraphHarness::value (0), distributor, GraphHarness::value (0));
        for (int ch = 0; ch < 4; ++ch)
            g.wire (distributor, ch, sink, ch);
        g.prepare();
        source.scheduleValue (0, 3, 0);
        g.run (1);
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ (sink.audio[(size_t) ch].back(), ch == 2 ? 0.5f : 0.0f) << ch;
    });
}

TEST (Selector, PassesTheChosenInput)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (0, 4, 1);
        auto& selector = g.make<Selector> ("Selector");
        auto& sink = g.add<SinkBlock> (0, 1, 0);
        PinChangeRelay relay (g, selector);
        selector.setProperty ("Inputs", 0, true);
        relay.settle();
        EXPECT_EQ ((int) selector.getProperty ("Inputs"), 1);
        selector.setProperty ("Inputs", 2.5, true);
        relay.settle();
        EXPECT_EQ (selector.getProperty ("Inputs").toString(), "2");

        selector.setProperty ("Inputs", 4, true);
        selector.setProperty ("SignalType", (int) midiSignal, true);
        relay.settle();
        ASSERT_EQ (selector.getNumMidiIns(), 4);
        EXPECT_EQ (selector.getInputPinKeys(), juce::StringArray ({ "v.0", "m.0", "m.1", "m.2", "m.3" }));
        for (int port = 0; port < 4; ++port)
            g.wire (source, GraphHarness::midi (port), selector, GraphHarness::midi (port));
        g.wire (source, GraphHarness::value (0), selector, GraphHarness::value (0));
        g.wire (selector, GraphHarness::midi (0), sink, GraphHarness::midi (0));
        g.prepare();

        for (int port = 0; port < 4; ++port)
            source.scheduleMidi (port, juce::MidiMessage::noteOn (1, 60 + port, 0.5f), 5);
        source.scheduleValue (0, 4, 0);
        g.run (1);
        ASSERT_EQ (sink.midi[0].size(), 1u);
        EXPECT_EQ (sink.midi[0][0].message.getNoteNumber(), 63);

        source.scheduleMidi (0, juce::MidiMessage::noteOn (1, 70, 0.5f), 64 + 5);
        source.scheduleValue (0, 5, 64);
        g.run (1);
        EXPECT_EQ (sink.midi[0].size(), 1u);
    });
}

TEST (Selector, SixteenValueInputsAndDistributorSixteenOutputs)
{
    // Values come out at the step times of a callback, and events are placed per 64-sample callback.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        for (int choice : { 1, 8, 16 })
        {
            FamilyRig g (s);
            auto& source = g.add<SourceBlock> (0, 0, 17);
            auto& selector = g.make<Selector> ("Selector");
            auto& distributor = g.make<Distributor> ("Distributor");
            auto& sink = g.add<SinkBlock> (0, 0, 16);
            PinChangeRelay selectorRelay (g, selector), distributorRelay (g, distributor);
            selector.setProperty ("Inputs", 16, true);
            distributor.setProperty ("Outputs", 16, true);
            selectorRelay.settle();
            distributorRelay.settle();
            ASSERT_EQ (selector.getNumValueIns(), 17);
            ASSERT_EQ (distributor.getNumValueOuts(), 16);

            for (int pin = 0; pin < 17; ++pin)
                g.wire (source, GraphHarness::value (pin), selector, GraphHarness::value (pin));
            g.wire (source, GraphHarness::value (0), distributor, GraphHarness::value (0));
            g.wire (selector, GraphHarness::value (0), distributor, GraphHarness::value (1));
            for (int pin = 0; pin < 16; ++pin)
                g.wire (distributor, GraphHarness::value (pin), sink, GraphHarness::value (pin));
            g.prepare();

            source.scheduleValue (0, choice, 0);
            for (int pin = 1; pin <= 16; ++pin)
                source.scheduleValue (pin, 100 + pin, 10 + pin);
            g.run (1);

            // the Selector passes input `choice`, the Distributor sends it to output `choice`
            for (int pin = 0; pin < 16; ++pin)
            {
                const auto expected = pin == choice - 1 ? Events { valueEvent (10 + choice, 100.0 + choice) } : Events {};
                ASSERT_EQ (sink.values[(size_t) pin].size(), expected.size()) << choice << " pin " << pin;
                if (! expected.empty())
                {
                    EXPECT_EQ (sink.values[(size_t) pin][0].time, expected[0].time);
                    EXPECT_EQ (sink.values[(size_t) pin][0].value, expected[0].value);
                }

                // The frame numbers the grown pins too: only the chosen output shows activity.
                EXPECT_EQ (distributor.getPinActivity (pin, false) > 0.0, pin == choice - 1) << choice << " pin " << pin;
            }
        }
    });
}

//==============================================================================
TEST (Smoother, RampsOverTheTransitionTime)
{
    // The transition time is 50 ms: the ramp's samples are those of 48 kHz.
    forEachSetup (RunSetup::only (48000.0, 512), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (0, 0, 1);
        auto& smoother = g.make<SmoothedValue> ("Smoother");
        auto& sink = g.add<SinkBlock> (1, 0, 0);
        g.wire (source, GraphHarness::value (0), smoother, GraphHarness::value (0));
        g.wire (smoother, 0, sink, 0);
        g.prepare();

        source.scheduleValue (0, 1.0, 100);
        source.scheduleValue (0, -1.0, 1300);
        g.run (8);
        const auto& a = sink.audio[0];
        EXPECT_EQ (a[99], 0.0f);
        EXPECT_NEAR (a[100], 1.0f / 2400.0f, 1.0e-7f);
        EXPECT_NEAR (a[1299], 0.5f, 1.0e-4f);
        EXPECT_NEAR (a[1300] - a[1299], -1.5f / 2400.0f, 1.0e-6f);    // a fresh ramp of full length
        EXPECT_NEAR (a[1300 + 2399], -1.0f, 1.0e-5f);

        smoother.setProperty ("TransitionTime", 0.0, true);
        source.scheduleValue (0, 3.0, g.samplesRun + 7);
        g.run (1);
        EXPECT_EQ (a[a.size() - 512 + 6], -1.0f);
        EXPECT_EQ (a[a.size() - 512 + 7], 3.0f);
    });
}

TEST (Smoother, AudioInputFollowsAfterOneTransition)
{
    // The transition time is 50 ms: the ramp's samples are those of 48 kHz.
    forEachSetup (RunSetup::only (48000.0, 512), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (1, 0, 0);
        auto& smoother = g.make<SmoothedValue> ("Smoother");
        auto& sink = g.add<SinkBlock> (1, 0, 0);
        PinChangeRelay relay (g, smoother);
        smoother.setProperty ("InputType", 0, true);
        relay.settle();
        ASSERT_EQ (smoother.getNumAudioIns(), 1);
        ASSERT_EQ (smoother.getNumValueIns(), 0);
        source.setLevel (0, 0.75f);
        g.wire (source, 0, smoother, 0);
        g.wire (smoother, 0, sink, 0);
        g.prepare();
        g.run (6);
        EXPECT_NEAR (sink.audio[0][1199], 0.375f, 1.0e-4f);
        EXPECT_EQ (sink.audio[0].back(), 0.75f);
    });
}

} // namespace
} // namespace deduvave::test
