#include "engine/MacroPins.h"

#include "engine/MacroPinTarget.h"
#include "engine/ThreadChecks.h"
#include "engine/NodeProperties.h"

#include <algorithm>

namespace deduvave
{

namespace
{
    struct PortType
    {
        const char* name;
        SignalType kind;
        bool isInput;
    };

    // The order in which the ports make their pins.
    constexpr PortType portTypes[] {
        { MacroPinTarget::portTypeName (audioSignal, true), audioSignal, true },
        { MacroPinTarget::portTypeName (midiSignal, true), midiSignal, true },
        { MacroPinTarget::portTypeName (valueSignal, true), valueSignal, true },
        { MacroPinTarget::portTypeName (audioSignal, false), audioSignal, false },
        { MacroPinTarget::portTypeName (midiSignal, false), midiSignal, false },
        { MacroPinTarget::portTypeName (valueSignal, false), valueSignal, false },
    };

    MacroPinTarget* macroOf (AudioProcessorGraph& graph, NodeID id)
    {
        auto* node = graph.getNodeForId (id);
        return node != nullptr ? dynamic_cast<MacroPinTarget*> (node->getProcessor()) : nullptr;
    }

    std::vector<MacroPins::Pin> pinsOf (AudioProcessorGraph& graph, NodeID macro, MacroPinTarget::PinCounts& counts)
    {
        // The macro's blocks in the order of their node IDs. A block keeps its ID for life
        // (through a save and reopen, an undo and a redo), and a new one gets a higher one;
        // the graph's own list is no order to keep: a block an undo brings back joins its end,
        // and the pins after it would move, each wire to them then showing on another pin.
        std::vector<GraphNode*> members;
        for (auto* node : graph.getNodes())
            if (node->getProcessor() != nullptr
                && (juce::int64) node->getProperties()[NodeProperties::parentMacro] == (juce::int64) macro.uid)
                members.push_back (node);

        std::sort (members.begin(), members.end(), [] (const GraphNode* a, const GraphNode* b) { return a->nodeID.uid < b->nodeID.uid; });

        std::vector<MacroPins::Pin> pins;
        int index[2] = { 1, 1 };   // outputs, inputs

        for (auto& type : portTypes)
            for (auto* node : members)
            {
                auto* processor = node->getProcessor();
                if (processor->getName() != type.name)
                    continue;

                auto properties = node->getProperties();

                auto& count = type.kind == audioSignal ? (type.isInput ? counts.audioIns : counts.audioOuts)
                            : type.kind == midiSignal  ? (type.isInput ? counts.midiIns : counts.midiOuts)
                                                       : (type.isInput ? counts.valueIns : counts.valueOuts);

                const auto shown = properties[NodeProperties::displayName].toString();
                pins.push_back ({ GraphNodeAndChannel (node->nodeID, (int) type.kind, macro, (int) type.kind + count++),
                                  type.isInput, index[type.isInput ? 1 : 0]++,
                                  shown.isNotEmpty() ? shown : processor->getName() });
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
            graph.rebuildNow();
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

} // namespace deduvave
