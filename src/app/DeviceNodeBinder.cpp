#include "app/DeviceNodeBinder.h"

namespace deduvave
{

DeviceNodeBinder::DeviceNodeBinder (AudioProcessorGraph& g, DeviceManager& d)
    : graph (g), devices (d)
{
    graph.addChangeListener (this);
    devices.addChangeListener (this);
    rebind();
}

DeviceNodeBinder::~DeviceNodeBinder()
{
    devices.removeChangeListener (this);
    graph.removeChangeListener (this);
    unbindInputs();
}

void DeviceNodeBinder::unbindInputs()
{
    // Removal waits for a callback in progress; only then may the node go.
    for (auto& [name, node] : boundInputs)
        devices.removeMidiInputCallback (name, node->getIOProcessor());

    boundInputs.clear();
}

void DeviceNodeBinder::rebind()
{
    unbindInputs();

    juce::ReferenceCountedArray<MidiOutputSink> allOutputs;
    for (auto& sink : devices.getEnabledMidiOutputSinks())
        allOutputs.add (sink.get());

    for (auto* node : graph.getNodes())
    {
        auto* io = node->getIOProcessor();

        if (io == nullptr)
            continue;

        switch (io->getType())
        {
            case AudioGraphIOProcessor::midiInputNode:
            case AudioGraphIOProcessor::midiAggregatedInputNode:
            {
                const auto name = io->getType() == AudioGraphIOProcessor::midiInputNode ? io->getDeviceName() : juce::String();
                devices.addMidiInputCallback (name, io);
                boundInputs.emplace_back (name, node);
                break;
            }

            case AudioGraphIOProcessor::midiOutputNode:
                io->setMidiOutput (devices.getMidiOutputSink (io->getDeviceName()));
                break;

            case AudioGraphIOProcessor::midiAggregatedOutputNode:
                io->setMidiOutputs (allOutputs);
                break;

            default:
                break;
        }
    }
}

} // namespace deduvave
