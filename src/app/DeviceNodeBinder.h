#pragma once

#include "devices/DeviceManager.h"
#include "engine/graph/AudioProcessorGraph.h"

namespace deduvave
{

/** Connects the graph's MIDI device nodes to the device manager's ports: an input node
    receives from its enabled input (the aggregated one from every enabled input; a port
    enabled later binds then), an output node sends to its enabled output (the aggregated one
    to every enabled output). Rebinds whenever the graph or the device setup announces a
    change, changing only the differences: a pair that stays is never unregistered, so no
    message arriving meanwhile is lost.

    A bound input node is held by a counted reference until its callback has been removed,
    so a MIDI input thread never reaches a processor whose node has left the graph.
    Message thread. */
class DeviceNodeBinder : private juce::ChangeListener
{
public:
    DeviceNodeBinder (AudioProcessorGraph& graph, DeviceManager& deviceManager);
    ~DeviceNodeBinder() override;

    /** Binds the device nodes the graph has now; called by the change messages. */
    void rebind();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { rebind(); }
    void unbindInputs();

    AudioProcessorGraph& graph;
    DeviceManager& devices;
    std::vector<std::pair<juce::String, GraphNode::Ptr>> boundInputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceNodeBinder)
};

} // namespace deduvave
