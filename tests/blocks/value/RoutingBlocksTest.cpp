/*
 * Runs the Gate, Distributor, Selector and Smoother in small graphs under each RunSetup of the
 * matrix, and changes their pins while the graph exists. A changed property makes the block send
 * "refreshPorts"; a PinChangeRelay passes that to PinKindChange, "postRefreshPorts" follows, and
 * handing that over ends the change. The Gate and the Distributor decide a whole pass with its
 * last controls, so the expected events depend on where the pass boundaries fall. Event times and
 * sample indices count from the start of the rig's first render.
 */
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
    // Channels are the graph's own numbers: a plain index such as 0 is an audio channel, and
    // GraphHarness::value or midi turns a pin index into the channel of that kind.
    return g.graph.isConnected ({ { g.idOf (source), sourceChannel }, { g.idOf (dest), destChannel } });
}

TEST (PinKindChange, WiresOnPinsThatKeepTheirKindSurviveTheOthersGo)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (0, 1, 3);
        auto& gate = g.make<Gate> ("Conditional Gate");
        auto& sink = g.add<SinkBlock> (0, 1, 1);
        // Fills the three value inputs the Gate starts with. With a MIDI signal it has two value
        // inputs and one MIDI input, so value inputs 0 and 1 still exist and keep their wires,
        // while value input 2 and the value output go and take theirs with them.
        for (int pin = 0; pin < 3; ++pin)
            g.wire (source, GraphHarness::value (pin), gate, GraphHarness::value (pin));
        g.wire (gate, GraphHarness::value (0), sink, GraphHarness::value (0));
        g.prepare();

        // Has to listen before the property is set, since the block announces the change by a
        // message. Declared after the rig, it is destroyed first and can still unregister from a
        // living block.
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
        // Seventeen samples into the coming render, so the expected time also shows that the Gate
        // leaves the position alone. JUCE turns velocity 0.5 into 0.5 * 127 = 63.5, rounded to 64.
        const auto at = g.samplesRun + 17;
        source.scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, 0.5f), at);
        g.render (64);
        EXPECT_EVENTS ((Events { event (at, { 0x90, 60, 64 }) }), FamilyRig::midiOf (sink, 0));
    });
}

TEST (PinKindChange, TheRestOfTheGraphPlaysOnWhileOverlappingChangesAreUnderWay)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& level = g.add<SourceBlock> (1, 0, 0);
        auto& out = g.addDevice (AudioGraphIOProcessor::audioOutputNode);
        auto& gate = g.make<Gate> ("Conditional Gate");
        auto& distributor = g.make<Distributor> ("Distributor");
        level.setLevel (0, 0.5f);
        g.wire (level, 0, out, 0);
        g.prepare();
        g.throughPlayer = true;
        g.render (64);
        EXPECT_EQ (g.output[0].back(), 0.5f);

        // With immediate delivery off, messages pile up in waiting and the test picks the order in
        // which the two blocks' changes overlap.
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
        // One for the Gate and two for the Distributor: each delivered "refreshPorts" opens a
        // change of its own, and each needs its own "postRefreshPorts" to bring the count back to
        // 0.
        EXPECT_EQ (PinKindChange::getNumChangesUnderWay (g.graph), 3);
        g.render (64);
        EXPECT_EQ (g.output[0].back(), 0.5f);             // only the changing blocks wait

        g.settle (10);
        EXPECT_EQ (gateRelay.waiting, juce::StringArray ({ "postRefreshPorts" }));
        EXPECT_EQ (distributorRelay.waiting, juce::StringArray ({ "postRefreshPorts", "postRefreshPorts" }));
        gateRelay.deliverNext();
        distributorRelay.deliverNext();
        g.render (64);
        EXPECT_EQ (g.output[0].back(), 0.5f);             // one change still under way
        EXPECT_EQ (PinKindChange::getNumChangesUnderWay (g.graph), 1);
        distributorRelay.deliverNext();
        g.render (64);
        EXPECT_EQ (g.output[0].back(), 0.5f);
        EXPECT_EQ (PinKindChange::getNumChangesUnderWay (g.graph), 0);
        EXPECT_EQ (distributor.getNumValueOuts(), 6);
        EXPECT_EQ (gate.getNumAudioIns(), 1);
    });
}

TEST (PinKindChange, ABlockRemovedInTheMiddleOfItsChangeNeverLeavesTheGraphSilent)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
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
            g.throughPlayer = true;

            PinChangeRelay distributorRelay (g, distributor, false);
            {
                // The inner scope ends this relay before the node is removed: its destructor calls
                // into the Gate to unregister, which would touch a dead object afterwards. Any
                // answer of the Gate is lost with the relay, which is why the late message is
                // passed by hand below.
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
            {
                EXPECT_FALSE (PinKindChange::handleMessage (g.graph, gateId, "postRefreshPorts"));
            }

            // Of the two changes just the Gate's has ended; a late message that closed a second
            // one would leave 0 here and finish the Distributor's change too early.
            EXPECT_EQ (PinKindChange::getNumChangesUnderWay (g.graph), 1) << lastMessageArrives;
            g.render (64);
            EXPECT_EQ (g.output[0].back(), 0.5f) << lastMessageArrives;   // the Distributor's change goes on, alone

            g.settle (10);
            distributorRelay.deliverNext();
            g.render (64);
            EXPECT_EQ (g.output[0].back(), 0.5f) << lastMessageArrives;
            EXPECT_EQ (PinKindChange::getNumChangesUnderWay (g.graph), 0);
            EXPECT_FALSE (g.graph.isSuspended());
        }
    });
}

TEST (PinKindChange, AChangeToTheSameKindRebuildsNothing)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& gate = g.make<Gate> ("Conditional Gate");
        // Delivery is held back on purpose: an immediate relay would empty waiting again, and a
        // needless "refreshPorts" would go unseen.
        PinChangeRelay relay (g, gate, false);
        gate.setProperty ("SignalType", (int) valueSignal, true);
        g.settle (10);
        EXPECT_TRUE (relay.waiting.isEmpty());
    });
}

//==============================================================================
TEST (ConditionalGate, PassesWhileTheControlsAreApproximatelyEqual)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        struct Case { const char* name; double c1, c2; bool open; };
        // The second case differs by 1e-12 and is closed, while 0.1 + 0.2 differs from 0.3 by
        // about 5.6e-17 and is open, so the tolerance lies between the two.
        const Case cases[] {
            { "0.1 + 0.2 against 0.3", 0.1 + 0.2, 0.3, true },
            { "-5 against -5.000000000001", -5.0, -5.000000000001, false },
            { "-5 against -5", -5.0, -5.0, true },
            { "3 against 3", 3.0, 3.0, true },
            // Their difference is not a number: no comparison holds.
            { "+inf against +inf", std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), false },
        };
        for (const auto& c : cases)
        {
            FamilyRig g ("Conditional Gate", s);
            g.sendValue (1, c.c1, 100);
            g.sendValue (2, c.c2, 100);
            g.sendValue (0, 7, 10);       // decided with the controls after all of the pass's events
            g.sendValue (0, 8, 20);
            g.sendValue (0, 9, 110);
            g.render (128);

            // before the controls' pass both are 0: open
            Events expected;
            // In passes of 64 samples, 100 belongs to the pass from 64, so 7 and 8 went out
            // earlier with both controls at 0 and only 9 depends on the case. If one pass holds
            // all 128 samples, the controls sent at 100 decide the three values alike, even the
            // two before them.
            for (auto e : { valueEvent (10, 7), valueEvent (20, 8), valueEvent (110, 9) })
                if (g.passStart ((juce::int64) e.time) < g.passStart (100) || c.open)
                    expected.push_back (e);
            EXPECT_EVENTS (expected, g.valueOut (0)) << c.name;
        }
    });
}

TEST (ConditionalGate, AudioModeSilencesWhenClosedAndRemovedControlWiresCountAsZero)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        auto g = withPinsChanged ("Conditional Gate", s, [] (InternalPlugin& gate, PinChangeRelay&) { gate.setProperty ("SignalType", (int) audioSignal, true); });
        g.source->setLevel (0, 0.25f);
        // Control 2 becomes 2 while control 1 was never sent and stays 0, so the Gate closes.
        // Pulling the wire below makes the two equal again, and the level of 0.25 returns.
        g.sendValue (1, 2.0, 0);
        g.render (64);
        EXPECT_EQ (g.audioOut (0).back(), 0.0f);
        g.unwire (*g.source, GraphHarness::value (1), *g.block, GraphHarness::value (1));   // control 2 back to 0
        g.render (64);
        EXPECT_EQ (g.audioOut (0).back(), 0.25f);
    });
}

//==============================================================================
TEST (Distributor, RoutesToTheOutputTheControlPicks)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        struct Case { double control; int expectedOutput; };
        // The control counts outputs from 1 and its fraction is cut off: 2.9 becomes 2, which is
        // output index 1. The values outside 1 to 3 pick no output, written here as -1.
        const Case cases[] { { 2.9, 1 }, { 0, -1 }, { 4, -1 }, { 1, 0 }, { -1, -1 } };
        for (const auto& c : cases)
        {
            auto g = withPinsChanged ("Distributor", s, [] (InternalPlugin& distributor, PinChangeRelay&) { distributor.setProperty ("Outputs", 3, true); });
            ASSERT_EQ (g.block->getNumValueOuts(), 3);
            g.sendValue (0, c.control, 30);
            g.sendValue (1, 5, 10);       // routed by the control of its pass: before it, 0
            g.sendValue (1, 6, 40);
            g.render (64);
            for (int pin = 0; pin < 3; ++pin)
            {
                Events expected;
                // The value at 10 comes before the control at 30, yet it is routed by it if both
                // share a pass. In an earlier pass the control is still 0, so the value goes
                // nowhere.
                if (pin == c.expectedOutput && g.samePass (10, 30))
                    expected.push_back (valueEvent (10, 5));
                if (pin == c.expectedOutput)
                    expected.push_back (valueEvent (40, 6));
                EXPECT_EVENTS (expected, g.valueOut (pin)) << c.control << " pin " << pin;
            }
        }
    });
}

TEST (Distributor, AudioModeAndCountLimits)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        auto g = withPinsChanged ("Distributor", s, [] (InternalPlugin& distributor, PinChangeRelay& relay)
        {
            distributor.setProperty ("Outputs", 40, true);
            relay.settle();
            // The limit is written back into the property, 40 becoming 16, whereas 2.5 below stays
            // as it was set and just the number of pins is cut to 2.
            EXPECT_EQ ((int) distributor.getProperty ("Outputs"), 16);
            EXPECT_EQ (distributor.getNumValueOuts(), 16);
            distributor.setProperty ("Outputs", 2.5, true);
            relay.settle();
            EXPECT_EQ (distributor.getProperty ("Outputs").toString(), "2.5");
            EXPECT_EQ (distributor.getNumValueOuts(), 2);

            distributor.setProperty ("Outputs", 4, true);
            distributor.setProperty ("SignalType", (int) audioSignal, true);
        });
        ASSERT_EQ (g.block->getNumAudioOuts(), 4);
        g.source->setLevel (0, 0.5f);
        g.sendValue (0, 3, 0);
        g.render (64);
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ (g.audioOut (ch).back(), ch == 2 ? 0.5f : 0.0f) << ch;
    });
}

TEST (Selector, PassesTheChosenInput)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        auto g = withPinsChanged ("Selector", s, [] (InternalPlugin& selector, PinChangeRelay& relay)
        {
            // Zero is raised to 1, so at least one input remains. Unlike the Distributor's
            // "Outputs", a fractional "Inputs" is stored already cut, 2.5 reading back as "2".
            selector.setProperty ("Inputs", 0, true);
            relay.settle();
            EXPECT_EQ ((int) selector.getProperty ("Inputs"), 1);
            selector.setProperty ("Inputs", 2.5, true);
            relay.settle();
            EXPECT_EQ (selector.getProperty ("Inputs").toString(), "2");

            selector.setProperty ("Inputs", 4, true);
            selector.setProperty ("SignalType", (int) midiSignal, true);
        });
        ASSERT_EQ (g.block->getNumMidiIns(), 4);
        EXPECT_EQ (g.block->getInputPinKeys(), juce::StringArray ({ "v.0", "m.0", "m.1", "m.2", "m.3" }));

        for (int port = 0; port < 4; ++port)
            g.sendMidi (port, { 0x90, (juce::uint8) (60 + port), 64 }, 5);
        g.sendValue (0, 4, 0);
        g.render (64);
        EXPECT_EVENTS ((Events { event (5, { 0x90, 63, 64 }) }), g.midiOut (0));

        // The second round starts at sample 64, where the first render ended. Choice 5 exceeds the
        // four inputs, so note 70 is lost and the recorded output still holds just the first note.
        g.sendMidi (0, { 0x90, 70, 64 }, 64 + 5);
        g.sendValue (0, 5, 64);
        g.render (64);
        EXPECT_EVENTS ((Events { event (5, { 0x90, 63, 64 }) }), g.midiOut (0));
    });
}

TEST (Selector, SixteenValueInputsAndDistributorSixteenOutputs)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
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
            // Both pin changes must be finished before the wiring below, because many of its wires
            // lead to pins that do not exist until then.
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
            g.render (64);

            // the Selector passes input `choice`, the Distributor sends it to output `choice`
            for (int pin = 0; pin < 16; ++pin)
            {
                // For choice 8, source pin 8 sends 108 at sample 18, the Selector passes it, and
                // the Distributor puts it on pin 7. The time is unchanged after both blocks.
                const auto expected = pin == choice - 1 ? Events { valueEvent (10 + choice, 100.0 + choice) } : Events {};
                EXPECT_EVENTS (expected, FamilyRig::valuesOf (sink, pin)) << choice << " pin " << pin;

                // The frame numbers the grown pins too: only the chosen output shows activity.
                EXPECT_EQ (distributor.getPinActivity (pin, false) > 0.0, pin == choice - 1) << choice << " pin " << pin;
            }
        }
    });
}

//==============================================================================
TEST (Smoother, RampsOverTheTransitionTime)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        // 50 ms of samples at the rate: a ramp of n steps, the second value half way up it
        const auto n = (juce::int64) (0.05 * s.sampleRate);
        // At 48 kHz, n is 2400 and half is 1200, so the second value arrives at sample 1300.
        const juce::int64 half = n / 2, first = 100, second = first + half;
        FamilyRig g ("Smoother", s);
        g.sendValue (0, 1.0, first);
        g.sendValue (0, -1.0, (double) second);
        g.renderUntil (second + n + 64);
        const auto& a = g.audioOut (0);
        const auto reached = (double) half / (double) n;
        EXPECT_EQ (a[first - 1], 0.0f);
        // The first step already falls on the event's own sample, so sample first + k holds (k +
        // 1) / n. At second - 1 that makes 1200 of 2400 steps, a level of 0.5.
        EXPECT_NEAR (a[first], 1.0 / (double) n, 1.0e-7);
        EXPECT_NEAR (a[(size_t) second - 1], reached, 1.0e-4);
        // The new ramp starts at the level reached, not at the old target: from 0.5 to -1 in 2400
        // steps is -1.5 / 2400 = -0.000625 a sample, ending at second + n - 1.
        EXPECT_NEAR (a[(size_t) second] - a[(size_t) second - 1], -(1.0 + reached) / (double) n, 1.0e-6);   // a fresh ramp of full length
        EXPECT_NEAR (a[(size_t) (second + n - 1)], -1.0f, 1.0e-5f);

        g.block->setProperty ("TransitionTime", 0.0, true);
        const auto jump = g.samplesRun + 7;
        g.sendValue (0, 3.0, jump);
        g.render (64);
        EXPECT_EQ (a[(size_t) jump - 1], -1.0f);
        EXPECT_EQ (a[(size_t) jump], 3.0f);
    });
}

TEST (Smoother, AudioInputFollowsAfterOneTransition)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        const auto n = (juce::int64) (0.05 * s.sampleRate);
        auto g = withPinsChanged ("Smoother", s, [] (InternalPlugin& smoother, PinChangeRelay&) { smoother.setProperty ("InputType", 0, true); });
        ASSERT_EQ (g.block->getNumAudioIns(), 1);
        ASSERT_EQ (g.block->getNumValueIns(), 0);
        g.source->setLevel (0, 0.75f);
        g.renderUntil (n + 64);
        // Sample n / 2 - 1 is step n / 2 of a ramp from 0 to 0.75, about 0.375; once the ramp is
        // over the output equals the input exactly.
        EXPECT_NEAR (g.audioOut (0)[(size_t) (n / 2 - 1)], 0.75 * (double) (n / 2) / (double) n, 1.0e-4);
        EXPECT_EQ (g.audioOut (0).back(), 0.75f);
    });
}

} // namespace
} // namespace deduvave::test
