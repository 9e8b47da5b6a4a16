// The frame of one editor in a multi-editor tab.
#include "ui/workspace/MultiEditor.h"

#include "inspector/ButtonPropertyComponent.h"
#include "inspector/EditorWithProperties.h"
#include "inspector/NodeInspectorRows.h"
#include "inspector/PropertyListBuilder.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/structure/StructurePanel.h"
#include "ui/workspace/UIRoot.h"

namespace deduvave
{

namespace
{
    // The cast picks the overload that takes 0 to 255 instead of the float one: 0x38 is 56 of 255,
    // about 22 % opaque, and 0x78 is 120, about 47 %.
    const juce::Colour overlayColour = juce::Colours::white.withAlpha ((juce::uint8) 0x38);
    const juce::Colour selectedOverlayColour = juce::Colours::white.withAlpha ((juce::uint8) 0x78);

    void drawCaption (juce::Graphics& g, const juce::String& caption, juce::Rectangle<int> area, juce::Colour colour)
    {
        g.setColour (colour);
        g.setFont (20.0f);
        // The text keeps 5 pixels clear on each side, so a 320 x 200 area leaves 310 x 190. A
        // frame narrower than 10 pixels gives 0 and not a negative width.
        g.drawFittedText (caption, area.getX() + 5, area.getY() + 5, juce::jmax (0, area.getWidth() - 10),
                          juce::jmax (0, area.getHeight() - 10), juce::Justification::centred, 2);
    }
}

/** The cover of a panel editor in edit mode: it takes the clicks meant for the frame. */
class MultiEditor::Shell::Overlay : public juce::Component
{
public:
    explicit Overlay (Shell& s) : shell (s)   { setBufferedToImage (true); }

    void paint (juce::Graphics& g) override
    {
        if (shell.getMode() != edit)
            return;
        g.fillAll (colour);
        drawCaption (g, caption, getLocalBounds(), colour.contrasting (1.0f).withAlpha (1.0f));
    }

    // The frame compares and drags in its own coordinates, so events caught by the overlay are
    // converted before they are passed on.
    void mouseDown (const juce::MouseEvent& e) override  { shell.mouseDown (e.getEventRelativeTo (&shell)); }
    void mouseDrag (const juce::MouseEvent& e) override  { shell.mouseDrag (e.getEventRelativeTo (&shell)); }
    void mouseUp (const juce::MouseEvent& e) override    { shell.mouseUp (e.getEventRelativeTo (&shell)); }

    // The overlay is cached as an image, so a new colour shows only after a repaint, which
    // setSelected asks for.
    juce::Colour colour = overlayColour;
    juce::String caption;

private:
    Shell& shell;
};

//==============================================================================
MultiEditor::Shell::Shell (MultiEditor& o, NodeID id, Status s, int z)
    : PropertyComponentsExposer ("Multieditor"),
      constrainer (o), owner (o), status (s), zOrder (z), nodeId (id)
{
    auto& random = juce::Random::getSystemRandom();
    // Each channel lies between 55 and 254, which keeps the frame's colour away from black.
    const auto r = (juce::uint8) (55 + random.nextInt (200));
    const auto g = (juce::uint8) (55 + random.nextInt (200));
    const auto b = (juce::uint8) (55 + random.nextInt (200));
    colour = juce::Colour (r, g, b);
    setBufferedToImage (true);

    if (auto* node = getNode())
    {
        // The frame has no bounds yet, so this stores 0 for both; the real position follows
        // through moved() once the frame is placed.
        node->setProperty ("X", getX(), true);
        node->setProperty ("Y", getY(), true);
    }
}

MultiEditor::Shell::~Shell()
{
    owner.getRoot().getBlocksPicker().exposerGoing (*this);
    if (editor != nullptr)
        editor->removeComponentListener (this);
    // The node holds this frame as a subscriber, so it must be unsubscribed before the frame is
    // gone.
    followNode (false);
    overlay.reset();
    cornerResizer.reset();
}

juce::Component* MultiEditor::Shell::getOverlay() const noexcept
{
    return overlay.get();
}

GraphNode* MultiEditor::Shell::getNode() const
{
    // Looked up afresh on each call, since the node can leave the graph while the frame lives;
    // callers must expect null.
    return owner.getRoot().getDocument().getGraph().getNodeForId (nodeId);
}

void MultiEditor::Shell::followNode (bool shouldFollow)
{
    // Leaving the old node first means that repeated calls never leave a subscription behind on a
    // node no longer held.
    if (followed != nullptr)
        followed->removePropertySubscriber (this);

    followed = shouldFollow ? getNode() : nullptr;

    if (followed != nullptr)
        followed->addPropertySubscriber (this);
}

// Undoes binding and loading in one go, also from within the editor's deletion. The listeners and
// the overlay, which is a child of the editor, are dropped while the pointer still holds. Going
// back to created is what lets attachPluginEditor bind another editor to this frame; the selection
// and mode stay as they are.
void MultiEditor::Shell::releaseEditor()
{
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        editor->removeComponentListener (&owner);
    }

    overlay.reset();
    cornerResizer.reset();
    followNode (false);
    editor = nullptr;
    panelEditor = false;
    status = created;
    repaint();
}

void MultiEditor::Shell::setCaption (const juce::String& text)
{
    caption = text;
    if (overlay != nullptr)
        overlay->caption = text;
}

//==============================================================================
void MultiEditor::Shell::bindEditor (juce::AudioProcessorEditor* e)
{
    if (e == nullptr)
        return;

    editor = e;
    editor->addComponentListener (this);

    // Either way the status is not yet attached or loaded, so neither resized() nor
    // componentMovedOrResized passes the change back to the other side.
    if (getWidth() != 0 && getHeight() != 0)
        editor->setBounds (getBounds());
    else
        setSize (editor->getWidth(), editor->getHeight());

    status = attached;
}

void MultiEditor::Shell::loadPluginEditor (juce::ComponentListener* listener, Mode newMode)
{
    if (status != attached || editor == nullptr)
        return;

    editor->setBounds (getBounds());
    if (listener != nullptr)
        editor->addComponentListener (listener);
    setVisible (true);

    auto* withProperties = dynamic_cast<EditorWithProperties*> (editor);
    // An editor that is not an EditorWithProperties counts as ordinary: it gets no overlay and is
    // hidden in edit mode.
    panelEditor = withProperties != nullptr && withProperties->isPanelEditor();

    if (panelEditor)
    {
        overlay = std::make_unique<Overlay> (*this);
        overlay->caption = caption;
        editor->addAndMakeVisible (*overlay);
        overlay->setBounds (0, 0, getWidth(), getHeight());
        overlay->toFront (false);
    }

    constrainer.setSizeLimits (limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);
    followNode (true);

    // The amounts are for top, left, bottom and right. Asking for 10000 pixels at the top and
    // left, more than a usual frame has, keeps it from crossing those edges at all; at the bottom
    // and right it may go out until 10 pixels are left.
    constrainer.setMinimumOnscreenAmounts (10000, 10000, 10, 10);

    if (limits.resizable)
    {
        cornerResizer = std::make_unique<juce::ResizableCornerComponent> (this, &constrainer);
        addAndMakeVisible (*cornerResizer);
        cornerResizer->setAlwaysOnTop (true);
    }

    status = loaded;

    // The mode arrives after the editor has settled in.
    juce::Component::SafePointer<Shell> self (this);
    juce::MessageManager::callAsync ([self, newMode]
    {
        // Forced because a new frame already has the mode use: without it a tab in use mode would
        // return early and never show the editor. The weak pointer covers a frame deleted before
        // the message arrives.
        if (self != nullptr)
            self->setMode (newMode, true);
    });
}

// Works only on a loaded frame. The frame keeps its pointer to the editor and goes on listening to
// it, so the pair is still attached and can be loaded again without binding.
void MultiEditor::Shell::unloadPluginEditor (juce::ComponentListener* listener)
{
    if (editor == nullptr || status != loaded)
        return;

    setVisible (false);
    editor->setVisible (false);
    if (listener != nullptr)
        editor->removeComponentListener (listener);

    if (overlay != nullptr)
    {
        editor->removeChildComponent (overlay.get());
        overlay.reset();
    }

    // The editor leaves as it came: resizable as it was (its limits were never touched), and
    // it takes clicks again.
    editor->setResizable (limits.resizable, limits.resizable);
    editor->setInterceptsMouseClicks (true, true);

    cornerResizer.reset();
    followNode (false);
    status = attached;
}

void MultiEditor::Shell::setMode (Mode m, bool force)
{
    if (m == mode && ! force)
        return;

    mode = m;
    repaint();

    if (editor != nullptr && status == loaded)
    {
        editor->setVisible (m == use || panelEditor);

        if (limits.resizable)
            editor->setResizable (m == edit, m == edit);

        if (panelEditor && overlay != nullptr)
        {
            editor->setInterceptsMouseClicks (m == use, m == use);
            editor->setWantsKeyboardFocus (m == use);
            overlay->setVisible (m == edit);
            overlay->repaint();
        }
    }

    if (cornerResizer != nullptr)
    {
        // The resizer was made without bounds, so it is placed here as well as in resized(). In a
        // 320 x 200 frame it sits at (296, 176).
        cornerResizer->setVisible (limits.resizable && m == edit);
        cornerResizer->setBounds (getWidth() - resizerSize, getHeight() - resizerSize, resizerSize, resizerSize);
    }

    setInterceptsMouseClicks (m == edit, m == edit);
}

void MultiEditor::Shell::setSelected (bool s, bool force)
{
    // The frame's own mode decides, and force does not override it: outside edit mode the
    // selection cannot change.
    if ((s == selected && ! force) || mode != edit)
        return;

    selected = s;
    auto& canvas = owner.getRoot().getStructurePanel();

    if (overlay != nullptr)
    {
        overlay->colour = selected ? selectedOverlayColour : overlayColour;
        overlay->repaint();
    }

    if (selected)
    {
        if (nodeId.uid == 0)
            canvas.getSelection().deselectAll();
        else if (auto* block = canvas.findBlock (nodeId))
            canvas.getSelection().selectOnly (block);
    }
    else
    {
        // This empties the whole canvas selection, not just this frame's block.
        canvas.getSelection().deselectAll();
    }

    // Called after the flag has changed, because the tab looks for the first selected frame to
    // decide who sends the message.
    owner.selectedChanged();
    repaint();
}

//==============================================================================
void MultiEditor::Shell::mouseDown (const juce::MouseEvent& e)
{
    if (mode != edit)
        return;

    pressPoint = e.getPosition();
    dragging = false;
    dragger.startDraggingComponent (this, e);
    // The tab deselects all frames with a block, this one included, and notes the paste point.
    // Selecting this frame therefore has to come after it, or the press would leave it deselected.
    owner.mouseDown (e.getEventRelativeTo (&owner));
    setSelected (true, false);
    onPropertySet ("BringToFront", {});
}

void MultiEditor::Shell::mouseDrag (const juce::MouseEvent& e)
{
    if (mode != edit)
        return;

    // Only the start of a drag is tested. The frame follows the pointer, which therefore stays
    // near pressPoint in the frame's coordinates; without the flag the drag would stall as soon as
    // they matched again.
    if (! dragging && e.getPosition().getDistanceFrom (pressPoint) < 1)
        return;

    dragging = true;
    dragger.dragComponent (this, e, &constrainer);
}

void MultiEditor::Shell::paintOverChildren (juce::Graphics& g)
{
    if (mode != edit || panelEditor)
        return;

    g.fillAll (colour.withAlpha ((juce::uint8) (selected ? 0x78 : 0x38)));
    drawCaption (g, caption, getLocalBounds(), colour.contrasting (1.0f));
}

void MultiEditor::Shell::setNodeGeometry (const juce::String& a, int va, const juce::String& b, int vb)
{
    // The node reports these values back to onPropertySet later. They then equal the frame's
    // bounds, so nothing moves and the exchange ends.
    if (auto* node = getNode())
    {
        node->setProperty (a, va, false);
        node->setProperty (b, vb, false);
    }
}

void MultiEditor::Shell::moved()
{
    if (editor != nullptr && status >= attached)
        editor->setBounds (getBounds());
    setNodeGeometry ("X", getX(), "Y", getY());
    owner.updateExtent();
}

void MultiEditor::Shell::resized()
{
    if (overlay != nullptr)
        overlay->setBounds (0, 0, getWidth(), getHeight());
    if (editor != nullptr && status >= attached)
        editor->setBounds (getBounds());
    if (cornerResizer != nullptr)
        cornerResizer->setBounds (getWidth() - resizerSize, getHeight() - resizerSize, resizerSize, resizerSize);
    setNodeGeometry ("Width", getWidth(), "Height", getHeight());
    owner.updateExtent();
}

void MultiEditor::Shell::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // Follows an editor that resizes itself: one growing from 320 to 480 wide widens the frame,
    // whose resized() stores 480 in the node and sets equal bounds on the editor, which ends the
    // loop. An editor of no width is ignored, so it cannot collapse the frame.
    if (&component == editor && status == loaded && wasResized && editor->getBounds().getWidth() > 0)
        setSize (editor->getWidth(), editor->getHeight());
}

void MultiEditor::Shell::componentBeingDeleted (juce::Component& component)
{
    if (&component == editor)
        releaseEditor();
}

//==============================================================================
void MultiEditor::Shell::internalSetProperty (const juce::String& name, const juce::var& value)
{
    if (auto* node = getNode())
        node->setProperty (name, value, true);
}

juce::var MultiEditor::Shell::internalGetProperty (const juce::String& name, const juce::var& defaultValue) const
{
    if (auto* node = getNode())
        return node->getProperty (name, defaultValue);
    return defaultValue;
}

void MultiEditor::Shell::createPropertyEditors (PropertyListBuilder& builder, WithProperties*)
{
    if (auto* node = getNode())
        NodeInspectorRows::create (builder, *node, this);

    // The names are the ones onPropertySet tests for, so both places must change together.
    builder.add (std::make_unique<ButtonPropertyComponent> (this, "BringToFront", "To front"));
    builder.add (std::make_unique<ButtonPropertyComponent> (this, "SendToBack", "To back"));
}

void MultiEditor::Shell::bringToFront()
{
    // The editor goes first and the frame after it, so the frame ends up above its editor.
    if (panelEditor && editor != nullptr)
        editor->toFront (true);
    toFront (true);
}

void MultiEditor::Shell::sendToBack()
{
    toBack();
    // toBehind places the editor just below the frame, which keeps the pair in the same order at
    // the back.
    if (panelEditor && editor != nullptr)
        editor->toBehind (this);
}

void MultiEditor::Shell::onPropertySet (const juce::String& name, const juce::var& value)
{
    // The node tells its subscribers later, by posted messages: the value it holds now is the
    // one to follow, not the one that was sent (the frame's own moves post theirs too, and an
    // older one arriving late would move it back).
    const auto number = [this, &name, &value]
    {
        auto* node = getNode();
        // Going through double cuts off fractions, so 12.7 becomes 12. The value passed in serves
        // only when the node has gone.
        return (int) (double) (node != nullptr ? node->getProperty (name, value) : value);
    };

    if (name == "X" || name == "Y")
    {
        auto v = number();
        // A negative position is corrected in the node as well as in the frame, so the two do not
        // drift apart. The other coordinate is taken from the frame.
        if (v < 0)
        {
            setProperty (name, 0.0, true);
            v = 0;
        }
        setTopLeftPosition (name == "X" ? v : getX(), name == "Y" ? v : getY());
    }
    else if (name == "Width" || name == "Height")
    {
        auto v = number();
        // Four pixels is the least a property can set: a width of 0 becomes 4 in both node and
        // frame.
        if (v < 4)
        {
            setProperty (name, 4, true);
            v = 4;
        }
        setSize (name == "Width" ? v : getWidth(), name == "Height" ? v : getHeight());
    }
    else if (name == "BringToFront")
    {
        bringToFront();
    }
    else if (name == "SendToBack")
    {
        sendToBack();
    }
}

//==============================================================================
void MultiEditor::Shell::GridComponentBoundsConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                                                      const juce::Rectangle<int>& limits, bool top, bool left,
                                                                      bool bottom, bool right)
{
    // Read again on each check, so pressing or releasing shift takes effect in the middle of a
    // drag.
    snapping = owner.isSnapping();

    // Only a resize rounds the size, and always down: 333 x 215 becomes 320 x 208. A plain move
    // keeps an odd size.
    if (snapping && (top || left || bottom || right))
        bounds.setSize (bounds.getWidth() / gridSize * gridSize, bounds.getHeight() / gridSize * gridSize);

    // Comes after the size rounding, so the size limits have the last word even where they are not
    // multiples of 16.
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, top, left, bottom, right);

    // A position that moved is rounded towards the top left, (45, 70) to (32, 64). Leaving an
    // unchanged one alone means that dragging the corner resizer does not shift a frame that lies
    // off the grid.
    if (snapping && bounds.getPosition() != previous.getPosition())
        bounds.setPosition (bounds.getX() / gridSize * gridSize, bounds.getY() / gridSize * gridSize);
}

} // namespace deduvave
