// The canvas's edits of the graph, and the wire drag handed to its helper.
#include "ui/structure/StructurePanel.h"

#include "ui/structure/CanvasSync.h"
#include "ui/structure/ConnectorComponent.h"
#include "ui/structure/WireDrag.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

// Starts a wire drag; dragConnector and endDraggingConnector then pass the later mouse events to
// the same helper, which holds the state of the drag between calls.
void StructurePanel::beginConnectorDrag (NodeAndChannel source, NodeAndChannel destination,
                                         bool sourceUniversal, bool destinationUniversal, const juce::MouseEvent& e)
{
    wireDrag->begin (source, destination, sourceUniversal, destinationUniversal, e);
}

void StructurePanel::dragConnector (const juce::MouseEvent& e)          { wireDrag->drag (e); }
void StructurePanel::endDraggingConnector (const juce::MouseEvent& e)   { wireDrag->end (e); }
ConnectorComponent* StructurePanel::getDraggedWire() const noexcept     { return wireDrag->getWire(); }

//==============================================================================
// Edits: each goes through the edits object, one undo step.
void StructurePanel::addConnectionAction (const Connection& connection)     { edits.addConnection (connection); }
void StructurePanel::deleteConnectionAction (const Connection& connection)  { edits.removeConnection (connection); }

// Edits deletes from its own copy of the selection, so the canvas's current one must be reported
// first.
void StructurePanel::deleteConnectionsAction()
{
    reportSelection();
    edits.deleteSelectedConnections();
}

void StructurePanel::deletePluginsAction()
{
    reportSelection();
    // Must come after the report, which reads this selection, and before the deletion, so that the
    // selection holds no component the deletion takes away.
    selection.deselectAll();
    edits.deleteSelection();
}

void StructurePanel::moveNodeAction (NodeID nodeId, juce::Point<int> position)
{
    // moveBlocks takes an offset, not a target: a block at (100, 50) sent to (130, 40) is moved by
    // (30, -10).
    edits.moveBlocks ({ nodeId }, position - document.getNodePosition (nodeId));
}

void StructurePanel::addPluginAction (juce::Point<int> point, const juce::PluginDescription& description)
{
    edits.addBlock (description, point);
}

void StructurePanel::createNewPlugin (const juce::PluginDescription& description, juce::Point<int> point,
                                      juce::uint32 parentMacroId, juce::uint32 nodeId, std::function<void (NodeID)> completion)
{
    edits.createNewPlugin (description, point, NodeID (parentMacroId), NodeID (nodeId), std::move (completion));
}

// Replaces the edits object's selection with the canvas's, as ids and connections rather than
// components. An empty canvas selection clears it. showEditedSelection goes the other way.
void StructurePanel::reportSelection()
{
    StructureEdits::Selection chosen;
    chosen.nodes = getSelectedNodes();
    for (auto& c : getSelectedConnections())
        chosen.connections.push_back (c);
    edits.setSelection (std::move (chosen));
}

void StructurePanel::showEditedSelection()
{
    updateComponents (-1);   // the graph's own change message may not have come yet
    selection.deselectAll();
    const auto& chosen = edits.getSelection();
    // Nodes and connections that have no component on the canvas are passed over.
    for (auto id : chosen.nodes)
        if (auto* block = findBlock (id))
            selection.addToSelection (block);
    for (auto& c : chosen.connections)
    {
        if (auto* wire = canvasSync->findWire (c))
            selection.addToSelection (wire);
    }
    tellMenusChanged();
}

// On the message thread the edit has run by the time this returns; from any other thread it is
// only queued, so the caller cannot count on its result yet.
void StructurePanel::postEdit (std::function<void (StructurePanel&)> edit)
{
    if (ThreadChecks::isMessageThread())
    {
        edit (*this);
        return;
    }
    juce::Component::SafePointer<StructurePanel> self (this);
    juce::MessageManager::callAsync ([self, edit = std::move (edit)]
    {
        // The canvas may have been deleted while the call was queued; the pointer is then null and
        // the edit is dropped.
        if (self != nullptr)
            edit (*self);
    });
}

} // namespace deduvave
