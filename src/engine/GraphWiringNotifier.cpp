/*
 * Calls the connection hooks of the blocks at both ends of a wire, then carries a change of active
 * state on to the blocks feeding them. Both notify methods first deal with the one wire, then
 * start a walk if refreshActive() reports a change or the destination has no internal block. A
 * walk goes against the signal, over input records only, and adjusts the active-connection counts
 * at both ends of each wire it passes.
 */
#include "engine/GraphWiringNotifier.h"

#include <unordered_set>

#include "engine/InternalPlugin.h"

namespace deduvave
{

namespace
{
    struct Walker
    {
        bool connected;
        std::unordered_set<const GraphNode*> visited;

        void walkFrom (GraphNode& node)
        {
            // Stops a second expansion of a node, not the counting of its wires: if A feeds B
            // through two wires, both are counted from B's records, while A's own inputs are
            // walked once.
            if (! visited.insert (&node).second)
                return;

            auto* block = node.getInternalPlugin();

            // Copy: hooks may not edit wires, but a record list must not be walked while it could change.
            const auto records = node.inputs;

            for (auto& r : records)
            {
                const auto here = PinAddress::of (r.thisChannel);

                if (block != nullptr)
                    block->updatePortConnectionStatus (here.port, true, here.type, connected, true);

                auto* other = r.otherNode;

                if (other == nullptr)
                    continue;

                if (auto* otherBlock = other->getInternalPlugin())
                {
                    const auto there = PinAddress::of (r.otherChannel);
                    otherBlock->updatePortConnectionStatus (there.port, false, there.type, connected, true);

                    if (otherBlock->refreshActive())
                        walkFrom (*other);
                }
                else
                {
                    // A node without an internal block has no active flag to test, so the walk
                    // passes straight through it.
                    walkFrom (*other);
                }
            }
        }
    };
}

void GraphWiringNotifier::walk (GraphNode& from, bool connected)
{
    Walker { connected, {} }.walkFrom (from);
}

void GraphWiringNotifier::notifyConnected (GraphNode& source, int sourceChannel, GraphNode& dest, int destChannel)
{
    auto* s = source.getInternalPlugin();
    auto* d = dest.getInternalPlugin();
    const auto sp = PinAddress::of (sourceChannel);
    const auto dp = PinAddress::of (destChannel);

    if (s != nullptr)
        s->onPortConnected (sp.port, false, sp.type);

    if (d == nullptr)
    {
        // The walk covers all input wires of dest, the new one included, and so updates the
        // source's end too; nothing more is due here.
        walk (dest, true);
        return;
    }

    d->onPortConnected (dp.port, true, dp.type);
    d->updatePortConnectionStatus (dp.port, true, dp.type, true, s != nullptr ? s->isActive() : true);

    // Read before refreshActive() can change it: the source's count is added and taken back with
    // this same value, so the two calls cancel out.
    const auto destActive = d->isActive();

    if (s != nullptr)
        s->updatePortConnectionStatus (sp.port, false, sp.type, true, destActive);

    if (d->refreshActive())
    {
        d->updatePortConnectionStatus (dp.port, true, dp.type, false, destActive);
        // The walk from dest counts this wire again with an active peer; without taking it back
        // first, the source's pin would count it twice.
        if (s != nullptr)
            s->updatePortConnectionStatus (sp.port, false, sp.type, false, destActive);
        walk (dest, true);
    }
    else if (s != nullptr && s->refreshActive())
    {
        s->updatePortConnectionStatus (sp.port, false, sp.type, false, destActive);
        walk (source, true);
    }
}

void GraphWiringNotifier::notifyDisconnected (GraphNode& source, int sourceChannel, GraphNode& dest, int destChannel)
{
    auto* s = source.getInternalPlugin();
    auto* d = dest.getInternalPlugin();
    const auto sp = PinAddress::of (sourceChannel);
    const auto dp = PinAddress::of (destChannel);

    bool sourceActive = true;

    if (s != nullptr)
    {
        // Read before the hook and refreshActive(), either of which may change the flag the
        // destination must be told about.
        sourceActive = s->isActive();
        s->onPortDisconnected (sp.port, false, sp.type);
        s->refreshActive();
    }

    if (d != nullptr)
    {
        d->onPortDisconnected (dp.port, true, dp.type);
        d->updatePortConnectionStatus (dp.port, true, dp.type, false, sourceActive);

        if (d->refreshActive())
            walk (dest, false);
    }
    else
    {
        walk (dest, false);
    }
}

} // namespace deduvave
