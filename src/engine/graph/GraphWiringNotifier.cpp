#include "engine/graph/GraphWiringNotifier.h"

#include <unordered_set>
#include <vector>

#include "engine/block/InternalPlugin.h"

namespace deduvave
{

namespace
{
    /** Depth first, with its own stack: a chain of many thousand nodes (a hostile file)
        must not exhaust the thread's stack. The calls come in the order of the recursive walk. */
    struct Walker
    {
        bool connected;
        bool reachedBlock = false;
        std::unordered_set<const GraphNode*> visited;

        struct Frame
        {
            GraphNode* node;
            size_t next;
            const GraphNode* lastPassive;   // far node of an earlier record, walked and without hooks
        };

        std::vector<Frame> stack;

        void enter (GraphNode& node)
        {
            if (visited.insert (&node).second)
                stack.push_back ({ &node, 0, nullptr });
        }

        void walkFrom (GraphNode& start)
        {
            enter (start);

            while (! stack.empty())
            {
                auto& frame = stack.back();
                auto& node = *frame.node;

                // By index, not by iterator: hooks may not edit wires, but a list that changed
                // anyway must not be walked past its end. No copy either: a node with many wires
                // (a file full of duplicates) would copy them all on every walk.
                if (frame.next >= node.inputs.size())
                {
                    stack.pop_back();
                    continue;
                }

                const auto& record = node.inputs[frame.next++];
                auto* const other = record.otherNode;
                const auto otherChannel = record.otherChannel;   // read before any hook runs
                const auto here = PinAddress::of (record.thisChannel);

                if (auto* block = node.getInternalPlugin())
                {
                    reachedBlock = true;
                    block->updatePortConnectionStatus (here.port, true, here.type, connected, true);
                }

                // The same far node as before, walked and without hooks: nothing to do (what
                // keeps duplicate wires between device nodes cheap).
                if (other == nullptr || other == frame.lastPassive)
                    continue;

                if (auto* otherBlock = other->getInternalPlugin())
                {
                    reachedBlock = true;
                    const auto there = PinAddress::of (otherChannel);
                    otherBlock->updatePortConnectionStatus (there.port, false, there.type, connected, true);

                    if (otherBlock->refreshActive())
                        enter (*other);   // frame may dangle from here on
                }
                else
                {
                    frame.lastPassive = other;
                    enter (*other);
                }
            }
        }
    };
}

bool GraphWiringNotifier::walk (GraphNode& from, bool connected)
{
    Walker walker { connected, false, {}, {} };
    walker.walkFrom (from);
    return walker.reachedBlock;
}

void GraphWiringNotifier::IdleWalks::walk (GraphNode& from, bool isDest, bool connected)
{
    auto& idle = isDest ? fromDest : fromSource;

    if (! idle)
        idle = ! GraphWiringNotifier::walk (from, connected);
}

void GraphWiringNotifier::notifyConnected (GraphNode& source, int sourceChannel, GraphNode& dest, int destChannel, int count,
                                           bool restored)
{
    IdleWalks walks;

    for (int i = 0; i < count; ++i)
        connectOne (source, sourceChannel, dest, destChannel, restored, walks);
}

void GraphWiringNotifier::notifyDisconnected (GraphNode& source, int sourceChannel, GraphNode& dest, int destChannel, int count)
{
    IdleWalks walks;

    for (int i = 0; i < count; ++i)
        disconnectOne (source, sourceChannel, dest, destChannel, walks);
}

void GraphWiringNotifier::connectOne (GraphNode& source, int sourceChannel, GraphNode& dest, int destChannel, bool restored,
                                      IdleWalks& walks)
{
    auto* s = source.getInternalPlugin();
    auto* d = dest.getInternalPlugin();
    const auto sp = PinAddress::of (sourceChannel);
    const auto dp = PinAddress::of (destChannel);

    const auto tell = [restored] (InternalPlugin& block, PinAddress pin, bool isInput)
    {
        if (restored)
            block.onPortRestored (pin.port, isInput, pin.type);
        else
            block.onPortConnected (pin.port, isInput, pin.type);
    };

    if (s != nullptr)
        tell (*s, sp, false);

    if (d == nullptr)
    {
        walks.walk (dest, true, true);
        return;
    }

    tell (*d, dp, true);
    d->updatePortConnectionStatus (dp.port, true, dp.type, true, s != nullptr ? s->isActive() : true);

    const auto destActive = d->isActive();

    if (s != nullptr)
        s->updatePortConnectionStatus (sp.port, false, sp.type, true, destActive);

    if (d->refreshActive())
    {
        d->updatePortConnectionStatus (dp.port, true, dp.type, false, destActive);
        if (s != nullptr)
            s->updatePortConnectionStatus (sp.port, false, sp.type, false, destActive);
        walks.walk (dest, true, true);
    }
    else if (s != nullptr && s->refreshActive())
    {
        s->updatePortConnectionStatus (sp.port, false, sp.type, false, destActive);
        walks.walk (source, false, true);
    }
}

void GraphWiringNotifier::disconnectOne (GraphNode& source, int sourceChannel, GraphNode& dest, int destChannel, IdleWalks& walks)
{
    auto* s = source.getInternalPlugin();
    auto* d = dest.getInternalPlugin();
    const auto sp = PinAddress::of (sourceChannel);
    const auto dp = PinAddress::of (destChannel);

    bool sourceActive = true;

    if (s != nullptr)
    {
        sourceActive = s->isActive();
        s->onPortDisconnected (sp.port, false, sp.type);
        s->refreshActive();
    }

    if (d != nullptr)
    {
        d->onPortDisconnected (dp.port, true, dp.type);
        d->updatePortConnectionStatus (dp.port, true, dp.type, false, sourceActive);

        if (d->refreshActive())
            walks.walk (dest, true, false);
    }
    else
    {
        walks.walk (dest, true, false);
    }
}

} // namespace deduvave
