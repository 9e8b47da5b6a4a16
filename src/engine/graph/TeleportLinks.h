#pragma once

#include "engine/graph/AudioProcessorGraph.h"

#include <vector>

namespace deduvave
{

/** The hidden wires that join "Send" and "Receive" blocks: every Send feeds every Receive with
    the same node property "displayName" (compared exactly, case included) and the same
    "SignalType" (compared as values; absent on both sides counts as equal), from its first
    pin of that kind to the Receive's. A link is an ordinary wire marked hidden (colour 0,
    tension 0, no visible ends), so the render sequence carries it like any other, and the
    project file saves it with its flag.

    update() is what the canvas runs after a send or receive block was made, renamed, pasted
    or got new pins; a pin change of such a block runs it too (PinKindChange). Message thread. */
struct TeleportLinks
{
    /** The links the graph's current blocks call for, in node-pair order. */
    static std::vector<GraphConnection> wanted (const AudioProcessorGraph& graph);

    /** The links among these Sends and Receives (others are passed over), in the order given:
        what wanted (graph) gives when they are the graph's, in its order. */
    static std::vector<GraphConnection> wanted (const std::vector<GraphNode*>& teleports);

    /** Makes the hidden wires of the graph exactly the wanted links: hidden wires that are not
        (a link to a block that went or was renamed, or one from elsewhere) are removed, and
        missing links are added; links already in place stay, so the render sequence is rebuilt
        only when something changed. A link the graph refuses stays unmade. Returns the number
        of links in place afterwards. */
    static int update (AudioProcessorGraph& graph);

    /** Whether a processor is a Send or a Receive block. */
    static bool isTeleport (const juce::AudioProcessor* processor);

private:
    template <typename Nodes>
    static std::vector<GraphConnection> links (const Nodes& nodes);
};

} // namespace deduvave
