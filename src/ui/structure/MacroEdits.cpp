/*
 * Rewrites the flat graph so that blocks change level: each move sets the block's parent property,
 * and wires that no longer fit are taken out and returned in the Outcome. Both operations finish
 * by updating the teleport links, after the parents and wires have settled. An Outcome with
 * changed still false means the operation stopped early.
 */
#include "ui/structure/MacroEdits.h"
#include "ui/structure/ClipboardXml.h"
#include "engine/graph/MacroPins.h"
#include "catalogue/BlockCatalogue.h"
#include "catalogue/BlockRoles.h"
#include "engine/graph/TeleportLinks.h"
#include "engine/properties/NodeProperties.h"

#include <unordered_set>

namespace deduvave
{

namespace
{
    // The ends of a wire as the canvas draws them.
    NodeID shownSource (const GraphConnection& c) { return c.source.visibleNodeID.isValid() ? c.source.visibleNodeID : c.source.nodeID; }
    NodeID shownDest (const GraphConnection& c)   { return c.destination.visibleNodeID.isValid() ? c.destination.visibleNodeID : c.destination.nodeID; }
}

MacroEdits::Outcome MacroEdits::dissolve (StructureEdits& edits, NodeID macro)
{
    auto& graph = edits.getDocument().getGraph();
    Outcome outcome;

    if (! ClipboardXml::isMacro (graph.getNodeForId (macro)))
        return outcome;

    // Read first, while the macro is still in the graph; the members take this parent below.
    const auto parent = edits.getParentMacroOf (macro);

    for (auto* node : graph.getNodes())
    {
        // Direct members only: a block inside a nested macro keeps that macro as its parent and
        // moves along with it.
        if (ClipboardXml::parentOf (*node) != macro || node->nodeID == macro)
            continue;

        if (! parent.isValid() && ClipboardXml::isMacroPort (node))
            continue;   // has no place at the top level: goes with the macro

        node->setProperty (NodeProperties::parentMacro, (int) parent.uid, true);
        outcome.members.add (node->nodeID);
    }

    for (const auto& c : graph.getConnections())
        if (c.source.visibleNodeID == macro || c.destination.visibleNodeID == macro)
            if (graph.removeConnection (c))
                outcome.removed.push_back (c);

    // The macro goes with the ports left inside it (at the top level), the ports first.
    edits.removeNodes ({ macro });

    // Ports that moved up now belong to the parent macro, so its pins have to be worked out again.
    if (parent.isValid())
        MacroPins::update (graph, parent);

    TeleportLinks::update (graph);
    outcome.changed = true;
    return outcome;
}

MacroEdits::Outcome MacroEdits::make (StructureEdits& edits, const juce::Array<NodeID>& blocks, juce::Point<int> canvasSize)
{
    auto& document = edits.getDocument();
    auto& graph = document.getGraph();
    Outcome outcome;

    juce::Array<NodeID> members;
    std::unordered_set<juce::uint32> inside;   // the members, looked up once per wire

    // Unknown ids and repeats are dropped here, which lets the later loop use each member's node
    // without a null test.
    for (auto id : blocks)
        if (graph.getNodeForId (id) != nullptr && inside.insert (id.uid).second)
            members.add (id);

    // The middle of the members' box: edges at 100 and 300 give 200. It is taken before the Macro
    // block exists.
    const auto box = ClipboardXml::boundsOfPositions (document, members);
    const auto centre = members.isEmpty() ? canvasSize / 2
                                          : juce::Point<int> ((box.getX() + box.getRight()) / 2, (box.getY() + box.getBottom()) / 2);

    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> instance;

    if (auto* row = BlockCatalogue::findRow (BlockRoles::typeNameOf (GraphRole::macro)))
    {
        // A graph that has not been given a rate or block size yet reports none above 0, and the
        // plugin still needs usable values.
        const auto rate = graph.getSampleRate() > 0 ? graph.getSampleRate() : 44100.0;
        const auto blockSize = graph.getBlockSize() > 0 ? graph.getBlockSize() : 512;
        instance = document.getFormatManager().createPluginInstance (BlockCatalogue::describe (*row), rate, blockSize, error);
    }

    NodeID macro;

    // The document reports a failure; the selected blocks then stay where they are.
    if (! document.addFilterCallback (std::move (instance), error, centre, macro))
        return outcome;

    outcome.macro = macro;
    // Remembers whether a port block went in, since the macro's pins need an update in that case.
    bool portsMoved = false;

    for (auto id : members)
    {
        auto* node = graph.getNodeForId (id);
        node->setProperty (NodeProperties::parentMacro, (int) macro.uid, true);
        portsMoved = portsMoved || ClipboardXml::isMacroPort (node);
        outcome.members.add (id);
    }

    // Links stay: they are made again below for the blocks as they are now.
    for (const auto& c : graph.getConnections())
        if (! c.hidden && (inside.count (shownSource (c).uid) != 0) != (inside.count (shownDest (c).uid) != 0))
            if (graph.removeConnection (c))
                outcome.removed.push_back (c);

    // Parent 0 means no macro around it, so the new block sits on the top level even when the
    // moved blocks came from inside another macro.
    graph.getNodeForId (macro)->setProperty (NodeProperties::parentMacro, 0, false);

    if (portsMoved)
        MacroPins::update (graph, macro);

    TeleportLinks::update (graph);
    outcome.changed = true;
    return outcome;
}

} // namespace deduvave
