/*
 * Checks how ports placed inside a Macro block become that block's pins, and that audio, MIDI and
 * values cross them unchanged. Most tests build a small graph, put ports in a macro with inside(),
 * and let MacroPins::update derive the pins and the macro's port counts from them. The pins must
 * be derived before outside blocks are wired to them, and the wiring must be done before
 * prepare(). Events are then scheduled on a source block, rendered, and compared by time and
 * content at a sink block. The later tests send data through single pass-through blocks to check
 * suspension and pin activity.
 */
#include "blocks/midi/RoutingGraph.h"

#include "blocks/macro/Macro.h"
#include "support/ThreadCheckFailures.h"

namespace deduvave::test
{
namespace
{

using MacroGraph = RoutingGraph;

TEST (MacroBlocks, PortsAndTheMacroAreBuiltAsTheStructureEditorExpects)
{
    // Each count holds for both sides of the port: a port has as many inputs as outputs of its
    // kind, whether it is named Input or Output. The flag is the expected isInstrument, true for
    // the MIDI ports only.
    struct Case { const char* type; int audio, midi, value; bool midiFlags; };
    const Case cases[] {
        { "Macro Input (MIDI)", 0, 1, 0, true },  { "Macro Output (MIDI)", 0, 1, 0, true },
        { "Macro Input (Audio)", 1, 0, 0, false }, { "Macro Output (Audio)", 1, 0, 0, false },
        { "Macro Input (Value)", 0, 0, 1, false }, { "Macro Output (Value)", 0, 0, 1, false },
    };

    MacroGraph g;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        auto& port = g.make (c.type);
        EXPECT_EQ (port.getNumAudioIns(), c.audio);
        EXPECT_EQ (port.getNumAudioOuts(), c.audio);
        EXPECT_EQ (port.getNumMidiIns(), c.midi);
        EXPECT_EQ (port.getNumMidiOuts(), c.midi);
        EXPECT_EQ (port.getNumValueIns(), c.value);
        EXPECT_EQ (port.getNumValueOuts(), c.value);
        EXPECT_EQ (port.getBusCount (true), c.audio);
        // Only the audio ports have a bus, so getBus (…, 0) must not be reached for the other
        // kinds.
        if (c.audio > 0)
        {
            EXPECT_EQ (port.getBus (true, 0)->getName(), "Input");
            EXPECT_EQ (port.getBus (false, 0)->getName(), "Output");
            EXPECT_EQ (port.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::mono());
            EXPECT_TRUE (port.getBus (true, 0)->isEnabled());
        }
        EXPECT_EQ (port.getInputPinNames(), juce::StringArray ("In Port"));
        EXPECT_EQ (port.getOutputPinLabels(), juce::StringArray ("Out"));
        EXPECT_TRUE (port.isCompactViewDefault());
        EXPECT_TRUE (port.getParameters().isEmpty());
        const auto d = port.getPluginDescriptionX();
        EXPECT_EQ (d.category, "Macro");
        EXPECT_EQ (d.isInstrument, c.midiFlags);
    }

    auto& macro = g.make ("Macro");
    // Counts cannot cancel each other out, so a sum of zero means that a new macro has no pins of
    // any kind. It gains them from the ports put inside it.
    EXPECT_EQ (macro.getNumAudioIns() + macro.getNumMidiIns() + macro.getNumValueIns()
               + macro.getNumAudioOuts() + macro.getNumMidiOuts() + macro.getNumValueOuts(), 0);
    EXPECT_TRUE (macro.getParameters().isEmpty());
    EXPECT_FALSE (macro.isCompactViewDefault());
    EXPECT_EQ (macro.getPluginDescriptionX().category, "Macro");

    // Its processing and its bypass leave every buffer alone.
    juce::AudioBuffer<float> audio (1, 64);
    audio.clear();
    // One sample that is not silent shows whether either call clears or overwrites the buffer.
    audio.setSample (0, 5, 0.5f);
    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), 3);
    MidiBuffers none;
    ValueBuffers noValues;
    onAudioThread ([&]
    {
        macro.processBlock (audio, none, noValues);
        macro.processBlockBypassed (audio, none, noValues);
    });
    EXPECT_EQ (audio.getSample (0, 5), 0.5f);
    EXPECT_EQ (events.getNumEvents(), 1);
}

// The case the structure editor's pin layout states: in canvas order an audio input port, a
// MIDI input port and a MIDI output port.
TEST (MacroPinsInGraph, PortsInsideAMacroBecomeItsPinsInKindOrder)
{
    MacroGraph g;
    auto& macro = g.make<Macro> ("Macro");
    auto& other = g.make<Macro> ("Macro");
    auto& audioIn = g.inside (macro, "Macro Input (Audio)", "Left");
    auto& midiIn = g.inside (macro, "Macro Input (MIDI)");
    auto& midiOut = g.inside (macro, "Macro Output (MIDI)", "Out 1");
    // This port and the next are there to be left out: one belongs to another macro, the other to
    // none. If either were counted, there would be more than three pins and the value counts below
    // would not be zero.
    g.inside (other, "Macro Input (Value)");
    g.make ("Macro Output (Value)");   // on the top level: no macro's port

    const auto pins = MacroPins::update (g.graph, g.idOf (macro));
    ASSERT_EQ (pins.size(), 3u);

    // channel is the pin's number on the port itself and visible its number on the macro. Channels
    // are numbered within a kind, while index counts from 1 over all kinds on one side. So the
    // MIDI input is channel 4096, the first of its kind, but index 2, because the audio input
    // comes before it; the MIDI output starts again at 1.
    struct Expected { const juce::AudioProcessor* port; int channel, visible; bool isInput; int index; const char* name; };
    // The second row expects the type's name, because that port was made without a name of its
    // own.
    const Expected expected[] {
        { &audioIn, 0, 0, true, 1, "Left" },
        { &midiIn, 4096, 4096, true, 2, "Macro Input (MIDI)" },
        { &midiOut, 4096, 4096, false, 1, "Out 1" },
    };
    for (size_t i = 0; i < pins.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (pins[i].end.nodeID, g.idOf (*expected[i].port));
        EXPECT_EQ (pins[i].end.channelIndex, expected[i].channel);
        EXPECT_EQ (pins[i].end.visibleNodeID, g.idOf (macro));
        EXPECT_EQ (pins[i].end.visibleChannelIndex, expected[i].visible);
        EXPECT_EQ (pins[i].isInput, expected[i].isInput);
        EXPECT_EQ (pins[i].index, expected[i].index);
        EXPECT_EQ (pins[i].name, expected[i].name);
    }

    // Besides returning the pins, update sets the macro's own port counts to match them.
    EXPECT_EQ (macro.getNumAudioIns(), 1);
    EXPECT_EQ (macro.getNumMidiIns(), 1);
    EXPECT_EQ (macro.getNumMidiOuts(), 1);
    EXPECT_EQ (macro.getNumValueIns() + macro.getNumValueOuts() + macro.getNumAudioOuts(), 0);

    // A port that leaves the macro takes its pin with it.
    g.nodeOf (midiIn).setProperty ("parentMacro", 0, false);
    // With parentMacro at 0 the port belongs to no macro. Running update again derives the pins
    // from the ports still inside, so three become two and the MIDI input count falls to 0.
    EXPECT_EQ (MacroPins::update (g.graph, g.idOf (macro)).size(), 2u);
    EXPECT_EQ (macro.getNumMidiIns(), 0);
    // Asking for the pins of a block that is not a macro gives an empty list.
    EXPECT_EQ (MacroPins::update (g.graph, g.idOf (audioIn)).size(), 0u) << "no macro";
}

/** Outside source -> macro input pins -> inner blocks -> macro output pins -> outside sink, for
    each kind; the wires name the macro as their visible end. */
TEST (MacroPinsInGraph, DataCrossesTheMacroBoundaryUnchangedAtEveryRateBlockSizeSplitAndPrecision)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& setup)
    {
        MacroGraph g (setup);

        // The three numbers are the audio, MIDI and value pins, in that order.
        auto& source = g.add<SourceBlock> (1, 1, 1);
        auto& sink = g.add<SinkBlock> (1, 1, 1);
        source.setLevel (0, 0.25f);
        auto& macro = g.make<Macro> ("Macro");
        auto& in = g.inside (macro, "Macro Input (MIDI)");
        auto& out = g.inside (macro, "Macro Output (MIDI)");
        auto& audioIn = g.inside (macro, "Macro Input (Audio)");
        auto& audioOut = g.inside (macro, "Macro Output (Audio)");
        auto& valueIn = g.inside (macro, "Macro Input (Value)");
        auto& valueOut = g.inside (macro, "Macro Output (Value)");
        auto& transposer = g.inside (macro, "MIDI Transposer Up");
        // Must come after the last port is put inside and before the wiring, which addresses the
        // pins by their channel on the macro.
        MacroPins::update (g.graph, g.idOf (macro));

        // 4096 is the macro's first MIDI pin, 0 its first audio pin and 8192 its first value pin.
        // The last argument is true for the macro's input side and false for its output side.
        ASSERT_TRUE (g.wireMacroPin (source, GraphHarness::midi (0), macro, 4096, true));
        ASSERT_TRUE (g.wireMacroPin (source, 0, macro, 0, true));
        ASSERT_TRUE (g.wireMacroPin (source, GraphHarness::value (0), macro, 8192, true));
        g.wire (in, GraphHarness::midi (0), transposer, GraphHarness::midi (0));
        g.wire (transposer, GraphHarness::midi (1), out, GraphHarness::midi (0));   // up 2 semitones
        g.wire (audioIn, 0, audioOut, 0);
        g.wire (valueIn, GraphHarness::value (0), valueOut, GraphHarness::value (0));
        ASSERT_TRUE (g.wireMacroPin (sink, GraphHarness::midi (0), macro, 4096, false));
        ASSERT_TRUE (g.wireMacroPin (sink, 0, macro, 0, false));
        ASSERT_TRUE (g.wireMacroPin (sink, GraphHarness::value (0), macro, 8192, false));
        g.settle (5);
        g.prepare();

        // Three wires enter the macro and three leave it, which makes six. The inner wires join
        // port to port or port to transposer, so they do not name the macro and are not counted.
        int shown = 0;
        for (auto& c : g.graph.getConnections())
            shown += (c.destination.visibleNodeID == g.idOf (macro) || c.source.visibleNodeID == g.idOf (macro)) ? 1 : 0;
        EXPECT_EQ (shown, 6) << "every boundary wire keeps the macro as its visible end";

        // 0 and 1999 are the first and last samples of the 2000 rendered, where an error at a
        // block's edge would show. Each value carries its own time plus 0.5, so a value paired
        // with the wrong time is noticed.
        for (juce::int64 t : { 0, 5, 1000, 1999 })
        {
            source.scheduleMidi (0, juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100), t);
            source.scheduleValue (0, 0.5 + (double) t, (double) t);
        }
        g.render (2000);

        std::vector<juce::int64> times;
        for (auto& e : sink.midi[0])
        {
            times.push_back (e.time);
            EXPECT_EQ (e.message.getNoteNumber(), 62);
            EXPECT_EQ (e.message.getChannel(), 2);
        }
        EXPECT_EQ (times, (std::vector<juce::int64> { 0, 5, 1000, 1999 }));
        EXPECT_EQ (timesOf (sink.values[0]), (std::vector<double> { 0, 5, 1000, 1999 }));
        EXPECT_EQ (valuesOf (sink.values[0]), (std::vector<double> { 0.5, 5.5, 1000.5, 1999.5 }));
        // Guards the index below: sample 1999 exists only if at least 2000 arrived.
        ASSERT_GE (sink.audio[0].size(), 2000u);
        EXPECT_FLOAT_EQ (sink.audio[0][1999], 0.25f) << "the audio ports pass their one mono channel";
    });
}

// The Macro block's pins only stand for its ports': the render leaves the block out, so a macro
// of many ports holds no buffer a pin, and what reaches a port still passes it at its sample,
// however long nothing came before.
TEST (MacroPinsInGraph, AMacroOfManyValuePortsHoldsNoBufferOfItsOwnAndPassesChangesAfterSilence)
{
    constexpr int numPorts = 200;

    forEachSetup (RunSetup::matrix(), [] (const RunSetup& setup)
    {
        MacroGraph g (setup);
        auto& source = g.add<SourceBlock> (0, 0, 1);
        auto& macro = g.make<Macro> ("Macro");
        std::vector<InternalPlugin*> ports;
        for (int i = 0; i < numPorts; ++i)
            ports.push_back (&g.inside (macro, "Macro Input (Value)"));
        // Run once, after all 200 ports are inside, so that every pin wired below exists.
        MacroPins::update (g.graph, g.idOf (macro));

        for (int i = 0; i < numPorts; ++i)
            ASSERT_TRUE (g.wireMacroPin (source, GraphHarness::value (0), macro, GraphHarness::value (i), true));

        // Sinks inside, on the first, a middle and the last port.
        std::vector<SinkBlock*> sinks;
        // These are the ports at index 0, 100 and 199.
        for (auto* port : { ports.front(), ports[numPorts / 2], ports.back() })
        {
            sinks.push_back (&g.add<SinkBlock> (0, 0, 1));
            g.wire (*port, GraphHarness::value (0), *sinks.back(), GraphHarness::value (0));
        }
        g.prepare();

        // Generic because the float and double sequences are different types. ASSERT_NE needs a
        // function returning void, and on failure it leaves only this lambda, not the test.
        const auto expectNoneOfItsOwn = [&] (const auto* sequence)
        {
            ASSERT_NE (sequence, nullptr);
            // The bound only has to lie far below 200: one buffer for each pin would pass it many
            // times over.
            EXPECT_LT (sequence->getNumValueSlots(), 8) << "a value buffer for each of the Macro block's pins";
            EXPECT_EQ (std::count (sequence->getOrder().begin(), sequence->getOrder().end(), &g.nodeOf (macro)), 0);
            // 200 ports, the source and three sinks make 204 steps. The macro itself would be the
            // 205th.
            EXPECT_EQ ((int) sequence->getOrder().size(), numPorts + 1 + (int) sinks.size());
        };
        if (setup.doublePrecision)
            expectNoneOfItsOwn (g.graph.getDoubleSequence());
        else
            expectNoneOfItsOwn (g.graph.getFloatSequence());

        const auto silence = setup.samples (2.0);
        // The first two changes are one sample apart, straight after the silence, so merging or
        // shifting them would show. The third lies 17 samples off the half mark and still inside
        // the render, which goes on to silence + samples (1.0).
        const juce::int64 times[] { silence, silence + 1, silence + setup.samples (0.5) + 17 };
        for (auto t : times)
            source.scheduleValue (0, 0.25 + (double) t, (double) t);
        g.render (silence + setup.samples (1.0));

        for (auto* sink : sinks)
        {
            EXPECT_EQ (timesOf (sink->values[0]), (std::vector<double> { (double) times[0], (double) times[1], (double) times[2] }));
            EXPECT_EQ (valuesOf (sink->values[0]), (std::vector<double> { 0.25 + (double) times[0], 0.25 + (double) times[1],
                                                                          0.25 + (double) times[2] }));
        }
    });
}

/** A source and a sink wired through one block of a type that passes its data through, on its
    one event pin (a value pin or a MIDI port). */
struct ThroughRig
{
    // The pin is chosen from the type's name: "Macro Input (Value)" contains "Value" and is wired
    // on its value pin, while "Macro Output (MIDI)" and "Send" do not and are wired on their MIDI
    // port.
    explicit ThroughRig (const char* type, const RunSetup& setup = {})
        : g (setup), isValue (juce::String (type).contains ("Value")),
          pin (isValue ? GraphHarness::value (0) : GraphHarness::midi (0)),
          source (g.add<SourceBlock> (0, 1, 1)), sink (g.add<SinkBlock> (0, 1, 1)), block (g.make (type))
    {
        g.wire (source, pin, block, pin);
        g.wire (block, pin, sink, pin);
    }

    // The order of these members matters. They are initialised as declared, so the graph must come
    // before the references to blocks made in it, and isValue before pin, which is computed from
    // it. The tests also unpack the struct by position.
    MacroGraph g;
    const bool isValue;
    const int pin;
    SourceBlock& source;
    SinkBlock& sink;
    InternalPlugin& block;
};

// The render does not ask a block that only passes its data through whether it is suspended:
// what it passes must be the same either way, for every such type of event pins.
TEST (MacroPinsInGraph, APortOrTeleportPassesTheSameWhenSuspended)
{
    for (const char* type : { "Macro Input (Value)", "Macro Output (MIDI)", "Send" })
    {
        SCOPED_TRACE (type);
        ThroughRig r (type);
        // Binds all six members in the order ThroughRig declares them, so a member added or moved
        // there must be changed here too.
        auto& [g, isValue, pin, source, sink, block] = r;
        g.prepare();

        // The three renders cover samples 0 to 1999, 2000 to 6999 and 7000 to 11999. So 10 falls
        // before the suspension, 3000 and 3001 during it and 9000 after it.
        const juce::int64 times[] { 10, 3000, 3001, 9000 };
        for (auto t : times)
        {
            // Both kinds are scheduled whatever the type, but only the kind whose pin is wired
            // reaches the sink.
            source.scheduleValue (0, (double) t, (double) t);
            source.scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), t);
        }
        g.render (2000);
        block.suspendProcessing (true);
        g.render (5000);
        block.suspendProcessing (false);
        g.render (5000);

        // MIDI times are turned into doubles so that one expectation serves both kinds.
        std::vector<double> arrived;
        if (isValue)
            arrived = timesOf (sink.values[0]);
        else
            for (auto& e : sink.midi[0])
                arrived.push_back ((double) e.time);
        EXPECT_EQ (arrived, (std::vector<double> { 10, 3000, 3001, 9000 }));
    }
}

// The render does not call a block that only passes its data through: what its pins show must
// still be what passed, on both, in either precision, and nothing when activity is not shown.
TEST (MacroPinsInGraph, APortOrTeleportShowsWhatPassesOnBothPinsWithoutBeingCalled)
{
    forEachSetup (RunSetup::only (48000.0, 256), [] (const RunSetup& setup)
    {
        for (const char* type : { "Macro Input (Value)", "Macro Output (MIDI)", "Send" })
        {
            for (const bool shown : { true, false })
            {
                SCOPED_TRACE (juce::String (type) + (shown ? ", shown" : ", not shown"));
                ThroughRig r (type, setup);
                auto& [g, isValue, pin, source, sink, block] = r;
                block.setPortsActivityEnabled (shown);
                g.prepare();
                g.render (setup.ms (100.0));   // settled: the pins carried nothing for a while

                // Counted from the samples already run, this puts the event 17 samples into the
                // next callback of 256, so the single callback rendered below contains it.
                const auto at = g.samplesRun + 17;
                source.scheduleValue (0, 0.5, (double) at);
                source.scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), at);
                g.render (setup.callback);

                EXPECT_EQ (isValue ? sink.values[0].size() : sink.midi[0].size(), 1u);
                // Read right after the callback that carried the event, so the activity has not
                // begun to fall and equals the full hold time. With activity switched off, the
                // same event leaves both pins at 0.
                for (const bool input : { true, false })
                    EXPECT_EQ (block.getPinActivity (0, input), shown ? InternalPluginFrame::activityHoldMs : 0.0) << input;

                // Nothing more is scheduled, so the hold time runs out during this render and both
                // pins return to 0.
                g.render (setup.ms (120.0));
                for (const bool input : { true, false })
                    EXPECT_EQ (block.getPinActivity (0, input), 0.0) << "faded, " << input;
            }
        }
    });
}

TEST (MacroPinsInGraph, APinTheMacroLacksGivesNoWireEnd)
{
    MacroGraph g;
    auto& macro = g.make<Macro> ("Macro");
    g.inside (macro, "Macro Input (MIDI)");
    // The macro has one MIDI input, so 4096 on the input side is its only wire end. 4097 would be
    // a second MIDI input, and 4096 with false asks for an output. Both give an empty optional,
    // since the side counts as well as the channel.
    EXPECT_TRUE (MacroPins::endFor (g.graph, g.idOf (macro), 4096, true).has_value());
    EXPECT_FALSE (MacroPins::endFor (g.graph, g.idOf (macro), 4097, true).has_value());
    EXPECT_FALSE (MacroPins::endFor (g.graph, g.idOf (macro), 4096, false).has_value());
}

} // namespace
} // namespace deduvave::test
