#include "engine/TeleportLinks.h"

#include "engine/ThreadChecks.h"
#include "engine/NodeProperties.h"

#include <algorithm>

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
        teleports.push_back ({ node->nodeID, role, properties[NodeProperties::displayName].toString(), properties[NodeProperties::signalType] });
    }

    std::vector<GraphConnection> links;
    for (size_t i = 0; i < teleports.size(); ++i)
        for (size_t j = i + 1; j < teleports.size(); ++j)
        {
            const auto& a = teleports[i];
            const auto& b = teleports[j];
            if (a.role == b.role || a.kind != b.kind || a.name != b.name)
                continue;

            links.push_back (a.role == Role::send ? link (a, b) : link (b, a));
        }

    return links;
}

int TeleportLinks::update (AudioProcessorGraph& graph)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    const auto links = wanted (graph);
    std::vector<GraphConnection> kept;

    for (auto& c : graph.getConnections())
    {
        if (! c.hidden)
            continue;

        if (std::any_of (links.begin(), links.end(), [&c] (const GraphConnection& l) { return sameLink (l, c); }))
            kept.push_back (c);
        else
            graph.removeConnection (c);
    }

    int inPlace = (int) kept.size();
    for (auto& l : links)
        if (std::none_of (kept.begin(), kept.end(), [&l] (const GraphConnection& k) { return k == l; }))
            inPlace += graph.addConnection (l) ? 1 : 0;

    return inPlace;
}

} // namespace deduvave
