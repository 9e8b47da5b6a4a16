/*
 * Carries a block through a change of its pins in two messages: "refreshPorts" counts the change
 * and lets the block alter its pins, then "postRefreshPorts" repairs the graph around it and ends
 * the count. The counts sit in one static map keyed by graph, so removing a node or deleting a
 * graph has to be reported here, or its entries would stay behind.
 */
#include "engine/PinKindChange.h"

#include "engine/InternalPlugin.h"
#include "engine/TeleportLinks.h"
#include "engine/ThreadChecks.h"

#include <map>

namespace deduvave
{

namespace
{
    struct Suspensions
    {
        // Equals the sum of the counts in byNode, so the number for a graph is read without a
        // walk.
        int total = 0;
        std::map<juce::uint32, int> byNode;
    };

    std::map<const AudioProcessorGraph*, Suspensions>& suspensionsByGraph()
    {
        static std::map<const AudioProcessorGraph*, Suspensions> map;
        return map;
    }
}

int PinKindChange::getNumChangesUnderWay (const AudioProcessorGraph& graph)
{
    // Looked up with find, as operator[] would add an entry for a graph that has no change under
    // way.
    const auto& all = suspensionsByGraph();
    const auto found = all.find (&graph);
    return found != all.end() ? found->second.total : 0;
}

namespace
{
    /** Ends one (or every) change the node holds. */
    void endChanges (AudioProcessorGraph& graph, AudioProcessorGraph::NodeID nodeId, bool everyOne)
    {
        auto& all = suspensionsByGraph();
        const auto found = all.find (&graph);
        if (found == all.end())
            return;

        auto& state = found->second;
        const auto joined = state.byNode.find (nodeId.uid);
        // A "postRefreshPorts" with no matching "refreshPorts" finds no count here and leaves the
        // total alone.
        if (joined != state.byNode.end() && joined->second > 0)
        {
            // A node that got "refreshPorts" twice holds 2: one "postRefreshPorts" leaves 1, and
            // removing the node then takes that last one.
            const auto ended = everyOne ? joined->second : 1;
            if ((joined->second -= ended) == 0)
                state.byNode.erase (joined);
            state.total -= ended;
        }
        if (state.total <= 0)
            all.erase (found);
    }
}

void PinKindChange::nodeRemoved (AudioProcessorGraph& graph, AudioProcessorGraph::NodeID nodeId)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    endChanges (graph, nodeId, true);
}

void PinKindChange::graphDeleted (const AudioProcessorGraph& graph)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    suspensionsByGraph().erase (&graph);
}

bool PinKindChange::handleMessage (AudioProcessorGraph& graph, AudioProcessorGraph::NodeID nodeId, const juce::String& message)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    auto* node = graph.getNodeForId (nodeId);
    auto* block = node != nullptr ? node->getInternalPlugin() : nullptr;
    if (block == nullptr || ! block->getCustomActions().portsHook)
    {
        // The block went away in the middle of its change: the change ends with it.
        if (message == "postRefreshPorts")
            endChanges (graph, nodeId, true);
        return false;
    }

    auto& actions = block->getCustomActions();

    if (message == "refreshPorts")
    {
        // Only the block stops: the running sequence skips it until one built for its new pins
        // is swapped in; the rest of the graph plays on.
        auto& state = suspensionsByGraph()[&graph];
        ++state.total;
        ++state.byNode[nodeId.uid];

        // Taking the key out leaves the argument empty, so a later change cannot pick up this
        // one's key.
        const auto removedPinKey = std::exchange (actions.portsArgument, {});
        block->changePins (removedPinKey);
        return true;
    }

    if (message == "postRefreshPorts")
    {
        // Connections the new pins no longer allow go first, so that the rebuild below works from
        // what is left.
        graph.removeIllegalConnections();
        if (TeleportLinks::isTeleport (block))
            TeleportLinks::update (graph);   // its links follow its new kind
        if (graph.isPreparedToRender())
            graph.rebuildNow();
        graph.sendChangeMessage();
        // Ended only after the rebuild, so the change still counts as under way while the graph is
        // being rebuilt.
        endChanges (graph, nodeId, false);
        return true;
    }

    return false;
}

} // namespace deduvave
