#pragma once

#include <unordered_map>

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/graph/AudioProcessorGraph.h"

namespace deduvave
{

class PinComponent;
class ProcessingBlockComponent;
class StructurePanel;

/** The pins of one block on the canvas: how many of each kind it shows, the pin components
    (children of the block), where they sit, and where a wire ends on each. A Macro block's
    pins are those of the port blocks inside it; a block that changes its pins while it lives
    (a pin-change action) is followed here. Owned by its ProcessingBlockComponent. Message thread. */
class BlockPins
{
public:
    BlockPins (ProcessingBlockComponent& block, StructurePanel& canvas, NodeID nodeId);
    ~BlockPins();

    const juce::OwnedArray<PinComponent>& getPins() const noexcept  { return pins; }
    int getNumIns() const noexcept      { return numAudioIns + numMidiIns + numValueIns; }
    int getNumOuts() const noexcept     { return numAudioOuts + numMidiOuts + numValueOuts; }
    int getNumAudioIns() const noexcept { return numAudioIns; }
    int getNumAudioOuts() const noexcept { return numAudioOuts; }

    /** Re-reads the processor's pin counts and rebuilds the pins when they changed. */
    void update();
    /** Places every pin inside the block. */
    void place();
    /** Rebuilds a Macro block's pins from the port blocks inside it, and gives the Macro their
        counts. False, and nothing done, for a block that is no Macro. */
    bool takeMacroPorts();
    /** The canvas point where a wire ends at the pin with that channel on that side;
        (-10000, -10000) when no such pin exists. */
    juce::Point<float> endPoint (int channelIndex, bool isInput) const;
    /** A pin-change message of the block ("refreshPorts", "postRefreshPorts"): the graph
        changes the pins, the canvas follows. */
    void followPinChange (const juce::String& message);

private:
    void clear();
    void build();
    void add (AudioProcessorGraph::NodeAndChannel end, bool isInput, int index, bool universal);

    ProcessingBlockComponent& block;
    StructurePanel& canvas;
    const NodeID nodeId;
    juce::OwnedArray<PinComponent> pins;
    /** The pins by side and key, for the wire ends: a Macro block may have thousands of pins,
        each with a wire. Built when first asked after the pins changed. */
    mutable std::unordered_map<int, const PinComponent*> pinsByKey[2];   // [isInput]
    mutable bool pinsIndexed = false;
    int numMidiIns = 0, numMidiOuts = 0, numAudioIns = 0, numAudioOuts = 0, numValueIns = 0, numValueOuts = 0;

    JUCE_DECLARE_NON_COPYABLE (BlockPins)
};

} // namespace deduvave
