#include "app/DeviceNodeBinder.h"

#include <algorithm>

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
    // Only the differences change: a pair that stays registered is never removed and added
    // again, so no message arriving meanwhile on a MIDI input thread is lost.
    std::vector<std::pair<juce::String, GraphNode::Ptr>> wanted;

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
                // The manager takes a callback only for an enabled port: a node whose port is
                // absent or off is bound when the port is ticked.
                if (devices.isMidiInputEnabled (io->getDeviceName()))
                    wanted.emplace_back (io->getDeviceName(), node);
                break;

            case AudioGraphIOProcessor::midiAggregatedInputNode:
                wanted.emplace_back (juce::String(), node);
                break;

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

    auto samePair = [] (const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; };
    auto contains = [&samePair] (const auto& pairs, const auto& pair)
    {
        return std::any_of (pairs.begin(), pairs.end(), [&] (const auto& p) { return samePair (p, pair); });
    };

    // Removal waits for a callback in progress; only then may the node go.
    for (auto it = boundInputs.begin(); it != boundInputs.end();)
    {
        if (contains (wanted, *it))
        {
            ++it;
            continue;
        }

        devices.removeMidiInputCallback (it->first, it->second->getIOProcessor());
        it = boundInputs.erase (it);
    }

    for (auto& pair : wanted)
    {
        if (contains (boundInputs, pair))
            continue;

        devices.addMidiInputCallback (pair.first, pair.second->getIOProcessor());
        boundInputs.push_back (pair);
    }
}

} // namespace deduvave
