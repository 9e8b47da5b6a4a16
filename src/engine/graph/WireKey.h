#pragma once

#include "engine/graph/GraphConnection.h"

#include <cstddef>

namespace deduvave
{

/** A wire's identity, for hash look-ups: source node and channel, destination node and channel
    (what GraphConnection's == compares; the display data takes no part). */
struct WireKey
{
    juce::uint32 source = 0, destination = 0;
    int sourceChannel = 0, destinationChannel = 0;

    static WireKey of (const GraphConnection& c) noexcept
    {
        return { c.source.nodeID.uid, c.destination.nodeID.uid, c.source.channelIndex, c.destination.channelIndex };
    }

    bool operator== (const WireKey& o) const noexcept
    {
        return source == o.source && destination == o.destination
            && sourceChannel == o.sourceChannel && destinationChannel == o.destinationChannel;
    }
    bool operator!= (const WireKey& o) const noexcept  { return ! operator== (o); }
};

struct WireKeyHash
{
    size_t operator() (const WireKey& k) const noexcept
    {
        const auto mix = [] (size_t h, size_t v) { return h ^ (v + (size_t) 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2)); };
        auto h = mix (0, k.source);
        h = mix (h, k.destination);
        h = mix (h, (juce::uint32) k.sourceChannel);
        return mix (h, (juce::uint32) k.destinationChannel);
    }
};

} // namespace deduvave
