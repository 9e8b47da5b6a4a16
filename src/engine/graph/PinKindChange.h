#pragma once

#include "engine/graph/AudioProcessorGraph.h"

namespace deduvave
{

/** The graph side of a block's pin change, for the canvas item of the block to call with
    the block's action messages:

    - "refreshPorts": the block's pin-change action runs and rebuilds the pins; the node is
      held first (GraphNode::holdForPinChange), so the running render sequence skips the
      block while the rest of the graph plays on;
    - "postRefreshPorts": wires that no longer fit the pins are removed (those on pins
      that kept their kind and index stay), a send or receive block's hidden links are
      made again for its new kind (TeleportLinks), and the render sequence is rebuilt: the
      block sounds again from the first block of the new sequence.

    Changes under way are counted per graph and node. A block removed in the middle of its
    change ends it (the removed block's canvas item will send nothing more), and a graph
    being deleted forgets its changes. Message thread. */
struct PinKindChange
{
    /** Handles one action message of the block of a node. Returns true when the message
        was one of the two and the node's block has a pin-change action. */
    static bool handleMessage (AudioProcessorGraph& graph, NodeID node, const juce::String& message);

    /** Ends every change the node had under way; the graph calls it when the node leaves. */
    static void nodeRemoved (AudioProcessorGraph& graph, NodeID node);

    /** Forgets a graph that is being deleted (its changes end with it); its destructor calls it. */
    static void graphDeleted (const AudioProcessorGraph& graph);

    /** The pin changes of this graph that have begun and not ended yet. */
    static int getNumChangesUnderWay (const AudioProcessorGraph& graph);

    /** Whether a Batch of the graph is open: its pin changes settle together when it ends. */
    static bool isBatched (const AudioProcessorGraph& graph);

    /** While one is open, the graph side of every "postRefreshPorts" of the graph waits, and
        runs once when the outermost ends: one search for wires that no longer fit, one update
        of the send and receive links, one rebuild, one change message, then the changes end.
        A canvas showing a project makes a block item per block, and each item's first pin
        change would otherwise walk every wire of the graph. Message thread.

        The batch ends with end(), which settles. A settling that runs out of memory throws
        nothing: the running sequence plays on without the blocks that wait, the log says so,
        and it is tried again a second later. One destroyed without end() (an exception on its
        way out) only closes: what it held settles from the message loop, where it was posted
        as it began. The destructor allocates nothing. */
    class Batch
    {
    public:
        explicit Batch (AudioProcessorGraph& graph);
        ~Batch();

        /** Closes the batch; the outermost settles what the batches held. Once. */
        void end();

    private:
        AudioProcessorGraph& graph;
        bool ended = false;
        JUCE_DECLARE_NON_COPYABLE (Batch)
    };
};

} // namespace deduvave
