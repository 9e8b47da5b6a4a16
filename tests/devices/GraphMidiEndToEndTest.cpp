#include "FakeAudioDevices.h"
#include "engine/graph/AudioProcessorGraph.h"
#include "engine/graph/FullAudioProcessorPlayer.h"

namespace deduvave::test
{
namespace
{

using IO = AudioGraphIOProcessor;

TEST (MidiEndToEnd, VirtualInputThroughTheGraphAndPlayerToAVirtualOutput)
{
    SilentOnlyDeviceManager dm;
    dm.midiPorts->createInput ("Keys");
    dm.midiPorts->createOutput ("Synth");
    dm.midiPorts->createOutput ("Drums");

    dm.setNumChannelsNeeded (0, 2);
    ASSERT_EQ (dm.initialiseDefault(), "");
    dm.setMidiInputEnabled ("Keys", true);
    dm.setMidiOutputEnabled ("Synth", true);
    dm.setMidiOutputEnabled ("Drums", true);

    // The graph: "Keys (in)" -> "Synth (out)", and the aggregated output that reaches every port.
    AudioProcessorGraph graph;
    auto inNode = graph.addNode (std::make_unique<IO> (IO::midiInputNode, "Keys"));
    auto outNode = graph.addNode (std::make_unique<IO> (IO::midiOutputNode, "Synth"));
    auto allNode = graph.addNode (std::make_unique<IO> (IO::midiAggregatedOutputNode));
    ASSERT_NE (inNode, nullptr);
    ASSERT_NE (outNode, nullptr);
    ASSERT_NE (allNode, nullptr);
    ASSERT_TRUE (graph.addConnection ({ { inNode->nodeID, midiSignal }, { outNode->nodeID, midiSignal } }));
    ASSERT_TRUE (graph.addConnection ({ { inNode->nodeID, midiSignal }, { allNode->nodeID, midiSignal } }));

    // What the workspace does on the manager's change messages: bind the device nodes.
    auto& input = *dynamic_cast<IO*> (inNode->getProcessor());
    auto& output = *dynamic_cast<IO*> (outNode->getProcessor());
    auto& aggregated = *dynamic_cast<IO*> (allNode->getProcessor());
    dm.addMidiInputCallback ("Keys", &input);
    output.setMidiOutput (dm.getMidiOutputSink ("Synth"));
    juce::ReferenceCountedArray<MidiOutputSink> every;
    for (auto& sink : dm.getEnabledMidiOutputSinks())
        every.add (sink.get());
    aggregated.setMidiOutputs (every);

    FullAudioProcessorPlayer player;
    player.setProcessor (&graph);
    dm.addAudioCallback (&player);
    ASSERT_TRUE (pumpUntil ([&] { return graph.isPreparedToRender() && graph.getPendingChangeCount() == 0; }, 10000));
    pumpMessages (50);   // a few blocks through the player first: nothing shows when one has run

    const juce::uint8 activeSensing = 0xfe;
    dm.midiPorts->sendToInput ("Keys", juce::MidiMessage::noteOn (5, 64, (juce::uint8) 110));
    dm.midiPorts->sendToInput ("Keys", juce::MidiMessage (&activeSensing, 1));
    dm.midiPorts->sendToInput ("Keys", juce::MidiMessage::noteOff (5, 64));

    const auto synth = dm.midiPorts->waitForOutput ("Synth", 4, 10000);   // its own node and the aggregated one
    const auto drums = dm.midiPorts->waitForOutput ("Drums", 2, 10000);

    // Disabling a port while the graph runs: the node still holds it until re-bound, and sends nothing.
    dm.setMidiOutputEnabled ("Synth", false);
    dm.midiPorts->sendToInput ("Keys", juce::MidiMessage::noteOn (5, 65, (juce::uint8) 1));
    dm.midiPorts->waitForOutput ("Drums", 1, 10000);
    pumpMessages (30);   // time for a send to the disabled port, which must not come
    EXPECT_TRUE (dm.midiPorts->readOutput ("Synth").empty());

    dm.removeAudioCallback (&player);
    dm.removeMidiInputCallback ("Keys", nullptr);
    player.setProcessor (nullptr);

    ASSERT_EQ (synth.size(), 4u);
    ASSERT_EQ (drums.size(), 2u);
    EXPECT_TRUE (drums[0].isNoteOn());
    EXPECT_EQ (drums[0].getChannel(), 5);
    EXPECT_EQ (drums[0].getNoteNumber(), 64);
    EXPECT_TRUE (drums[1].isNoteOff());

    int noteOns = 0, noteOffs = 0;
    for (auto& m : synth)
    {
        noteOns += m.isNoteOn() ? 1 : 0;
        noteOffs += m.isNoteOff() ? 1 : 0;
    }
    EXPECT_EQ (noteOns, 2);
    EXPECT_EQ (noteOffs, 2);
}

} // namespace
} // namespace deduvave::test
