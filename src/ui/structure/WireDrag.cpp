/*
 * Carries one wire from press to drop. begin() adopts a wire picked up from the canvas or makes a
 * new one, drag() moves its loose end and snaps it to a pin the graph would accept, and end()
 * checks the pin again before handing the wire to canvasSync and recording the connection. The
 * loose end is the one whose node ID is invalid, and the wire's own connection keeps it so until a
 * drop succeeds. With no wire held, drag() and end() do nothing.
 */
#include "ui/structure/WireDrag.h"

#include "engine/properties/NodeProperties.h"
#include "look/ColourContrast.h"
#include "ui/structure/CanvasSync.h"
#include "ui/structure/ConnectorComponent.h"
#include "ui/structure/PinComponent.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/structure/StructurePanel.h"

namespace deduvave
{

namespace
{
    // The type's integer value is also the channel offset of that kind: end() adds it to an index
    // within the kind to get a full channel index.
    int kindOf (int channelIndex)           { return (int) PinAddress::of (channelIndex).type; }
    int indexWithinKind (int channelIndex)  { return PinAddress::of (channelIndex).port; }
}

WireDrag::WireDrag (StructurePanel& c) : canvas (c) {}
WireDrag::~WireDrag() = default;

// The search stops at the first visible block under the point. If that spot of the block is not a
// pin the result is null, even when a block beneath has one there.
PinComponent* WireDrag::findPinAt (juce::Point<int> canvasPoint) const
{
    // Topmost first: where blocks overlap, the pin the user sees is the one that takes the drop.
    for (int i = canvas.getNumChildComponents(); --i >= 0;)
        if (auto* block = dynamic_cast<ProcessingBlockComponent*> (canvas.getChildComponent (i)))
            if (block->isVisible() && block->getBounds().contains (canvasPoint))
                return dynamic_cast<PinComponent*> (block->getComponentAt (canvasPoint - block->getPosition()));
    return nullptr;
}

void WireDrag::begin (NodeAndChannel source, NodeAndChannel destination,
                      bool sourceUniversal, bool destinationUniversal, const juce::MouseEvent& e)
{
    // Null when the drag started on something other than a wire, such as a pin; a new wire is then
    // made below.
    auto* picked = dynamic_cast<ConnectorComponent*> (e.eventComponent);
    if (auto pickedUp = canvas.canvasSync->takeWire (picked))
        pickedUp.release();   // owned by the drag from here on

    // Resetting a unique_ptr to the pointer it already holds would delete the wire, hence the
    // test. With `picked` null, this deletes a wire left from an earlier drag.
    if (wire.get() != picked)
        wire.reset (picked);

    if (picked == nullptr)
    {
        wire = std::make_unique<ConnectorComponent> (canvas);
        auto& c = wire->getConnectionForDrag();
        c.tension = -350;

        // The colour comes from the source's block if there is one, else from the destination's,
        // since a new wire may start at either end.
        auto* colourBlock = canvas.findBlock (source.nodeID);
        if (colourBlock == nullptr)
            colourBlock = canvas.findBlock (destination.nodeID);
        const auto ruled = colourBlock != nullptr
                               ? juce::Colour::fromString (colourBlock->getProperty (NodeProperties::dominantColour, {}).toString()).darker (0.4f)
                               : juce::Colours::white;
        // A dark block's wire could come out in nearly the canvas's own colour.
        c.colour = ColourContrast::readableOn (ruled, wire->getCanvasBackground(), ColourContrast::minimumMarkContrast)
                       .withAlpha (ruled.getAlpha()).getARGB();
        wire->setConnection (wire->getConnection());
    }

    auto& dragged = *wire;
    if (sourceUniversal)      dragged.sourcePinUniversal = true;
    if (destinationUniversal) dragged.destinationPinUniversal = true;

    // An end passed in with an invalid node ID overwrites the old one here, which is how a
    // picked-up wire gets its loose end.
    auto& c = dragged.getConnectionForDrag();
    if (c.source.nodeID != source.nodeID || c.source.channelIndex != source.channelIndex)
    {
        c.source = source;
        dragged.update (false);
    }
    if (c.destination.nodeID != destination.nodeID || c.destination.channelIndex != destination.channelIndex)
    {
        c.destination = destination;
        dragged.update (false);
    }

    canvas.addAndMakeVisible (dragged);
    // While dragged, the wire covers the whole canvas, so its start and end can be given in canvas
    // coordinates.
    dragged.setBounds (canvas.getLocalBounds());
    dragged.toFront (false);
    canvas.getSelection().selectOnly (&dragged);
    drag (e);
}

void WireDrag::drag (const juce::MouseEvent& e)
{
    if (wire == nullptr)
        return;

    auto& dragged = *wire;
    auto p = e.getEventRelativeTo (&canvas).position;
    int kind = -1;

    if (auto* pin = findPinAt (p.toInt()))
    {
        // A copy: hovering over a pin must not fill in the wire's own connection, or the next
        // drag() would no longer know which end is loose.
        auto c = dragged.getConnection();
        if (! c.source.nodeID.isValid() && ! pin->isInput)
        {
            c.source = pin->pin;
            dragged.sourcePinUniversal = pin->isUniversal;
        }
        else if (! c.destination.nodeID.isValid() && pin->isInput)
        {
            c.destination = pin->pin;
            dragged.destinationPinUniversal = pin->isUniversal;
        }

        if (graphAccepts (c, dragged.sourcePinUniversal || dragged.destinationPinUniversal))
        {
            // Pin bounds are relative to the block, so the block's position is added. For a 20 x
            // 10 pin at canvas (100, 40), a non-zero orientation snaps an input to (107, 46) and
            // an output to (113, 46); orientation 0 snaps both to (110, 50).
            const auto r = pin->getBounds() + pin->getParentComponent()->getPosition();
            if (canvas.getOrientation() != 0)
                p = { (float) (pin->isInput ? r.getX() + 7 : r.getRight() - 7), (float) (r.getY() + r.getHeight() / 2 + 1) };
            else
                p = { (float) (r.getX() + r.getWidth() / 2), (float) r.getBottom() };

            // Only a universal pin sets a kind, taken from the opposite end; otherwise it stays
            // -1.
            if (dragged.destinationPinUniversal)
                kind = kindOf (c.source.channelIndex);
            else if (dragged.sourcePinUniversal)
                kind = kindOf (c.destination.channelIndex);
        }
    }

    if (dragged.getConnection().source.nodeID.isValid())
        dragged.end = p;
    else
        dragged.start = p;
    dragged.update (kind, true);
    dragged.dragging = true;
}

bool WireDrag::graphAccepts (const Connection& c, bool anyKind) const
{
    auto& graph = canvas.getGraph();
    auto* src = graph.getNodeForId (c.source.nodeID);
    auto* dst = graph.getNodeForId (c.destination.nodeID);
    return src != nullptr && dst != nullptr
        && graph.canConnect (src, c.source.channelIndex, dst, c.destination.channelIndex, canvas.getAllowMultipleWires(), anyKind);
}

void WireDrag::dropFailed()
{
    // begin() selected this wire, so the selection has to let go of it before reset() deletes it.
    canvas.getSelection().deselectAll();
    wire.reset();
    canvas.sendChangeMessage();
}

void WireDrag::end (const juce::MouseEvent& e)
{
    if (wire == nullptr)
        return;

    auto& dragged = *wire;
    // Also a copy. It reaches the wire only after the checks below have passed, so a refused drop
    // never leaves a half-changed connection.
    auto c = dragged.getConnection();
    dragged.dragging = false;

    auto* pin = findPinAt (e.getEventRelativeTo (&canvas).position.toInt());
    if (pin == nullptr)
        return dropFailed();

    if (c.source.nodeID.isValid())
    {
        // A wire runs from an output to an input, so a loose destination cannot land on an output,
        // nor a loose source on an input.
        if (! pin->isInput)
            return dropFailed();
        c.destination = pin->pin;
        dragged.destinationPinUniversal = pin->isUniversal;
    }
    else
    {
        if (pin->isInput)
            return dropFailed();
        c.source = pin->pin;
        dragged.sourcePinUniversal = pin->isUniversal;
    }

    if (! graphAccepts (c, dragged.sourcePinUniversal || dragged.destinationPinUniversal))
        return dropFailed();

    // A universal end takes the kind of the fixed end, keeping its index within the kind.
    if (dragged.destinationPinUniversal)
    {
        // A kind already set on the wire wins over the fixed end's. A pin at index 2 within its
        // kind then becomes channel 2 + kind.
        const int kind = dragged.signalKind != -1 ? dragged.signalKind : kindOf (c.source.channelIndex);
        c.destination.channelIndex = indexWithinKind (c.destination.channelIndex) + kind;
        c.isMutable = true;
    }
    else if (dragged.sourcePinUniversal)
    {
        const int kind = dragged.signalKind != -1 ? dragged.signalKind : kindOf (c.destination.channelIndex);
        c.source.channelIndex = indexWithinKind (c.source.channelIndex) + kind;
        c.isMutable = true;
    }
    else
    {
        c.isMutable = false;
    }

    if (c.source.channelIndex < 0 || c.destination.channelIndex < 0)
        return dropFailed();

    auto& kept = dragged.getConnectionForDrag();
    kept.source = c.source;
    kept.destination = c.destination;
    kept.isMutable = c.isMutable;
    // `kept` lives inside the wire, which may be deleted on the next lines, so the action at the
    // end works from this copy.
    const auto dropped = kept;
    if (canvas.canvasSync->findWire (dropped) != nullptr)
        wire.reset();   // the pins are joined already: that wire shows the connection
    else
    {
        // Dragged on top of everything; dropped, it goes back behind the blocks with the
        // other wires, so it never takes the presses meant for the pins it passes.
        auto* placed = wire.release();
        // The visible flag set in begin() outlasts the removal, so addChildComponent is enough to
        // show the wire at its new depth.
        canvas.removeChildComponent (placed);
        canvas.addChildComponent (placed, 1);
        canvas.canvasSync->addWire (placed);
    }
    canvas.addConnectionAction (dropped);
}

void WireDrag::cancel() noexcept
{
    wire.reset();
}

} // namespace deduvave
