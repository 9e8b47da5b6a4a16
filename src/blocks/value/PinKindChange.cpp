/*
 * Keeps a graph suspended while blocks in it change their pins. A change takes two messages:
 * "refreshPorts" suspends the graph and runs the block's hook, and "postRefreshPorts" repairs the
 * connections and gives the suspension back. Counts per graph and per node let overlapping changes
 * share one suspension.
 */
#include "blocks/value/PinKindChange.h"

#include "engine/InternalPlugin.h"
#include "engine/ThreadChecks.h"

#include <map>

namespace deduvave
{

namespace
{
    struct Suspensions
    {
        int total = 0;
        std::map<juce::uint32, int> byNode;
    };

    std::map<const AudioProcessorGraph*, Suspensions>& suspensionsByGraph()
    {
        static std::map<const AudioProcessorGraph*, Suspensions> map;
        return map;
    }
}

// Uses find rather than the index operator, so asking about an unknown graph adds no entry.
int PinKindChange::getNumChangesUnderWay (const AudioProcessorGraph& graph)
{
    const auto& all = suspensionsByGraph();
    const auto found = all.find (&graph);
    return found != all.end() ? found->second.total : 0;
}

bool PinKindChange::handleMessage (AudioProcessorGraph& graph, AudioProcessorGraph::NodeID nodeId, const juce::String& message)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    auto* node = graph.getNodeForId (nodeId);
    auto* block = node != nullptr ? node->getInternalPlugin() : nullptr;
    if (block == nullptr || ! block->getCustomActions().portsHook)
        return false;

    auto& actions = block->getCustomActions();
    auto& state = suspensionsByGraph()[&graph];

    // If blocks A and B both start a change, the total is 2; A's finish lowers it to 1 and the
    // graph stays suspended until B's finish.
    if (message == "refreshPorts")
    {
        // Join a suspension that other pin changes hold; leave one held for another reason alone.
        if (! graph.isSuspended() || state.total > 0)
        {
            ++state.total;
            ++state.byNode[nodeId.uid];
            graph.suspendProcessing (true);
        }

        // The argument is emptied as it is read, so a later change cannot receive an old pin key.
        const auto removedPinKey = std::exchange (actions.portsArgument, {});
        actions.portsHook (removedPinKey);
        return true;
    }

    if (message == "postRefreshPorts")
    {
        graph.removeIllegalConnections();
        if (graph.isPreparedToRender())
            graph.rebuildNow();
        graph.sendChangeMessage();

        // A finish whose start was not counted, because the graph was already suspended for
        // another reason, must not resume it.
        auto joined = state.byNode.find (nodeId.uid);
        if (joined != state.byNode.end() && joined->second > 0)
        {
            if (--joined->second == 0)
                state.byNode.erase (joined);
            if (--state.total == 0)
                graph.suspendProcessing (false);
        }
        // The map is keyed by address, so an idle graph's entry is removed. The reference named
        // state is invalid after this.
        if (state.total == 0)
            suspensionsByGraph().erase (&graph);
        return true;
    }

    return false;
}

} // namespace deduvave
