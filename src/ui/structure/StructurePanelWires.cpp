// Dragging wires between pins, and the canvas's edits of the graph.
#include "ui/structure/StructurePanel.h"

#include "ui/structure/ConnectorComponent.h"
#include "ui/structure/PinComponent.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "engine/NodeProperties.h"

namespace deduvave
{

namespace
{
    int kindOf (int channelIndex)           { return (int) PinAddress::of (channelIndex).type; }
    int indexWithinKind (int channelIndex)  { return PinAddress::of (channelIndex).port; }
}

PinComponent* StructurePanel::findPinAt (juce::Point<int> canvasPoint) const
{
    // Topmost first: where blocks overlap, the pin the user sees is the one that takes the drop.
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* block = dynamic_cast<ProcessingBlockComponent*> (getChildComponent (i)))
            if (block->isVisible() && block->getBounds().contains (canvasPoint))
                return dynamic_cast<PinComponent*> (block->getComponentAt (canvasPoint - block->getPosition()));
    return nullptr;
}

void StructurePanel::beginConnectorDrag (NodeAndChannel source, NodeAndChannel destination,
                                         bool sourceUniversal, bool destinationUniversal, const juce::MouseEvent& e)
{
    auto* picked = dynamic_cast<ConnectorComponent*> (e.eventComponent);
    if (picked != nullptr && wires.contains (picked))
    {
        const auto found = wiresByKey.find (WireKey::of (picked->getConnection()));
        if (found != wiresByKey.end() && found->second == picked)
            wiresByKey.erase (found);
        wires.removeObject (picked, false);
    }

    if (draggedWire.get() != picked)
        draggedWire.reset (picked);
    wireDragMovesExisting = true;

    if (picked == nullptr)
    {
        wireDragMovesExisting = false;
        draggedWire = std::make_unique<ConnectorComponent> (*this);
        auto& c = draggedWire->getConnectionForDrag();
        c.tension = -350;

        auto* colourBlock = findBlock (source.nodeID);
        if (colourBlock == nullptr)
            colourBlock = findBlock (destination.nodeID);
        c.colour = colourBlock != nullptr
                       ? juce::Colour::fromString (colourBlock->getProperty (NodeProperties::dominantColour, {}).toString()).darker (0.4f).getARGB()
                       : juce::Colours::white.getARGB();
        draggedWire->setConnection (draggedWire->getConnection());
    }

    auto& wire = *draggedWire;
    if (sourceUniversal)      wire.sourcePinUniversal = true;
    if (destinationUniversal) wire.destinationPinUniversal = true;

    auto& c = wire.getConnectionForDrag();
    if (c.source.nodeID != source.nodeID || c.source.channelIndex != source.channelIndex)
    {
        c.source = source;
        wire.update (false);
    }
    if (c.destination.nodeID != destination.nodeID || c.destination.channelIndex != destination.channelIndex)
    {
        c.destination = destination;
        wire.update (false);
    }

    addAndMakeVisible (wire);
    wire.setBounds (getLocalBounds());
    wire.toFront (false);
    selection.selectOnly (&wire);
    dragConnector (e);
}

void StructurePanel::dragConnector (const juce::MouseEvent& e)
{
    if (draggedWire == nullptr)
        return;

    auto& wire = *draggedWire;
    auto p = e.getEventRelativeTo (this).position;
    int kind = -1;

    if (auto* pin = findPinAt (p.toInt()))
    {
        auto c = wire.getConnection();
        if (! c.source.nodeID.isValid() && ! pin->isInput)
        {
            c.source = pin->pin;
            wire.sourcePinUniversal = pin->isUniversal;
        }
        else if (! c.destination.nodeID.isValid() && pin->isInput)
        {
            c.destination = pin->pin;
            wire.destinationPinUniversal = pin->isUniversal;
        }

        if (graphAccepts (c, wire.sourcePinUniversal || wire.destinationPinUniversal))
        {
            const auto r = pin->getBounds() + pin->getParentComponent()->getPosition();
            if (getOrientation() != 0)
                p = { (float) (pin->isInput ? r.getX() + 7 : r.getRight() - 7), (float) (r.getY() + r.getHeight() / 2 + 1) };
            else
                p = { (float) (r.getX() + r.getWidth() / 2), (float) r.getBottom() };

            if (wire.destinationPinUniversal)
                kind = kindOf (c.source.channelIndex);
            else if (wire.sourcePinUniversal)
                kind = kindOf (c.destination.channelIndex);
        }
    }

    if (wire.getConnection().source.nodeID.isValid())
        wire.end = p;
    else
        wire.start = p;
    wire.update (kind, true);
    wire.dragging = true;
}

bool StructurePanel::graphAccepts (const Connection& c, bool anyKind)
{
    auto& graph = getGraph();
    auto* src = graph.getNodeForId (c.source.nodeID);
    auto* dst = graph.getNodeForId (c.destination.nodeID);
    return src != nullptr && dst != nullptr
        && graph.canConnect (src, c.source.channelIndex, dst, c.destination.channelIndex, allowMultipleWires, anyKind);
}

void StructurePanel::dropFailed()
{
    selection.deselectAll();
    draggedWire.reset();
    sendChangeMessage();
}

void StructurePanel::endDraggingConnector (const juce::MouseEvent& e)
{
    if (draggedWire == nullptr)
        return;

    auto& wire = *draggedWire;
    auto c = wire.getConnection();
    wire.dragging = false;

    auto* pin = findPinAt (e.getEventRelativeTo (this).position.toInt());
    if (pin == nullptr)
        return dropFailed();

    if (c.source.nodeID.isValid())
    {
        if (! pin->isInput)
            return dropFailed();
        c.destination = pin->pin;
        wire.destinationPinUniversal = pin->isUniversal;
    }
    else
    {
        if (pin->isInput)
            return dropFailed();
        c.source = pin->pin;
        wire.sourcePinUniversal = pin->isUniversal;
    }

    if (! graphAccepts (c, wire.sourcePinUniversal || wire.destinationPinUniversal))
        return dropFailed();

    // A universal end takes the kind of the fixed end, keeping its index within the kind.
    if (wire.destinationPinUniversal)
    {
        const int kind = wire.signalKind != -1 ? wire.signalKind : kindOf (c.source.channelIndex);
        c.destination.channelIndex = indexWithinKind (c.destination.channelIndex) + kind;
        c.isMutable = true;
    }
    else if (wire.sourcePinUniversal)
    {
        const int kind = wire.signalKind != -1 ? wire.signalKind : kindOf (c.destination.channelIndex);
        c.source.channelIndex = indexWithinKind (c.source.channelIndex) + kind;
        c.isMutable = true;
    }
    else
    {
        c.isMutable = false;
    }

    if (c.source.channelIndex < 0 || c.destination.channelIndex < 0)
        return dropFailed();

    auto& kept = wire.getConnectionForDrag();
    kept.source = c.source;
    kept.destination = c.destination;
    kept.isMutable = c.isMutable;
    const auto dropped = kept;
    if (wiresByKey.count (WireKey::of (dropped)) != 0)
        draggedWire.reset();   // the pins are joined already: that wire shows the connection
    else
        addWire (draggedWire.release());
    addConnectionAction (dropped);
}

//==============================================================================
// Edits: each goes through the edits object, one undo step.
void StructurePanel::addConnectionAction (const Connection& connection)     { edits.addConnection (connection); }
void StructurePanel::deleteConnectionAction (const Connection& connection)  { edits.removeConnection (connection); }

void StructurePanel::deleteConnectionsAction()
{
    reportSelection();
    edits.deleteSelectedConnections();
}

void StructurePanel::deletePluginsAction()
{
    reportSelection();
    selection.deselectAll();
    edits.deleteSelection();
}

void StructurePanel::moveNodeAction (NodeID nodeId, juce::Point<int> position)
{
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
    for (auto id : chosen.nodes)
        if (auto* block = findBlock (id))
            selection.addToSelection (block);
    for (auto& c : chosen.connections)
    {
        const auto found = wiresByKey.find (WireKey::of (c));
        if (found != wiresByKey.end())
            selection.addToSelection (found->second);
    }
    tellMenusChanged();
}

void StructurePanel::BlockGestures::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        edits.beginGesture();
}

void StructurePanel::BlockGestures::mouseUp (const juce::MouseEvent&)
{
    edits.endGesture();
}

void StructurePanel::postEdit (std::function<void (StructurePanel&)> edit)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        edit (*this);
        return;
    }
    juce::Component::SafePointer<StructurePanel> self (this);
    juce::MessageManager::callAsync ([self, edit = std::move (edit)]
    {
        if (self != nullptr)
            edit (*self);
    });
}

} // namespace deduvave
