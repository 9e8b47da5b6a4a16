#include "app/DeviceNodeBinder.h"
#include "catalogue/IOPluginFormat.h"
#include "devices/VirtualMidiBackend.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include "support/GraphHarness.h"

using namespace deduvave;

namespace
{
struct BinderFixture
{
    BinderFixture()
    {
        backend->createInput ("Keys");
        backend->createOutput ("Synth");
        devices.setMidiInputEnabled ("Keys", true);
        devices.setMidiOutputEnabled ("Synth", true);

        graph.setPlayConfigDetails (0, 2, 48000.0, 256);
        graph.prepareToPlay (48000.0, 256);
    }

    ~BinderFixture()
    {
        binder.reset();
        graph.releaseResources();
        graph.clear();
        test::pumpMessages (10);
    }

    GraphNodeID addDevice (const juce::String& name, const juce::String& category)
    {
        auto node = graph.addNode (io.createInstance (name, category, 48000.0, 256));
        return node->nodeID;
    }

    /** Feeds a note into "Keys", renders a few blocks, returns what reached "Synth". */
    std::vector<juce::MidiMessage> playThrough()
    {
        test::pumpMessages (20);
        graph.rebuildNow();
        backend->sendToInput ("Keys", juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90));
        juce::Thread::sleep (20);

        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi;
        for (int i = 0; i < 4; ++i)
        {
            deduvave::test::GraphHarness::render (graph, audio, midi);
            juce::Thread::sleep (5);
        }

        return backend->waitForOutput ("Synth", 1, 200);
    }

    std::shared_ptr<VirtualMidiBackend> backend = std::make_shared<VirtualMidiBackend>();
    DeviceManager devices { { backend } };
    AudioProcessorGraph graph;
    IOPluginFormat io { nullptr };
    std::unique_ptr<DeviceNodeBinder> binder;
};
}

TEST (DeviceNodeBinder, DeviceNodesReceiveFromAndSendToTheirPorts)
{
    BinderFixture f;
    const auto keys = f.addDevice ("Keys", "MIDI Input");
    const auto synth = f.addDevice ("Synth", "MIDI Output");
    f.graph.addConnection (GraphConnection ({ keys, 4096 }, { synth, 4096 }));
    f.binder = std::make_unique<DeviceNodeBinder> (f.graph, f.devices);

    const auto received = f.playThrough();
    ASSERT_EQ (received.size(), 1u);
    EXPECT_TRUE (received[0].isNoteOn());
    EXPECT_EQ (received[0].getNoteNumber(), 64);

    // A node that left the graph hears nothing more.
    f.graph.removeNode (keys);
    EXPECT_TRUE (f.playThrough().empty());
}

TEST (DeviceNodeBinder, AggregatedNodesUseEveryEnabledPort)
{
    BinderFixture f;
    f.binder = std::make_unique<DeviceNodeBinder> (f.graph, f.devices);
    const auto in = f.addDevice ("MIDI Input (aggregated)", "MIDI Input");
    const auto out = f.addDevice ("MIDI Output (aggregated)", "MIDI Output");
    f.graph.addConnection (GraphConnection ({ in, 4096 }, { out, 4096 }));

    const auto received = f.playThrough();   // bound by the graph's change message
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0].getNoteNumber(), 64);
}
