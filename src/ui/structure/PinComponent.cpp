/*
 * Shows one pin of a block with its marker, label, tooltip and menu, and turns presses on it into
 * wire drags on the canvas. The pin holds its node's id and looks the node up again at each use,
 * so a node that has gone is met as null. Label and note live in the node's properties under a
 * prefix made from side and index, which lets them outlast the component. A drag runs through the
 * panel as begin, drag and end, and the end may delete this pin. makeMarker gives the outline for
 * both painting and hit testing.
 */
#include "ui/structure/PinComponent.h"

#include "document/GraphHolderDocument.h"
#include "engine/block/InternalPlugin.h"
#include "look/ColourContrast.h"
#include "ui/structure/FilterButton.h"
#include "ui/structure/MenuAtPointer.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/structure/RenameDialog.h"
#include "ui/structure/StructurePanel.h"
#include "ui/structure/TouchInput.h"

namespace deduvave
{

namespace
{

    /** A stored label or note; an empty text counts as none (properties cannot be removed). */
    juce::String storedText (GraphNode& node, const juce::String& key)
    {
        // A property that was never set, or was reset with an empty var, is void and reads as no
        // text.
        const auto value = node.getProperty (key, {});
        return value.isVoid() ? juce::String() : value.toString();
    }
}

// The prefix is fixed here: input pin 0 stores its label under "InPin.0.Label". A pin with another
// index therefore reads other properties.
PinComponent::PinComponent (StructurePanel& p, NodeAndChannel pinIdentity, bool input, int pinIndex, bool universal)
    : pin (std::move (pinIdentity)), isInput (input), index (pinIndex), isUniversal (universal),
      panel (p), document (&p.getDocument()),
      propertyPrefix ((input ? "InPin." : "OutPin.") + juce::String (pinIndex) + ".")
{
    // Counted from 1, so input index 0 without a name of its own is "In1".
    defaultLabel = pin.pinLabel.isNotEmpty() ? pin.pinLabel : (input ? "In" : "Out") + juce::String (pinIndex + 1);
    // Painted from a cached image, so a change of label, colour or state shows after a repaint.
    setBufferedToImage (true);
    setPaintingIsUnclipped (true);

    auto* node = findNode();
    if (node == nullptr)
        return;

    // The larger of the real and the shown channel is the one numbered in the tooltip; the kind
    // below prefers the real channel when there is one.
    const int e = juce::jmax (pin.channelIndex, pin.visibleChannelIndex);
    const auto kind = signalTypeOf (pin.channelIndex >= 0 ? pin.channelIndex : pin.visibleChannelIndex);
    const auto side = input ? juce::String ("Input") : juce::String ("Output");
    const auto withName = [this] (juce::String text) { return pin.pinName.isNotEmpty() ? text + " | " + pin.pinName : text; };

    // The offsets make each kind count from 1: channel 4096 reads as MIDI 1, and channel 8192 as
    // value 1.
    if (kind == midiSignal)
        baseTooltip = withName ("MIDI " + side + ": " + juce::String (e - 4095));
    else if (kind == valueSignal || e >= (int) valueSignal)
        baseTooltip = withName ("Value " + side + ": " + juce::String (e - 8191));
    else if (node->getInternalPlugin() != nullptr)
        baseTooltip = withName ("Audio " + side + ": " + juce::String (e + 1));
    else if (auto* processor = node->getProcessor())
    {
        const auto found = processor->getOffsetInBusBufferForAbsoluteChannelIndex (input, e, busIndex);
        // A channel that falls in no bus is named "Main" with its plain number instead, counted
        // from 1.
        if (auto* bus = processor->getBus (input, busIndex); bus != nullptr && found >= 0)
            baseTooltip = bus->getName() + ": "
                        + juce::AudioChannelSet::getAbbreviatedChannelTypeName (bus->getCurrentLayout().getTypeOfChannel (found));
        else
            baseTooltip = "Main " + side + ": " + juce::String (e + 1);
    }

    setTooltip (baseTooltip + notePart (*node, storedText (*node, propertyPrefix + "Note")));
}

PinComponent::~PinComponent()
{
    // Waits for an activity walk in progress before the pin goes.
    const juce::ScopedLock lock (panel.getComponentLock());
}

GraphNode* PinComponent::findNode() const
{
    return document->getGraph().getNodeForId (pin.nodeID);
}

juce::String PinComponent::notePart (const GraphNode&, const juce::String& note) const
{
    return note.isNotEmpty() ? "\n\nNote: " + note : juce::String();
}

juce::String PinComponent::getLabel() const
{
    if (auto* node = findNode())
    {
        // Read from the node at each call, so the label follows the property without a copy to
        // keep in step.
        const auto stored = storedText (*node, propertyPrefix + "Label");
        if (stored.isNotEmpty())
            return stored;
    }
    return defaultLabel;
}

SignalType PinComponent::getKind() const noexcept
{
    // With neither channel set the address is clamped to 0, so a negative one never reaches
    // PinAddress.
    const int channel = pin.channelIndex >= 0 ? pin.channelIndex : pin.visibleChannelIndex;
    return PinAddress::of (juce::jmax (0, channel)).type;
}

//==============================================================================
juce::Colour PinComponent::getMarkerColour() const
{
    // Activity outranks the connected look, and a bypassed node outranks the brightened colour.
    if (active)
    {
        if (ProcessingBlockComponent::isNodeBypassed (findNode()))
            return juce::Colours::darkred;
        return brightenedBy (colour, 0.4f);
    }
    return connected ? darkenedBy (colour, 0.4f) : colour;
}

// Builds the outline in component coordinates. Orientation 0 places it at fixed heights down to y
// 68, so the component has to be at least that tall; the other orientation centres it on the
// height.
juce::Path PinComponent::makeMarker() const
{
    juce::Path p;
    const auto kind = getKind();
    const float W = (float) getWidth(), H = (float) getHeight();

    if (panel.getOrientation() == 0)
    {
        if (compact)
        {
            p.addRectangle (1.0f, 1.0f, 4.0f, 4.0f);
            return p;
        }
        // The centre sits one pixel further right except for values: at width 20 an audio marker
        // is centred on 11 and runs from 6 to 16.
        const float cx = kind == valueSignal ? W / 2.0f : W / 2.0f + 1.0f;
        const float l = cx - 5.0f, r = cx + 5.0f;
        if (kind == audioSignal)
        {
            // Two stacked triangles, pointing up for an input and down for an output.
            if (isInput) { p.addTriangle (l, 68, cx, 63, r, 68); p.addTriangle (l, 63, cx, 58, r, 63); }
            else         { p.addTriangle (l, 58, r, 58, cx, 63); p.addTriangle (l, 63, r, 63, cx, 68); }
        }
        else if (kind == midiSignal)
        {
            if (isInput) p.addTriangle (l, 68, cx, 61, r, 68);
            else         p.addTriangle (l, 61, r, 61, cx, 68);
        }
        else
        {
            const float pi = juce::MathConstants<float>::pi;
            if (isInput)
            {
                p.startNewSubPath (l, 68.0f);
                // Sweeps the upper half of an ellipse from left to right, its top at y 62. The
                // float steps need not land on the last angle, so the line after the loop sets the
                // exact corner.
                for (float a = 1.5f * pi + 0.05f; a < 2.5f * pi; a += 0.05f)
                    p.lineTo (cx + 5.0f * std::sin (a), 68.0f - 6.0f * std::cos (a));
                p.lineTo (r, 68.0f);
            }
            else
            {
                p.startNewSubPath (r, 62.0f);
                // The same half ellipse turned over: from the right corner at y 62 down to 68 and
                // back up to the left one.
                for (float a = 0.5f * pi + 0.05f; a < 1.5f * pi; a += 0.05f)
                    p.lineTo (cx + 5.0f * std::sin (a), 62.0f - 6.0f * std::cos (a));
                p.lineTo (l, 62.0f);
            }
            p.closeSubPath();
        }
        return p;
    }

    if (compact)
    {
        p.addRectangle (0.0f, 1.0f, 4.0f, 4.0f);
        // Leaves 7 px on the outer side either way: at width 40 an output square covers 29 to 33.
        p.applyTransform (juce::AffineTransform::translation (isInput ? 7.0f : W - 11.0f, 0.0f));
        return p;
    }

    const float cy = H / 2.0f + 0.5f, t = cy - 5.0f, b = cy + 5.0f;
    float shapeWidth = 0.0f;
    if (kind == audioSignal)
    {
        // The shapes are built from x 0 and moved into place at the end; shapeWidth lets an output
        // be aligned by its right edge.
        p.addTriangle (0, b, 5, cy, 0, t);
        p.addTriangle (5, b, 10, cy, 5, t);
        shapeWidth = 10.0f;
    }
    else if (kind == midiSignal)
    {
        p.addTriangle (0.0f, b, isInput ? 6.0f : 7.0f, cy, 0.0f, t);
        shapeWidth = 7.0f;
    }
    else
    {
        const float o = isInput ? 0.0f : 1.0f;
        // JUCE measures arc angles clockwise from the top, so 0 to pi is the right half, and
        // closing the path adds the straight left side.
        p.addCentredArc (-0.25f * o, cy, 6.0f + 0.5f * o, 5.0f, 0.0f, 0.0f, juce::MathConstants<float>::pi, true);
        p.closeSubPath();
        shapeWidth = 6.0f;
    }
    // Inputs start 14 px from the left and outputs end 14 px from the right: at width 100 an audio
    // output covers 76 to 86.
    p.applyTransform (juce::AffineTransform::translation (isInput ? 14.0f : W - 14.0f - shapeWidth, 0.0f));
    return p;
}

juce::Rectangle<int> PinComponent::getMarkArea() const
{
    if (compact)
        return getLocalBounds();
    constexpr float reach = 3.0f;
    // Three pixels of slack make the marker easier to hit; the clip keeps the area inside the
    // component.
    return makeMarker().getBounds().expanded (reach).getSmallestIntegerContainer().getIntersection (getLocalBounds());
}

bool PinComponent::hitTest (int x, int y)
{
    // Points on the label are refused, so a press there goes to the block behind.
    return getMarkArea().contains (x, y);
}

void PinComponent::paint (juce::Graphics& g)
{
    // The mark lies on the block's coloured body and the label on its frame: the rule's
    // colours (the wire's, the canvas's darkened) are moved where they would not read there.
    const auto canvas = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).withAlpha (1.0f);
    auto* block = dynamic_cast<ProcessingBlockComponent*> (getParentComponent());
    auto readable = [&] (juce::Colour c, juce::Colour under, float minimumRatio)
    {
        // The block's colours may be see-through, so contrast is measured against their blend with
        // the opaque canvas. Without a parent block the colour stays as it is.
        return block != nullptr ? ColourContrast::readableOn (c, canvas.overlaidWith (under), minimumRatio) : c;
    };

    g.setColour (readable (getMarkerColour(), block != nullptr ? block->getBodyColour() : canvas, ColourContrast::minimumMarkContrast));
    g.fillPath (makeMarker());

    auto* node = findNode();
    if (compact || node == nullptr)
        return;

    g.setColour (readable (connected ? darkenedBy (colour, 1.0f) : darkenedBy (canvas, 0.8f),
                           block != nullptr ? block->getFrameColour() : canvas, ColourContrast::smallTextColourContrast));
    g.setFont (connected ? font.withStyle (juce::Font::underlined) : font);
    const auto text = getLabel();

    if (panel.getOrientation() == 0)
    {
        const int w2 = getWidth() / 2;
        juce::Graphics::ScopedSaveState state (g);
        // Turns the text a quarter turn so it reads upwards. The box around the pivot at y 39
        // lands on the full width and on y 0 to 53, with the text starting at the bottom, just
        // clear of the marker.
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, (float) w2, 39.0f));
        g.drawText (text, w2 - 14, 39 - w2, 53, getWidth(), juce::Justification::centredLeft, true);
        return;
    }

    const int W = getWidth();
    // Keeps 28 px on the marker's side free: at width 100 an input label has 28 to 100 and an
    // output label 0 to 72. The limits stop a narrow pin from giving a negative width.
    g.drawText (text, isInput ? juce::jmin (28, W) : 0, 0, juce::jmax (0, W - 28), getHeight(),
                isInput ? juce::Justification::centredLeft : juce::Justification::centredRight, true);
}

//==============================================================================
void PinComponent::mouseEnter (const juce::MouseEvent& e)
{
    // Passed on in the parent's coordinates, since JUCE treats moving onto a child as leaving the
    // parent.
    if (auto* parent = getParentComponent())
        parent->mouseEnter (e.getEventRelativeTo (parent));
}

void PinComponent::mouseExit (const juce::MouseEvent& e)
{
    if (auto* parent = getParentComponent())
        parent->mouseExit (e.getEventRelativeTo (parent));
}

void PinComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
    {
        // The end that follows the mouse: it has no node yet, and the pin takes the other end
        // according to its side.
        const NodeAndChannel loose (NodeID(), 0, NodeID(), -1);
        const auto source = isInput ? loose : pin;
        const auto destination = isInput ? pin : loose;

        bool inUse = false;
        auto& graph = document->getGraph();
        // A link counts when it has a node at its far end and uses this pin's own channel.
        if (auto* from = graph.getNodeForId (source.nodeID))
            for (auto& link : from->outputs)
                inUse = inUse || (link.otherNode != nullptr && link.thisChannel == source.channelIndex);
        if (auto* to = graph.getNodeForId (destination.nodeID))
            for (auto& link : to->inputs)
                inUse = inUse || (link.otherNode != nullptr && link.thisChannel == destination.channelIndex);

        // A pin already in use starts another wire when the panel allows several.
        if (! inUse || panel.getAllowMultipleWires())
        {
            if (auto* parent = getParentComponent())
                parent->repaint();
            panel.beginConnectorDrag (source, destination, isUniversal && ! isInput, isUniversal && isInput, e);
        }
    }

    // On a touch device the menu waits for the hold, while the wire drag above has already begun;
    // moving the finger is what tells the two apart.
    if (TouchInput::isOnTouchDevice())
        longPress.begin();
    else if (e.mods.isPopupMenu())
        showPopupMenu();
}

void PinComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Small jitter of a resting finger keeps the hold alive: 5.4 px rounds to 5 and is ignored,
    // 5.6 rounds to 6 and cancels it.
    if (TouchInput::isOnTouchDevice() && juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) >= 6)
        longPress.cancel();
    if (e.mods.isPopupMenu())
        return;

    panel.dragConnector (e);
    auto& viewport = panel.getViewport();
    // autoScroll expects viewport coordinates; it scrolls once the pointer is within 21 px of an
    // edge, by at most 5 px at a time.
    const auto inViewport = viewport.getLocalPoint (this, e.getPosition());
    viewport.autoScroll (inViewport.x, inViewport.y, 21, 5);
}

void PinComponent::mouseUp (const juce::MouseEvent& e)
{
    longPress.release();
    // Taken before the drag ends, as this pin may be deleted by that call; nothing after it may
    // touch a member.
    juce::Component::SafePointer<juce::Component> parent (getParentComponent());
    panel.endDraggingConnector (e);   // may rebuild the pins, this one included
    if (parent != nullptr)
        parent->repaint();
}

//==============================================================================
juce::PopupMenu PinComponent::buildPopupMenu() const
{
    juce::PopupMenu m;
    m.addItem (renameItem, "Rename port");
    // Offered when a label is stored, as there is otherwise nothing to reset.
    if (auto* node = findNode(); node != nullptr && storedText (*node, propertyPrefix + "Label").isNotEmpty())
        m.addItem (defaultNameItem, "Set default name");
    m.addSeparator();
    m.addItem (noteItem, "Add/edit a note");
    return m;
}

void PinComponent::showPopupMenu()
{
    // Kept in a member because the menu is shown asynchronously and this method returns at once.
    menu = std::make_unique<juce::PopupMenu> (buildPopupMenu());
    juce::Component::SafePointer<PinComponent> safe (this);
    menu->showMenuAsync (MenuAtPointer::options(), [safe] (int result)
    {
        if (safe != nullptr)
            safe->handleMenuResult (result);
    });
}

void PinComponent::handleMenuResult (int result)
{
    // JUCE reports 0 when a menu closes without a choice.
    auto* node = findNode();
    if (node == nullptr || result == 0)
        return;

    // The prompt answers later: by then the pin may be rebuilt or gone, so the callbacks find
    // the node again by id and touch the pin only through a SafePointer.
    juce::Component::SafePointer<PinComponent> safe (this);
    juce::WeakReference<StructurePanel> canvas (&panel);
    const auto nodeId = pin.nodeID;
    const auto prefix = propertyPrefix;
    auto nodeNow = [canvas, nodeId]() -> GraphNode*
    {
        return canvas != nullptr ? canvas->getGraph().getNodeForId (nodeId) : nullptr;
    };

    if (result == renameItem)
    {
        RenameDialog::getInstance()->show (getLabel(), this, [safe, nodeNow, prefix] (const juce::String& text)
        {
            auto* n = nodeNow();
            // Confirming the prompt unchanged stores nothing, so a default label isn't turned into
            // a stored one.
            if (n == nullptr || safe == nullptr || text == safe->getLabel())
                return;
            n->setProperty (prefix + "Label", text, false);
            // Rebuilt from the base text each time, so an earlier note doesn't pile up in it.
            safe->setTooltip (safe->baseTooltip + safe->notePart (*n, storedText (*n, prefix + "Note")));
            safe->repaint();
        }, false, "Rename", "Name");
    }
    else if (result == defaultNameItem)
    {
        // An empty var stands for no label, and getLabel then falls back to the default.
        node->setProperty (prefix + "Label", juce::var(), false);
        setTooltip (baseTooltip + " (" + defaultLabel + ")" + notePart (*node, storedText (*node, prefix + "Note")));
        repaint();
    }
    else if (result == noteItem)
    {
        RenameDialog::getInstance()->show (storedText (*node, prefix + "Note"), this, [safe, nodeNow, prefix] (const juce::String& text)
        {
            auto* n = nodeNow();
            if (n == nullptr)
                return;
            // The note is stored even if the pin has been rebuilt meanwhile; a new pin reads it in
            // its constructor.
            n->setProperty (prefix + "Note", text, false);
            if (safe != nullptr)
                safe->setTooltip (safe->baseTooltip + " (" + storedText (*n, prefix + "Label") + ")" + safe->notePart (*n, text));
        }, true, "Add/edit a note", "Note");
    }
}

} // namespace deduvave
