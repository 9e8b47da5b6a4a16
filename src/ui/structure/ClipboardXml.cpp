/*
 * Widens a selection to what its macros hold, and turns clipboard XML back into nodes and wires.
 * Pasting goes in stages: FILTER elements become nodes while a table from old to new ids fills,
 * CONNECTION elements are joined through that table, then each new node's parent macro is
 * translated and the macro pins and teleport links are updated. The order matters because wires
 * and parents name nodes by their old ids, which may belong to an element further down the XML.
 */
#include "ui/structure/ClipboardXml.h"
#include "document/ProjectXmlHelpers.h"
#include "engine/block/GraphRole.h"
#include "engine/graph/MacroPins.h"
#include "engine/graph/TeleportLinks.h"
#include "engine/properties/NodeProperties.h"
#include "engine/types/BlockCategories.h"

#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace deduvave
{

bool ClipboardXml::isMacro (const GraphNode* node)
{
    return graphRoleOf (node) == GraphRole::macro;
}

bool ClipboardXml::isMacroPort (const GraphNode* node)
{
    return deduvave::isMacroPort (graphRoleOf (node));
}

NodeID ClipboardXml::parentOf (const GraphNode& node)
{
    // A missing, non-numeric or negative value gives id 0, which stands for no parent macro.
    const auto value = const_cast<GraphNode&> (node).getProperty (NodeProperties::parentMacro, 0);
    return NodeID ((juce::uint32) juce::jmax (0, value.toString().getIntValue()));
}

juce::Rectangle<int> ClipboardXml::boundsOfPositions (const GraphHolderDocument& document, const juce::Array<NodeID>& nodes)
{
    std::vector<juce::Point<int>> points;

    for (auto id : nodes)
        points.push_back (document.getNodePosition (id));

    // Spans the positions only, not the blocks' sizes: (10, 20) and (50, 80) give an area at (10,
    // 20) of 40 by 60. A single node gives a zero-sized area, no nodes an empty one.
    return juce::Rectangle<int>::findAreaContainingPoints (points.data(), (int) points.size());
}

// Puts each macro ahead of the contents it brings in, and each node in once, at the place it was
// first met. With nodes 6 and 7 inside macro 5, the selection 7, 5 gives 7, 5, 6. Ids no longer in
// the graph are dropped.
juce::Array<NodeID> ClipboardXml::withContents (const AudioProcessorGraph& graph, const juce::Array<NodeID>& nodes)
{
    juce::Array<NodeID> result;
    std::unordered_set<juce::uint32> seen;   // a file may make a macro its own member

    // The members of every macro, in the graph's order, found in one pass over the nodes when
    // the first macro is met: a pass per macro made deleting or copying many macros slow.
    std::unordered_map<juce::uint32, std::vector<NodeID>> members;
    bool indexed = false;
    const std::vector<NodeID> none;

    const auto membersOf = [&] (NodeID macro) -> const std::vector<NodeID>&
    {
        if (! indexed)
        {
            for (auto* node : graph.getNodes())
                if (const auto parent = parentOf (*node); parent.isValid())
                    members[parent.uid].push_back (node->nodeID);
            indexed = true;
        }

        const auto found = members.find (macro.uid);
        return found != members.end() ? found->second : none;
    };

    // Depth first with a stack of its own: macros nested thousands deep (a hostile file) must
    // not exhaust the thread's stack.
    std::vector<std::pair<const std::vector<NodeID>*, size_t>> stack;

    const auto visit = [&] (NodeID id)
    {
        auto* node = graph.getNodeForId (id);

        if (node == nullptr || ! seen.insert (id.uid).second)
            return;

        result.add (id);

        // The stack keeps a pointer to the member list, not a copy. That holds because the index
        // is filled completely before the first list is handed out and never changes afterwards.
        if (isMacro (node))
            stack.push_back ({ &membersOf (id), 0 });
    };

    for (auto id : nodes)
    {
        visit (id);

        while (! stack.empty())
        {
            // These references die as soon as visit pushes a nested macro, since the stack may
            // reallocate. The index is therefore advanced before the call, and neither name is
            // used after it.
            auto& [list, next] = stack.back();

            if (next >= list->size())
                stack.pop_back();
            else
                visit ((*list)[next++]);
        }
    }

    return result;
}

// Finds the graph's node for the device a FILTER describes, comparing names without regard to
// case; the first match wins. The result is invalid when the element is unreadable, is no device,
// or has no counterpart here, and paste then creates a node from it.
NodeID ClipboardXml::deviceNodeFor (const AudioProcessorGraph& graph, const juce::XmlElement& filter)
{
    juce::PluginDescription description;

    if (! ProjectXmlHelpers::readPluginDescription (filter, description)
         || ! BlockCategories::isDevice (description.category))
        return {};

    for (auto* node : graph.getNodes())
        if (auto* io = node->getIOProcessor())
            if (io->getName().equalsIgnoreCase (description.descriptiveName) || io->getName().equalsIgnoreCase (description.name))
                return node->nodeID;

    return {};
}

ClipboardXml::Pasted ClipboardXml::paste (GraphHolderDocument& document, const juce::XmlElement& element, NodeID macro)
{
    auto& graph = document.getGraph();
    Pasted pasted;
    // Old id 0 is seeded with the target macro, so nodes that had no parent land in the macro
    // being pasted into.
    std::map<juce::uint32, NodeID> ids { { 0u, macro } };
    const auto problemsBefore = document.getLastLoadProblems().size();
    juce::Array<NodeID> made;

    for (auto* e : element.getChildIterator())
    {
        if (! e->getTagName().equalsIgnoreCase ("FILTER"))
            continue;

        const auto old = (juce::uint32) juce::jmax (0, e->getIntAttribute ("uid"));

        // A device exists once: the copy's wires to it go to the device node that is there.
        if (const auto device = deviceNodeFor (graph, *e); device.isValid())
        {
            // The existing device only enters the table. It stays out of the made list, so its
            // parent is left alone and it isn't reported as pasted.
            if (old != 0)
                ids[old] = device;
            continue;
        }

        const auto id = document.createNodeFromXml (*e, false, false, {});

        if (id.isValid())
        {
            made.add (id);

            // An element without a uid reads as 0, and storing that would overwrite the seeded
            // entry for the target macro.
            if (old != 0)
                ids[old] = id;
        }
    }

    const auto& problems = document.getLastLoadProblems();

    for (int i = problemsBefore; i < problems.size(); ++i)
        pasted.problems.add (problems[i]);

    document.checkAndFixUuids();

    const auto mapped = [&ids] (const juce::String& text)
    {
        // An id not in the table gives an invalid node, so a wire to a block that wasn't copied is
        // skipped further down.
        const auto found = ids.find ((juce::uint32) juce::jmax (0, text.getIntValue()));
        return found != ids.end() ? found->second : NodeID();
    };

    // Stays in force until paste returns, so it also spans the port removals and the pin and link
    // updates below.
    const AudioProcessorGraph::RestoringWires restoring (graph);

    for (auto* e : element.getChildIterator())
    {
        if (! e->getTagName().equalsIgnoreCase ("CONNECTION"))
            continue;

        GraphConnection c;
        c.source.nodeID = mapped (e->getStringAttribute ("srcFilter"));
        c.source.channelIndex = e->getIntAttribute ("srcChannel");
        c.destination.nodeID = mapped (e->getStringAttribute ("dstFilter"));
        c.destination.channelIndex = e->getIntAttribute ("dstChannel");
        // Zero is tested first because the table maps 0 to the target macro, which would make a
        // wire with no visible end appear to end there.
        c.source.visibleNodeID = e->getIntAttribute ("VsrcFilter") == 0 ? NodeID() : mapped (e->getStringAttribute ("VsrcFilter"));
        c.source.visibleChannelIndex = e->getIntAttribute ("VsrcChannel");
        c.destination.visibleNodeID = e->getIntAttribute ("VdstFilter") == 0 ? NodeID() : mapped (e->getStringAttribute ("VdstFilter"));
        c.destination.visibleChannelIndex = e->getIntAttribute ("VdstChannel");
        c.colour = juce::Colour::fromString (e->getStringAttribute ("colour", "#ff4D6A75")).getARGB();
        c.tension = e->getIntAttribute ("tension");
        c.hidden = e->getBoolAttribute ("hidden");
        c.isMutable = e->getBoolAttribute ("mutable");

        // A wire the graph would take untested must still join pins that exist.
        auto* source = graph.getNodeForId (c.source.nodeID);
        auto* dest = graph.getNodeForId (c.destination.nodeID);

        if (source == nullptr || dest == nullptr)
            continue;

        if (c.isMutable && ! graph.canConnect (source, c.source.channelIndex, dest, c.destination.channelIndex, true, true))
            continue;

        graph.addConnection (c);
    }

    juce::Array<NodeID> macros;

    for (auto id : made)
    {
        auto* node = graph.getNodeForId (id);

        if (node == nullptr)
            continue;

        // The new node still carries its parent's old id. If macro 12 was pasted as 40, a node
        // with parent 12 moves to 40; a node whose parent 99 wasn't copied falls back to the
        // target macro.
        const auto found = ids.find (parentOf (*node).uid);
        const auto parent = found != ids.end() ? found->second : macro;
        node->setProperty (NodeProperties::parentMacro, (int) parent.uid, false);   // the canvas reads levels at its next sync

        // A port needs a macro around it, so one pasted at the top level is removed again and
        // never reaches the result.
        if (isMacroPort (node) && ! parent.isValid())
        {
            document.removedNodeIds.add (id);
            document.removePluginEditor (id);
            graph.removeNode (id);
            continue;
        }

        // The parent may be the target macro, which this paste didn't create but whose pins change
        // with the new port.
        if (isMacroPort (node))
            macros.addIfNotAlreadyThere (parent);

        if (isMacro (node))
            macros.addIfNotAlreadyThere (id);

        pasted.nodes.add (id);
    }

    // Waits until every node has its final parent, so each macro is updated once with all its
    // ports in place.
    for (auto m : macros)
        MacroPins::update (graph, m);

    TeleportLinks::update (graph);
    return pasted;
}

} // namespace deduvave
