#include "engine/graph/MacroPins.h"

#include "engine/block/GraphRole.h"
#include "engine/block/InternalPlugin.h"
#include "engine/graph/MacroPinTarget.h"
#include "engine/properties/NodeProperties.h"
#include "engine/threads/ThreadChecks.h"

#include <algorithm>

namespace deduvave
{

namespace
{
    MacroPinTarget* macroOf (AudioProcessorGraph& graph, NodeID id)
    {
        auto* node = graph.getNodeForId (id);
        return node != nullptr ? dynamic_cast<MacroPinTarget*> (node->getProcessor()) : nullptr;
    }

    std::vector<MacroPins::Pin> pinsOf (AudioProcessorGraph& graph, NodeID macro, MacroPinTarget::PinCounts& counts)
    {
        // The macro's ports in the order of their node IDs. A block keeps its ID for life
        // (through a save and reopen, an undo and a redo), and a new one gets a higher one;
        // the graph's own list is no order to keep: a block an undo brings back joins its end,
        // and the pins after it would move, each wire to them then showing on another pin.
        std::vector<GraphNode*> ports;
        for (auto* node : graph.getNodes())
            if (isMacroPort (graphRoleOf (node))
                && (juce::int64) node->getProperties()[NodeProperties::parentMacro] == (juce::int64) macro.uid)
                ports.push_back (node);

        std::sort (ports.begin(), ports.end(), [] (const GraphNode* a, const GraphNode* b) { return a->nodeID.uid < b->nodeID.uid; });

        std::vector<MacroPins::Pin> pins;
        int index[2] = { 1, 1 };   // outputs, inputs

        for (auto& walk : MacroPins::portOrder)
            for (auto* node : ports)
            {
                auto* port = node->getInternalPlugin();
                if (graphRoleOf (node) != walk.role || MacroPins::portKindOf (*port) != walk.kind)
                    continue;

                const bool isInput = walk.role == GraphRole::macroInput;
                auto& count = walk.kind == audioSignal ? (isInput ? counts.audioIns : counts.audioOuts)
                            : walk.kind == midiSignal  ? (isInput ? counts.midiIns : counts.midiOuts)
                                                       : (isInput ? counts.valueIns : counts.valueOuts);

                const auto shown = node->getProperties()[NodeProperties::displayName].toString();
                pins.push_back ({ GraphNodeAndChannel (node->nodeID, (int) walk.kind, macro, (int) walk.kind + count++),
                                  isInput, index[isInput ? 1 : 0]++,
                                  shown.isNotEmpty() ? shown : port->getName() });
            }

        return pins;
    }
}

std::vector<MacroPins::Pin> MacroPins::update (AudioProcessorGraph& graph, NodeID macro)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    auto* block = macroOf (graph, macro);
    if (block == nullptr)
        return {};

    MacroPinTarget::PinCounts counts;
    auto pins = pinsOf (graph, macro, counts);

    if (! (counts == block->getPinCounts()))
    {
        // The render sequence hands blocks their pins' buffers: the macro waits for a sequence
        // built for its new counts, while the rest of the graph plays on.
        if (auto* node = graph.getNodeForId (macro))
            node->holdForPinChange();

        block->setPinCounts (counts);
        graph.removeIllegalConnections();
        if (graph.isPreparedToRender())
            graph.rebuildNowOrLater();
        graph.sendChangeMessage();
    }

    return pins;
}

std::optional<GraphNodeAndChannel> MacroPins::endFor (AudioProcessorGraph& graph, NodeID macro,
                                                      int visibleChannel, bool isInput)
{
    MacroPinTarget::PinCounts counts;
    for (auto& pin : pinsOf (graph, macro, counts))
        if (pin.isInput == isInput && pin.end.visibleChannelIndex == visibleChannel)
            return pin.end;

    return std::nullopt;
}

SignalType MacroPins::portKindOf (const InternalPlugin& port)
{
    return port.getNumMidiOuts() > 0 ? midiSignal : port.getNumAudioOuts() > 0 ? audioSignal : valueSignal;
}

} // namespace deduvave
