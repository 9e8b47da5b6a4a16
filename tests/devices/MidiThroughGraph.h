#pragma once

#include "DeviceDialogTestHelpers.h"
#include "app/DeviceNodeBinder.h"
#include "devices/JackAudioDeviceType.h"
#include "engine/graph/AudioProcessorGraph.h"
#include "engine/graph/FullAudioProcessorPlayer.h"

namespace deduvave::test
{

/** The silent device, and JACK on the given server when there is one, with virtual MIDI ports. */
class JackAndSilentDevices : public DeviceManager
{
public:
    explicit JackAndSilentDevices (juce::String jackServer = {},
                                   std::shared_ptr<VirtualMidiBackend> ports = std::make_shared<VirtualMidiBackend>())
        : DeviceManager ({ ports }), midi (std::move (ports)), server (std::move (jackServer))
    {
        setNumChannelsNeeded (2, 2);
    }

    const std::shared_ptr<VirtualMidiBackend> midi;

protected:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        if (server.isNotEmpty())
            types.add (new JackAudioDeviceType (server));

        types.add (new NullAudioDeviceType());
    }

private:
    const juce::String server;
};

/** "Keys (in)" wired to "Synth (out)" in a graph the device plays, bound to the ports as the
    application binds them. */
struct MidiThroughGraph
{
    explicit MidiThroughGraph (DeviceManager& d) : devices (d)
    {
        auto in = graph.addNode (std::make_unique<AudioGraphIOProcessor> (AudioGraphIOProcessor::midiInputNode, "Keys"));
        auto out = graph.addNode (std::make_unique<AudioGraphIOProcessor> (AudioGraphIOProcessor::midiOutputNode, "Synth"));
        EXPECT_TRUE (graph.addConnection ({ { in->nodeID, midiSignal }, { out->nodeID, midiSignal } }));
        binder = std::make_unique<DeviceNodeBinder> (graph, devices);
        player.setProcessor (&graph);
        devices.addAudioCallback (&player);
        EXPECT_TRUE (pumpUntil ([&] { return graph.isPreparedToRender() && graph.getPendingChangeCount() == 0; }, 10000));
    }

    ~MidiThroughGraph()
    {
        devices.removeAudioCallback (&player);
        binder.reset();
        player.setProcessor (nullptr);
    }

    DeviceManager& devices;
    AudioProcessorGraph graph;
    FullAudioProcessorPlayer player;
    std::unique_ptr<DeviceNodeBinder> binder;
};

/** Opens the first device of that type, as the user chooses it. Returns "" or the error. */
inline juce::String chooseType (DeviceManager& devices, const juce::String& typeName)
{
    devices.scanDevicesIfNeeded();

    if (devices.getCurrentAudioDeviceType() != typeName)
        return devices.setCurrentAudioDeviceType (typeName, true);

    // The type is current already (the first one is, before anything opened): its device is chosen.
    auto* type = devices.getCurrentDeviceTypeObject();
    DeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = type->getDeviceNames (false)[0];
    setup.inputDeviceName = type->getDeviceNames (true)[0];
    return devices.setAudioDeviceSetup (setup, true);
}

/** Plays notes into "Keys" and says how many reached "Synth". */
inline size_t notesThrough (JackAndSilentDevices& devices, int numNotes)
{
    devices.midi->readOutput ("Synth");   // what came before

    for (int i = 0; i < numNotes; ++i)
        devices.midi->sendToInput ("Keys", juce::MidiMessage::noteOn (1, 60 + i, (juce::uint8) 100));

    return devices.midi->waitForOutput ("Synth", numNotes, 5000).size();
}

/** The devices panel as the "Settings" side panel has it (channels in stereo pairs, none at
    the least), on the desktop. */
inline std::unique_ptr<DeviceSelectorComponent> showPanel (DeviceManager& devices)
{
    auto panel = std::make_unique<DeviceSelectorComponent> (devices, 0, 2, 0, 2, true, true, true, true);
    panel->setSize (360, 640);
    panel->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    panel->setVisible (true);
    deliverPendingMessages();
    return panel;
}

} // namespace deduvave::test
