// Restoring a graph in place (undo, redo, preset recall): nodes named by uuid keep
// their processor instances; the rest are taken from the offline pools or created.

#include "document/ProjectRestorer.h"
#include "document/MacroLevels.h"
#include "document/ProjectReader.h"
#include "document/ProjectXmlValues.h"
#include "engine/properties/NodeProperties.h"
#include "engine/graph/TeleportLinks.h"
#include "engine/threads/ThreadChecks.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <vector>

namespace deduvave
{

using namespace ProjectXmlValues;
using namespace ProjectXmlHelpers;

namespace
{
    struct RestoreEntry
    {
        const juce::XmlElement* element = nullptr;
        juce::String uuid;             // the uuid the element is matched under
        GraphNode::Ptr node;           // the node to update; null: create one
        bool fromPresetPool = false;
        bool fromPool = false;
    };

    juce::String uuidOf (GraphNode& node)
    {
        return node.getProperty (NodeProperties::uuid, juce::String()).toString();
    }

    // A wire both graphs share keeps its link records; they take the element's display
    // data (what the canvas draws), which plays no part in rendering.
    void updateWireDisplay (AudioProcessorGraph& graph, const GraphConnection& c)
    {
        graph.updateConnectionProperties (c);

        auto* source = graph.getNodeForId (c.source.nodeID);
        auto* dest = graph.getNodeForId (c.destination.nodeID);
        const auto existing = [&graph] (NodeID id) { return graph.getNodeForId (id) != nullptr ? id : NodeID(); };
        const auto visibleSource = existing (c.source.visibleNodeID);
        const auto visibleDest = existing (c.destination.visibleNodeID);

        for (auto& r : source->outputs)
            if (r.sameWireAs (dest, c.destination.channelIndex, c.source.channelIndex))
            {
                r.visibleOtherNode = visibleDest;
                r.visibleOtherChannel = c.destination.visibleChannelIndex;
                r.hidden = c.hidden;
            }

        for (auto& r : dest->inputs)
            if (r.sameWireAs (source, c.source.channelIndex, c.destination.channelIndex))
            {
                r.visibleOtherNode = visibleSource;
                r.visibleOtherChannel = c.source.visibleChannelIndex;
                r.hidden = c.hidden;
            }
    }
}

ProjectRestorer::ProjectRestorer (AudioProcessorGraph& g, ProjectReader& r) : graph (g), reader (r)
{
}

void ProjectRestorer::restore (const juce::XmlElement& root, const juce::String& presetUuid)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    using UidMap = ProjectReader::UidMap;

    const auto take = [this] (const juce::Array<GraphNode*>& nodes)
    {
        if (removeNodes != nullptr)
            removeNodes (nodes);
        else
            for (auto* node : nodes)
                graph.removeNode (node->nodeID);
    };

    // 1. Match every element to a live or pooled node by its uuid. An element without a
    //    uuid, or repeating one, is matched under a fresh uuid and so gets a node of its own
    //    that carries that uuid (and is therefore not swept away again).
    //    One table, reserved once, serves both lookups: each uuid's first live node (as the
    //    graph's search finds it) and whether an element keeps the uuid.
    struct ByUuid
    {
        GraphNode* live = nullptr;
        bool kept = false;
    };

    const auto numElements = (size_t) root.getNumChildElements();
    std::unordered_map<juce::String, ByUuid> byUuid;
    byUuid.reserve ((size_t) graph.getNumNodes() + numElements);

    for (auto* n : graph.getNodes())
        byUuid.emplace (uuidOf (*n), ByUuid { n, false });

    std::vector<RestoreEntry> entries;
    entries.reserve (numElements);

    for (auto* e : root.getChildIterator())
    {
        if (! e->getTagName().equalsIgnoreCase ("FILTER"))
            continue;

        RestoreEntry entry;
        entry.element = e;
        entry.uuid = e->getStringAttribute (NodeProperties::uuid);

        auto* slot = entry.uuid.isNotEmpty() ? &byUuid[entry.uuid] : nullptr;

        if (slot == nullptr || slot->kept)
        {
            entry.uuid = juce::Uuid().toString();
            slot = &byUuid[entry.uuid];
        }

        slot->kept = true;

        GraphNode::Ptr live = slot->live;
        GraphNode::Ptr shared = graph.getNodeForUuid (entry.uuid, true, false, {});
        GraphNode::Ptr pooled = graph.getNodeForUuid (entry.uuid, true, true, presetUuid);

        entry.fromPresetPool = pooled != nullptr;
        entry.fromPool = pooled != nullptr || shared != nullptr;
        entry.node = pooled != nullptr ? pooled : shared != nullptr ? shared : live;

        // The preset's own instance replaces the live one (even when it is the same
        // instance, restored before: it leaves and comes back).
        if (live != nullptr && pooled != nullptr)
            take ({ live.get() });

        entries.push_back (std::move (entry));
    }

    // 2. Nodes the element does not name leave the graph.
    {
        const juce::MessageManagerLock lock;
        const auto nodes = graph.getNodes();
        juce::Array<GraphNode*> leaving;

        for (int i = nodes.size(); --i >= 0;)
            if (const auto found = byUuid.find (uuidOf (*nodes[i])); found == byUuid.end() || ! found->second.kept)
                leaving.add (nodes.getObjectPointerUnchecked (i));

        take (leaving);
    }

    // 3. In document order: pooled nodes join the graph, kept nodes take the element's
    //    state and properties, unmatched elements become new nodes.
    //    Node IDs stay the graph's: a kept node keeps its ID, a pooled node keeps its own
    //    unless a live node has it, a new node gets the element's "uid" when it is free.
    //    The element's wires and macro memberships name nodes by "uid"; they are mapped to
    //    the node each element became, so no ID from the element ever lands on a stranger.
    std::vector<std::pair<juce::uint32, NodeID>> fileUids;   // in document order: a uid given twice names the first
    fileUids.reserve (entries.size());
    juce::Array<GraphNode*> touched;
    touched.ensureStorageAllocated ((int) entries.size());

    for (auto& entry : entries)
    {
        const auto& e = *entry.element;
        const auto uid = (juce::uint32) juce::jmax (0, readInt (e, "uid", 0));

        if (entry.node == nullptr)
        {
            if (auto node = reader.createNode (e, false, false, {}))
            {
                node->setProperty (NodeProperties::uuid, entry.uuid, false);
                fileUids.emplace_back (uid, node->nodeID);
                touched.add (node.get());
            }

            continue;
        }

        auto& node = *entry.node;

        if (entry.fromPool && graph.getNodeForId (node.nodeID) != &node)
            graph.adoptNode (entry.node);   // may give it another ID: the map below follows

        if (! entry.fromPresetPool)
            reader.restoreState (firstChildIgnoringCase (e, "STATE"), node,
                                 e.getStringAttribute (NodeProperties::displayName));

        // The node's own properties become the element's (a void value marks one as gone: the
        // writer skips it). A block's settings are left to its state: a project may keep them
        // there alone, and a block from a preset's pool keeps the ones it has.
        const bool isBlock = node.getInternalPlugin() != nullptr;

        for (const auto& p : node.getProperties())
        {
            const auto name = p.name.toString();

            if (! e.hasAttribute (name) && (! isBlock || isNodeKey (name)))
                node.setProperty (name, juce::var(), false);
        }

        reader.readNodeAttributes (node, e, entry.uuid, ! entry.fromPresetPool);
        reader.applyWindowKeys (node, e, false);

        for (int t = 0; t < numPluginGUITypes; ++t)
            if (e.hasAttribute (WindowKeys::open ((PluginGUIType) t)) && windowKeysChanged != nullptr)
                windowKeysChanged (node.nodeID, entry.uuid, (PluginGUIType) t);

        fileUids.emplace_back (uid, node.nodeID);
        touched.add (&node);
    }

    const UidMap idsByUid (std::move (fileUids));
    ProjectReader::remapParentMacros (idsByUid, touched);
    MacroLevels::placeUnreachableAtTop (graph, touched, reader.problems);

    // 4. Wires become the element's. The graph removes a wire later, on the message loop,
    //    together with every identical one, so removing all and adding them again would
    //    lose the wires both graphs share: those stay (with the element's display data),
    //    the others go, the missing ones come.
    //    Looked up in sorted lists, not trees: the first of identical wires in the element counts.
    std::vector<GraphConnection> wanted;
    wanted.reserve (numElements);

    const auto links = TeleportLinks::wanted (graph);
    const std::set<GraphConnection> linkSet (links.begin(), links.end());

    for (auto* e : root.getChildIterator())
        if (e->getTagName().equalsIgnoreCase ("CONNECTION"))
            if (auto c = reader.readWire (*e, idsByUid))
                if (reader.keepsHiddenWire (*c, linkSet))
                    wanted.push_back (*c);

    auto wantedSorted = wanted;
    std::sort (wantedSorted.begin(), wantedSorted.end());
    wantedSorted.erase (std::unique (wantedSorted.begin(), wantedSorted.end()), wantedSorted.end());
    const auto isWanted = [&wantedSorted] (const GraphConnection& c) { return std::binary_search (wantedSorted.begin(), wantedSorted.end(), c); };

    // A wire whose removal is still posted (an undo just before, in the same pass of the
    // message loop) counts as gone: wanted again, it is added again, and so outlives the post.
    auto existing = graph.getConnections();   // sorted
    existing.erase (std::remove_if (existing.begin(), existing.end(), [this] (const GraphConnection& c) { return graph.isLeaving (c); }),
                    existing.end());

    for (const auto& c : existing)
        if (! isWanted (c))
            graph.removeConnection (c);

    std::vector<bool> done (wantedSorted.size(), false);
    const AudioProcessorGraph::RestoringWires restoring (graph);

    for (const auto& c : wanted)
    {
        const auto index = (size_t) (std::lower_bound (wantedSorted.begin(), wantedSorted.end(), c) - wantedSorted.begin());
        if (done[index])
            continue;

        done[index] = true;

        if (std::binary_search (existing.begin(), existing.end(), c))
            updateWireDisplay (graph, c);
        else
            graph.addConnection (c);
    }

}

} // namespace deduvave
