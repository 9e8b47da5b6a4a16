/*
 * Joins Send and Receive blocks by hidden connections wherever their display name and signal type
 * agree. wanted() works out the full list from the graph's nodes and changes nothing; update()
 * compares it with the hidden connections in the graph, removes those that do not match and adds
 * those that are absent. No state is kept between calls.
 */
#include "engine/TeleportLinks.h"

#include "engine/ThreadChecks.h"
#include "engine/NodeProperties.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace deduvave
{

namespace
{
    enum class Role { none, send, receive };

    struct Teleport
    {
        GraphNodeID id;
        Role role;
        juce::String name;
        juce::var kind;
    };

    // Goes by the processor's exact name, not its class, so renaming either type would end its
    // linking.
    Role roleOf (const juce::AudioProcessor* processor)
    {
        if (processor == nullptr)
            return Role::none;
        const auto name = processor->getName();
        return name == "Send" ? Role::send : name == "Receive" ? Role::receive : Role::none;
    }

    GraphConnection link (const Teleport& from, const Teleport& to)
    {
        GraphConnection c ({ from.id, (int) from.kind }, { to.id, (int) to.kind });
        c.colour = 0;
        c.tension = 0;
        c.hidden = true;
        return c;
    }

    // Stricter than ==: a hidden connection with the right ends but another colour fails here, so
    // update() removes it and adds it afresh.
    bool sameLink (const GraphConnection& a, const GraphConnection& b)
    {
        return a == b && a.colour == b.colour && a.tension == b.tension
            && a.source.visibleNodeID == b.source.visibleNodeID && a.destination.visibleNodeID == b.destination.visibleNodeID;
    }
}

bool TeleportLinks::isTeleport (const juce::AudioProcessor* processor)
{
    return roleOf (processor) != Role::none;
}

std::vector<GraphConnection> TeleportLinks::wanted (const AudioProcessorGraph& graph)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    // Two property look-ups per block, once; the pairing below is over these.
    std::vector<Teleport> teleports;
    for (auto* node : graph.getNodes())
    {
        const auto role = roleOf (node->getProcessor());
        if (role == Role::none)
            continue;

        auto properties = node->getProperties();
        // An empty label is not filtered out, so unlabelled blocks of one kind link with each
        // other.
        teleports.push_back ({ node->nodeID, role, properties[NodeProperties::displayName].toString(), properties[NodeProperties::signalType] });
    }

    // Indexed by label and kind: each block meets only the blocks of its own group, so the
    // work is the number of blocks plus the number of links, never blocks times blocks.
    struct Key
    {
        juce::String name;
        // Keeps a block without a kind apart from one of kind 0, since both have 0 in the next
        // field.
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
        // The pointer stays good while more groups are added, because a std::map does not move its
        // elements; a container that does would break this.
        placeOf.push_back ({ &members, members.size() });
        members.push_back (i);
    }

    // Pairs in node order, as a search of every block against every later one finds them.
    std::vector<GraphConnection> links;
    for (size_t i = 0; i < teleports.size(); ++i)
    {
        const auto& members = *placeOf[i].first;
        const auto& a = teleports[i];

        // Starting after the block's own place meets each pair once: Send A, Receive B, Receive C
        // gives A-B and A-C, and B-C falls out for its equal roles.
        for (size_t m = placeOf[i].second + 1; m < members.size(); ++m)
        {
            const auto& b = teleports[members[m]];
            // The group went by the kind as an int, so the kinds are compared again in full: 1 and
            // 1.5 share a group but do not link.
            if (a.role == b.role || a.kind != b.kind || a.name != b.name)
                continue;

            links.push_back (a.role == Role::send ? link (a, b) : link (b, a));
        }
    }

    return links;
}

int TeleportLinks::update (AudioProcessorGraph& graph)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    const auto links = wanted (graph);
    const std::set<GraphConnection> wantedSet (links.begin(), links.end());
    std::set<GraphConnection> kept;

    for (auto& c : graph.getConnections())
    {
        // Every hidden connection is treated as a teleport link; visible ones are left alone.
        if (! c.hidden)
            continue;

        if (const auto found = wantedSet.find (c); found != wantedSet.end() && sameLink (*found, c))
            kept.insert (c);
        else
            graph.removeConnection (c);
    }

    // Counts only links that are really there: with three wanted, one kept and one of the two
    // additions refused, the result is 2.
    int inPlace = (int) kept.size();
    for (auto& l : links)
        if (kept.count (l) == 0)
            inPlace += graph.addConnection (l) ? 1 : 0;

    return inPlace;
}

} // namespace deduvave
