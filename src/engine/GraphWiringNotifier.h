#pragma once

#include "engine/GraphNode.h"

namespace deduvave
{

/** Tells the blocks at both ends of a wire that it was made or is being removed, and spreads a
    change of a block's active flag upstream along the wires.

    Each walk visits a node at most once, so feedback loops end; on every node it visits the calls
    come in the same order as without that guard. Message thread, from the graph's posted steps. */
class GraphWiringNotifier
{
public:
    /** The hooks for a wire just made from source channel to dest channel. */
    static void notifyConnected (GraphNode& source, int sourceChannel, GraphNode& dest, int destChannel);

    /** The hooks for a wire about to be removed (its records still exist, so walks see it). */
    static void notifyDisconnected (GraphNode& source, int sourceChannel, GraphNode& dest, int destChannel);

private:
    static void walk (GraphNode& from, bool connected);
};

} // namespace deduvave
