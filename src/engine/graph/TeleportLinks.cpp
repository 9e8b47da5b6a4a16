#include "engine/graph/TeleportLinks.h"

#include "engine/block/GraphRole.h"
#include "engine/threads/ThreadChecks.h"
#include "engine/properties/NodeProperties.h"
#include "engine/graph/WireKey.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_set>

namespace deduvave
{

namespace
{
    struct Teleport
    {
        NodeID id;
        GraphRole role;
        juce::String name;
        juce::var kind;
    };

    template <typename Source>
    GraphRole roleOf (const Source* source)
    {
        const auto role = graphRoleOf (source);
        return isTeleport (role) ? role : GraphRole::none;
    }

    GraphConnection link (const Teleport& from, const Teleport& to)
    {
        GraphConnection c ({ from.id, (int) from.kind }, { to.id, (int) to.kind });
        c.colour = 0;
        c.tension = 0;
        c.hidden = true;
        return c;
    }
}

bool TeleportLinks::isTeleport (const juce::AudioProcessor* processor)
{
    return roleOf (processor) != GraphRole::none;
}

std::vector<GraphConnection> TeleportLinks::wanted (const AudioProcessorGraph& graph)
{
    return links (graph.getNodes());
}

std::vector<GraphConnection> TeleportLinks::wanted (const std::vector<GraphNode*>& teleports)
{
    return links (teleports);
}

template <typename Nodes>
std::vector<GraphConnection> TeleportLinks::links (const Nodes& nodes)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    // Two property look-ups per block, once; the pairing below is over these.
    std::vector<Teleport> teleports;
    for (auto* node : nodes)
    {
        const auto role = roleOf (node);
        if (role == GraphRole::none)
            continue;

        auto properties = node->getProperties();
        teleports.push_back ({ node->nodeID, role, properties[NodeProperties::displayName].toString(), properties[NodeProperties::signalType] });
    }

    // Indexed by label and kind: each block meets only the blocks of its own group, so the
    // work is the number of blocks plus the number of links, never blocks times blocks.
    struct Key
    {
        juce::String name;
        bool hasKind;
        int kind;
        bool operator< (const Key& o) const
        {
            return std::tie (hasKind, kind, name) < std::tie (o.hasKind, o.kind, o.name);
        }
    };

    std::map<Key, std::vector<size_t>> groups;   // member indices, in node order
    std::vector<std::pair<const std::vector<size_t>*, size_t>> placeOf;   // each block's group, and its place there
    placeOf.reserve (teleports.size());

    for (size_t i = 0; i < teleports.size(); ++i)
    {
        const auto& t = teleports[i];
        auto& members = groups[{ t.name, ! t.kind.isVoid(), t.kind.isVoid() ? 0 : (int) t.kind }];
        placeOf.push_back ({ &members, members.size() });
        members.push_back (i);
    }

    // Pairs in node order, as a search of every block against every later one finds them.
    std::vector<GraphConnection> links;
    for (size_t i = 0; i < teleports.size(); ++i)
    {
        const auto& members = *placeOf[i].first;
        const auto& a = teleports[i];

        for (size_t m = placeOf[i].second + 1; m < members.size(); ++m)
        {
            const auto& b = teleports[members[m]];
            if (a.role == b.role || a.kind != b.kind || a.name != b.name)
                continue;

            links.push_back (a.role == GraphRole::send ? link (a, b) : link (b, a));
        }
    }

    return links;
}

int TeleportLinks::update (AudioProcessorGraph& graph)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    // Each Send and Receive asks for this as it gets its pins, so after an open it runs once per
    // such block: one pass over the wire records and one hash look-up per link, never a sorted
    // copy of every wire of the graph, nor a search of a node's records per link.
    const auto links = wanted (graph);

    std::unordered_set<WireKey, WireKeyHash> wantedKeys;
    wantedKeys.reserve (links.size());
    for (const auto& l : links)
        wantedKeys.insert (WireKey::of (l));

    // Hidden wires whose source end shows another block: only the far end's record says so.
    std::unordered_set<WireKey, WireKeyHash> sourceShownElsewhere;
    for (auto* node : graph.getNodes())
        for (const auto& r : node->inputs)
            if (r.hidden && r.otherNode != nullptr && r.visibleOtherNode.isValid())
                sourceShownElsewhere.insert ({ r.otherNode->nodeID.uid, node->nodeID.uid, r.otherChannel, r.thisChannel });

    std::unordered_set<WireKey, WireKeyHash> kept;
    std::vector<GraphConnection> unwanted;

    for (auto* node : graph.getNodes())
        for (const auto& r : node->outputs)
        {
            if (! r.hidden || r.otherNode == nullptr)
                continue;

            // A link whose removal is posted is gone already: wanted again, it is made again
            // (kept, it would go when the post runs).
            const GraphConnection wire ({ node->nodeID, r.thisChannel }, { r.otherNode->nodeID, r.otherChannel });
            if (graph.isLeaving (wire))
                continue;

            const WireKey key { node->nodeID.uid, r.otherNode->nodeID.uid, r.thisChannel, r.otherChannel };
            const bool isLink = r.colour == 0 && r.tension == 0 && ! r.visibleOtherNode.isValid()
                             && sourceShownElsewhere.count (key) == 0 && wantedKeys.count (key) > 0;

            if (isLink)
                kept.insert (key);
            else
                unwanted.push_back (wire);
        }

    for (const auto& c : unwanted)
        graph.removeConnection (c);

    int inPlace = (int) kept.size();
    for (const auto& l : links)
        if (kept.count (WireKey::of (l)) == 0)
            inPlace += graph.addConnection (l) ? 1 : 0;

    return inPlace;
}

} // namespace deduvave
