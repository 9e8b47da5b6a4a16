#pragma once

#include "engine/graph/GraphNode.h"

namespace deduvave
{

/** Tells the blocks at both ends of a wire that it was made or is being removed, and spreads a
    change of a block's active flag upstream along the wires.

    Each walk visits a node at most once, so feedback loops end; on every node it visits the calls
    come in the same order as without that guard. Message thread, from the graph's posted steps.

    The graph hands over identical wires made or removed together as one notice with a count: the
    hooks run once per wire, but a walk that reached no block is not repeated for the same wire (it
    would reach none again, the wiring being the same), which keeps thousands of duplicate wires
    between device nodes linear. */
class GraphWiringNotifier
{
public:
    /** The hooks for `count` identical wires just made from source channel to dest channel;
        `restored` when they bring back wires a project or an undo held (onPortRestored). */
    static void notifyConnected (GraphNode& source, int sourceChannel, GraphNode& dest, int destChannel, int count = 1,
                                 bool restored = false);

    /** The hooks for `count` identical wires about to be removed (their records still exist, so
        walks see them). */
    static void notifyDisconnected (GraphNode& source, int sourceChannel, GraphNode& dest, int destChannel, int count = 1);

private:
    /** True when the walk reached a block. */
    static bool walk (GraphNode& from, bool connected);

    /** Walks from a node unless an earlier walk from it for the same notice reached no block. */
    struct IdleWalks
    {
        bool fromSource = false, fromDest = false;
        void walk (GraphNode& from, bool isDest, bool connected);
    };

    static void connectOne (GraphNode&, int, GraphNode&, int, bool, IdleWalks&);
    static void disconnectOne (GraphNode&, int, GraphNode&, int, IdleWalks&);
};

} // namespace deduvave
