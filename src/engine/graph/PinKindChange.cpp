#include "engine/graph/PinKindChange.h"

#include "engine/block/InternalPlugin.h"
#include "engine/graph/MemoryShortage.h"
#include "engine/graph/TeleportLinks.h"
#include "engine/threads/ThreadChecks.h"

#include <map>
#include <utility>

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

    /** What the ends of pin changes left to the graph: it is done once for many. */
    struct Settling
    {
        int batchDepth = 0;
        bool pending = false, linksWanted = false, posted = false;
    };

    std::map<const AudioProcessorGraph*, Settling>& settlingByGraph()
    {
        static std::map<const AudioProcessorGraph*, Settling> map;
        return map;
    }
}

int PinKindChange::getNumChangesUnderWay (const AudioProcessorGraph& graph)
{
    const auto& all = suspensionsByGraph();
    const auto found = all.find (&graph);
    return found != all.end() ? found->second.total : 0;
}

bool PinKindChange::isBatched (const AudioProcessorGraph& graph)
{
    const auto& all = settlingByGraph();
    const auto found = all.find (&graph);
    return found != all.end() && found->second.batchDepth > 0;
}

namespace
{
    /** Ends one (or every) change the node holds. */
    void endChanges (AudioProcessorGraph& graph, NodeID nodeId, bool everyOne)
    {
        auto& all = suspensionsByGraph();
        const auto found = all.find (&graph);
        if (found == all.end())
            return;

        auto& state = found->second;
        const auto joined = state.byNode.find (nodeId.uid);
        if (joined != state.byNode.end() && joined->second > 0)
        {
            const auto ended = everyOne ? joined->second : 1;
            if ((joined->second -= ended) == 0)
                state.byNode.erase (joined);
            state.total -= ended;
        }
        if (state.total <= 0)
            all.erase (found);
    }
}

namespace
{
    /** How long a settling that ran out of memory waits before it tries again. */
    constexpr int retryAfterShortageMs = 1000;

    void postSettling (AudioProcessorGraph& graph, int delayMs = 0);

    /** The graph side of the ends of pin changes, once all have ended and no batch is open:
        the links follow, the graph rebuilds (the changed blocks sound again) and tells its
        listeners. While other changes are under way it waits for the last of them: a project
        opening changes the pins of many blocks in one go, and each doing this would walk
        every wire and rebuild the whole graph.

        Never throws: it runs from batches' ends, posted calls and the canvas's messages, where
        an exception ends the program. Out of memory, the running sequence plays on (the blocks
        whose pins changed stay silent), the log says so, and the settling tries again later. */
    void settleWhenDue (AudioProcessorGraph& graph, bool evenWithChangesUnderWay = false) noexcept
    {
        auto& all = settlingByGraph();
        const auto found = all.find (&graph);
        if (found == all.end() || found->second.batchDepth > 0
             || (! evenWithChangesUnderWay && PinKindChange::getNumChangesUnderWay (graph) > 0))
            return;

        // Taken out whole, which allocates nothing, so that it can be put back.
        auto taken = all.extract (found);
        const auto settling = taken.mapped();
        if (! settling.pending)
            return;

        const auto settled = MemoryShortage::guard ("Graph", "; the blocks whose pins changed wait for it", [&]
        {
            // A held block sounds again from the first sequence built after its pins changed:
            // when one came since (the end of an undo or a preset recall rebuilds once for all its
            // blocks, whose messages arrive afterwards), there is nothing left to rebuild.
            if (settling.linksWanted)
                TeleportLinks::update (graph);
            if (graph.isPreparedToRender() && graph.getPendingChangeCount() > 0)
                graph.rebuildNow();
            graph.sendChangeMessage();
        });

        if (settled)
            return;

        taken.mapped().posted = false;
        if (auto back = all.insert (std::move (taken)); ! back.inserted)
        {
            // A change came meanwhile: the two settle together.
            back.position->second.pending = true;
            back.position->second.linksWanted |= settling.linksWanted;
        }

        // Unless even the retry cannot be posted: then the next change settles it.
        MemoryShortage::guard ("Graph", "; the blocks whose pins changed wait for the next change",
                               [&graph] { postSettling (graph, retryAfterShortageMs); });
    }

    /** Settles later, once: a change that never ends (its block's item went before its second
        message) does not hold the others for ever. */
    void postSettling (AudioProcessorGraph& graph, int delayMs)
    {
        auto& settling = settlingByGraph()[&graph];
        if (settling.posted)
            return;

        juce::WeakReference<AudioProcessorGraph> weak (&graph);
        const auto settle = [weak]
        {
            if (auto* g = weak.get())
            {
                auto& all = settlingByGraph();
                if (const auto found = all.find (g); found != all.end())
                    found->second.posted = false;
                settleWhenDue (*g, true);   // what is still under way has waited long enough
            }
        };

        if (delayMs > 0)
            juce::Timer::callAfterDelay (delayMs, settle);
        else
            juce::MessageManager::callAsync (settle);

        settling.posted = true;   // only once it is posted: a post that ran short is asked for again
    }
}

namespace
{
    bool isUnderWay (const AudioProcessorGraph& graph, NodeID nodeId)
    {
        const auto& all = suspensionsByGraph();
        const auto found = all.find (&graph);
        return found != all.end() && found->second.byNode.count (nodeId.uid) > 0;
    }
}

void PinKindChange::nodeRemoved (AudioProcessorGraph& graph, NodeID nodeId)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    endChanges (graph, nodeId, true);
    if (settlingByGraph().count (&graph) > 0)
        postSettling (graph);   // not inside the removal
}

void PinKindChange::graphDeleted (const AudioProcessorGraph& graph)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    suspensionsByGraph().erase (&graph);
    settlingByGraph().erase (&graph);
}

PinKindChange::Batch::Batch (AudioProcessorGraph& g) : graph (g)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    ++settlingByGraph()[&graph].batchDepth;
}

PinKindChange::Batch::~Batch()
{
    if (ended)
        return;

    // Left by an exception: a rebuild here could throw again, inside a destructor. The changes
    // it held posted their settling as they began (postRefreshPorts inside a batch always does).
    auto& all = settlingByGraph();
    if (const auto found = all.find (&graph); found != all.end() && found->second.batchDepth > 0)
        --found->second.batchDepth;
}

void PinKindChange::Batch::end()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    jassert (! ended);
    if (std::exchange (ended, true))
        return;

    auto& all = settlingByGraph();
    if (const auto found = all.find (&graph); found != all.end() && --found->second.batchDepth == 0)
    {
        if (found->second.pending)
            postSettling (graph);   // in case changes still under way never end
        settleWhenDue (graph);
    }
}

bool PinKindChange::handleMessage (AudioProcessorGraph& graph, NodeID nodeId, const juce::String& message)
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

        const auto removedPinKey = std::exchange (actions.portsArgument, {});
        block->changePins (removedPinKey);
        return true;
    }

    if (message == "postRefreshPorts")
    {
        graph.removeIllegalConnections (nodeId);   // only its own wires can have stopped fitting

        auto& settling = settlingByGraph()[&graph];
        settling.pending = true;
        settling.linksWanted |= TeleportLinks::isTeleport (block);   // its links follow its new kind

        // A block's own second message, after the canvas item ran both for it, ends no change:
        // its graph side waits for the others of the burst, as those do for the last one.
        const bool ended = isUnderWay (graph, nodeId);
        endChanges (graph, nodeId, false);
        if (! ended || getNumChangesUnderWay (graph) > 0 || settling.batchDepth > 0)
            postSettling (graph);
        else
            settleWhenDue (graph);
        return true;
    }

    return false;
}

} // namespace deduvave
