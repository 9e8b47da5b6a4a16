#pragma once

#include <juce_core/juce_core.h>
#include "engine/graph/SignalType.h"

namespace deduvave
{

/** Identity of a node within its graph. 0 asks the graph for the next free identifier. */
struct NodeID
{
    constexpr NodeID() = default;
    constexpr explicit NodeID (juce::uint32 id) noexcept : uid (id) {}

    constexpr bool operator== (const NodeID& other) const noexcept  { return uid == other.uid; }
    constexpr bool operator!= (const NodeID& other) const noexcept  { return uid != other.uid; }
    constexpr bool operator<  (const NodeID& other) const noexcept  { return uid <  other.uid; }
    constexpr bool isValid() const noexcept                              { return uid != 0; }

    juce::uint32 uid = 0;
};

/** Pin kind and port number of a channel index (audio 0..4095, MIDI 4096 + p, value 8192 + v). */
struct PinAddress
{
    SignalType type;
    int port;

    /** Value pins go on past 12287: every index from 8192 up is a value pin. */
    static PinAddress of (int channelIndex) noexcept
    {
        const auto type = channelIndex >= (int) valueSignal ? valueSignal : signalTypeOf (channelIndex);
        return { type, channelIndex - (int) type };
    }
};

/** One end of a wire as the outside world sees it. The pin texts are display data the canvas
    fills while dragging; the graph never stores or compares them. */
struct GraphNodeAndChannel
{
    NodeID nodeID;
    int channelIndex = 0;
    NodeID visibleNodeID;
    int visibleChannelIndex = -1;
    juce::String pinName, pinLabel;

    GraphNodeAndChannel() = default;
    GraphNodeAndChannel (NodeID node, int channel, NodeID visibleNode = {}, int visibleChannel = -1)
        : nodeID (node), channelIndex (channel), visibleNodeID (visibleNode), visibleChannelIndex (visibleChannel) {}

    bool isMIDI() const noexcept    { return signalTypeOf (channelIndex) == midiSignal; }

    /** Same node and channel; the display fields take no part. */
    bool operator== (const GraphNodeAndChannel& other) const noexcept
    {
        return nodeID == other.nodeID && channelIndex == other.channelIndex;
    }
    bool operator!= (const GraphNodeAndChannel& other) const noexcept  { return ! operator== (other); }
};

/** A wire between two pins, with the canvas's display data. */
struct GraphConnection
{
    GraphNodeAndChannel source, destination;
    juce::uint32 colour = 0xffffffff;
    int tension = 0;
    bool hidden = false;
    bool isMutable = false;    // made to a pin whose kind follows the wire: added untested, never removed as illegal

    GraphConnection() = default;
    GraphConnection (GraphNodeAndChannel src, GraphNodeAndChannel dst) : source (std::move (src)), destination (std::move (dst)) {}

    /** The same wire: the two node IDs and the two channel indices are equal. */
    bool operator== (const GraphConnection& other) const noexcept
    {
        return source == other.source && destination == other.destination;
    }
    bool operator!= (const GraphConnection& other) const noexcept  { return ! operator== (other); }

    /** By source node, destination node (unsigned), source channel, destination channel. */
    bool operator< (const GraphConnection& other) const noexcept
    {
        if (source.nodeID != other.source.nodeID)             return source.nodeID < other.source.nodeID;
        if (destination.nodeID != other.destination.nodeID)   return destination.nodeID < other.destination.nodeID;
        if (source.channelIndex != other.source.channelIndex) return source.channelIndex < other.source.channelIndex;
        return destination.channelIndex < other.destination.channelIndex;
    }
};

} // namespace deduvave
