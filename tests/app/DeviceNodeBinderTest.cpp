#include "app/DeviceNodeBinder.h"
#include "catalogue/IOPluginFormat.h"
#include "devices/VirtualMidiBackend.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include "support/GraphHarness.h"
#include "support/GraphTestProcessors.h"

#include <functional>
#include <thread>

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
        test::deliverPendingMessages();
    }

    NodeID addDevice (const juce::String& name, const juce::String& category)
    {
        auto node = graph.addNode (io.createInstance (name, category, 48000.0, 256));
        return node->nodeID;
    }

    NodeID bindKeysToSynthBesidePads();

    /** How long a note that must come through may take: the port's own thread hands it to the
        node, and on a loaded machine that thread may wait far longer than a few blocks. */
    static constexpr int patienceMs = 10000;
    /** How long a note that must not come through is listened for. */
    static constexpr int quietMs = 250;

    /** Feeds a note into "Keys" and renders block after block until something reaches "Synth"
        or `forMs` pass; returns what reached it. */
    std::vector<juce::MidiMessage> playThrough (int forMs)
    {
        test::deliverPendingMessages();
        graph.rebuildNow();
        backend->sendToInput ("Keys", juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90));

        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi;
        std::vector<juce::MidiMessage> received;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) forMs;

        while (received.empty() && juce::Time::getMillisecondCounter() < end)
        {
            midi.clear();
            deduvave::test::GraphHarness::render (graph, audio, midi);
            received = backend->waitForOutput ("Synth", 1, 5);
        }

        return received;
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

    const auto received = f.playThrough (BinderFixture::patienceMs);
    ASSERT_EQ (received.size(), 1u);
    EXPECT_TRUE (received[0].isNoteOn());
    EXPECT_EQ (received[0].getNoteNumber(), 64);

    // A node that left the graph hears nothing more.
    f.graph.removeNode (keys);
    EXPECT_TRUE (f.playThrough (BinderFixture::quietMs).empty());
}

TEST (DeviceNodeBinder, AggregatedNodesUseEveryEnabledPort)
{
    BinderFixture f;
    f.binder = std::make_unique<DeviceNodeBinder> (f.graph, f.devices);
    const auto in = f.addDevice ("MIDI Input (aggregated)", "MIDI Input");
    const auto out = f.addDevice ("MIDI Output (aggregated)", "MIDI Output");
    f.graph.addConnection (GraphConnection ({ in, 4096 }, { out, 4096 }));

    const auto received = f.playThrough (BinderFixture::patienceMs);   // bound by the graph's change message
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0].getNoteNumber(), 64);
}

namespace
{
/** "Keys" wired to "Synth", bound, with a second input "Pads" enabled; the keys' node. */
NodeID BinderFixture::bindKeysToSynthBesidePads()
{
    backend->createInput ("Pads");
    devices.setMidiInputEnabled ("Pads", true);
    const auto keys = addDevice ("Keys", "MIDI Input");
    const auto synth = addDevice ("Synth", "MIDI Output");
    graph.addConnection (GraphConnection ({ keys, 4096 }, { synth, 4096 }));
    binder = std::make_unique<DeviceNodeBinder> (graph, devices);
    test::deliverPendingMessages();
    return keys;
}

/** The port activity a step caused. */
struct BinderActivityDelta
{
    explicit BinderActivityDelta (DeviceManager& d) : devices (d), before (d.getMidiPortActivity()) {}

    int added() const    { return devices.getMidiPortActivity().callbacksAdded - before.callbacksAdded; }
    int removed() const  { return devices.getMidiPortActivity().callbacksRemoved - before.callbacksRemoved; }
    int portsOpenedOrClosed() const
    {
        const auto now = devices.getMidiPortActivity();
        return now.inputsOpened - before.inputsOpened + now.inputsClosed - before.inputsClosed
             + now.outputsOpened - before.outputsOpened + now.outputsClosed - before.outputsClosed;
    }

    DeviceManager& devices;
    const EnabledMidiPorts::Activity before;
};
}

// A rebind that unregistered every input and registered it again would lose what arrives in
// between: each graph change registers only what it changes, and never opens or closes a port.
TEST (DeviceNodeBinder, AGraphChangeRegistersOnlyTheDifferences)
{
    BinderFixture f;
    const auto keys = f.bindKeysToSynthBesidePads();

    NodeID pass, pads, all;
    struct Step { const char* what; std::function<void()> change; int added, removed; };
    const std::vector<Step> steps {
        { "a block added",            [&] { pass = f.graph.addNode (std::make_unique<test::PassBlock>())->nodeID; }, 0, 0 },
        { "a wire to it",             [&] { f.graph.addConnection (GraphConnection ({ keys, 4096 }, { pass, 4096 })); }, 0, 0 },
        { "the wire removed",         [&] { f.graph.removeConnection (GraphConnection ({ keys, 4096 }, { pass, 4096 })); }, 0, 0 },
        { "the block removed",        [&] { f.graph.removeNode (pass); }, 0, 0 },
        { "a second input node",      [&] { pads = f.addDevice ("Pads", "MIDI Input"); }, 1, 0 },
        { "an aggregated input node", [&] { all = f.addDevice ("MIDI Input (aggregated)", "MIDI Input"); }, 1, 0 },
        { "an output node",           [&] { f.addDevice ("MIDI Output (aggregated)", "MIDI Output"); }, 0, 0 },
        { "the second input removed", [&] { f.graph.removeNode (pads); }, 0, 1 },
        { "the aggregated removed",   [&] { f.graph.removeNode (all); }, 0, 1 },
    };

    for (auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const BinderActivityDelta delta (f.devices);
        step.change();
        test::deliverPendingMessages();
        EXPECT_EQ (delta.added(), step.added);
        EXPECT_EQ (delta.removed(), step.removed);
        EXPECT_EQ (delta.portsOpenedOrClosed(), 0);
    }

    const auto received = f.playThrough (BinderFixture::patienceMs);
    ASSERT_EQ (received.size(), 1u) << "the first input node lost its port";
}

// Notes played into a port while the graph changes around its node (blocks, wires and a second
// input node coming and going) all come out.
TEST (DeviceNodeBinder, NotesPlayedDuringGraphChangesAllArrive)
{
    BinderFixture f;
    f.bindKeysToSynthBesidePads();
    f.graph.rebuildNow();

    constexpr int notes = 150;
    std::thread keyboard ([&f]
    {
        for (int i = 0; i < notes; ++i)
        {
            f.backend->sendToInput ("Keys", juce::MidiMessage::noteOn (1, 20 + i % 100, (juce::uint8) 90));
            juce::Thread::sleep (2);
        }
    });

    std::vector<juce::MidiMessage> received;
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    NodeID pass, pads;
    int changes = 0;
    const auto end = juce::Time::getMillisecondCounter() + 5000;

    while ((int) received.size() < notes && juce::Time::getMillisecondCounter() < end)
    {
        switch (changes++ % 4)
        {
            case 0: pass = f.graph.addNode (std::make_unique<test::PassBlock>())->nodeID; break;
            case 1: pads = f.addDevice ("Pads", "MIDI Input"); break;
            case 2: f.graph.removeNode (pass); break;
            default: f.graph.removeNode (pads); break;
        }

        test::pumpMessages (2);   // the binder follows, the graph rebuilds
        midi.clear();
        test::GraphHarness::render (f.graph, audio, midi);
        for (auto& m : f.backend->readOutput ("Synth"))
            received.push_back (m);
    }

    keyboard.join();
    EXPECT_GT (changes, 20);
    ASSERT_EQ ((int) received.size(), notes);
    for (int i = 0; i < notes; ++i)
        EXPECT_EQ (received[(size_t) i].getNoteNumber(), 20 + i % 100) << "note " << i;
}

// A device node whose port is ticked only later (a project opened before the port was
// enabled) hears the port from then on, and nothing once it is unticked again.
TEST (DeviceNodeBinder, AnInputNodeHearsItsPortOnceItIsEnabled)
{
    BinderFixture f;
    f.devices.setMidiInputEnabled ("Keys", false);
    const auto keys = f.addDevice ("Keys", "MIDI Input");
    const auto synth = f.addDevice ("Synth", "MIDI Output");
    f.graph.addConnection (GraphConnection ({ keys, 4096 }, { synth, 4096 }));
    f.binder = std::make_unique<DeviceNodeBinder> (f.graph, f.devices);
    EXPECT_TRUE (f.playThrough (BinderFixture::quietMs).empty());

    // The binder hears of the tick by a change message: the node is bound once that is delivered.
    const BinderActivityDelta ticked (f.devices);
    f.devices.setMidiInputEnabled ("Keys", true);
    ASSERT_TRUE (test::pumpUntil ([&ticked] { return ticked.added() == 1; })) << "the node was never bound to the port";

    const auto received = f.playThrough (BinderFixture::patienceMs);
    ASSERT_EQ (received.size(), 1u) << "the node never heard the port ticked after it";
    EXPECT_EQ (received[0].getNoteNumber(), 64);

    const BinderActivityDelta unticked (f.devices);
    f.devices.setMidiInputEnabled ("Keys", false);
    ASSERT_TRUE (test::pumpUntil ([&unticked] { return unticked.removed() == 1; })) << "the node kept its port";
    EXPECT_TRUE (f.playThrough (BinderFixture::quietMs).empty());
}
