// What the user does with one block: mouse, buttons, menu, prompts, inspector rows.
#include "ui/structure/ProcessingBlockComponent.h"

#include "document/GraphHolderDocument.h"
#include "ui/inspector/ColourButtonPropertyComponent.h"
#include "ui/inspector/NodeInspectorRows.h"
#include "engine/InternalPlugin.h"
#include "ui/inspector/PropertyListBuilder.h"
#include "engine/NodeProperties.h"
#include "ui/inspector/TextPropertyComponent.h"
#include "ui/structure/FilterButton.h"
#include "ui/structure/RenameDialog.h"
#include "ui/structure/StructurePanel.h"
#include "ui/structure/TouchInput.h"

namespace deduvave
{

namespace
{


    // Gives the hooks of the node's internal block, or null when there is no node or it hosts some
    // other kind of processor, so callers need a single null test. The pointer leads into the
    // block itself, so it is fetched anew for each event and not kept.
    InternalPlugin::CustomActions* actionsOf (GraphNode* node)
    {
        auto* block = node != nullptr ? node->getInternalPlugin() : nullptr;
        return block != nullptr ? &block->getCustomActions() : nullptr;
    }

    // Pulls one coordinate onto a grid line when it lies from 8 below the line up to, but not
    // including, 8 above it. With 32-pixel lines, 24 and 39 both become 32, while 40 stays 40.
    int snapAxis (int v)
    {
        const int grid = StructurePanel::gridSize, band = StructurePanel::snapDistance;
        const int line = (int) std::floor ((v + band) / (double) grid) * grid;   // nearest line below v + 8
        return v >= line - band && v < line + band ? line : v;
    }
}

juce::Point<int> ProcessingBlockComponent::snapToGrid (juce::Point<int> p, bool blockHasInputs)
{
    // The offset is added before snapping and taken off again, so the visible left edge lands on
    // the line and not the stored x. With inputs, x = 15 puts the edge at 29, which snaps to 32,
    // and 18 is returned. The y axis needs no such shift.
    const int offset = blockHasInputs ? 14 : 0;
    return { snapAxis (p.x + offset) - offset, snapAxis (p.y) };
}

//==============================================================================
void ProcessingBlockComponent::mouseDown (const juce::MouseEvent& e)
{
    auto* actions = actionsOf (getNode());
    // With Alt held, a block that has a press hook takes the whole event: selection, drag starts
    // and the menu below are all skipped.
    if (actions != nullptr && e.mods.isAltDown() && actions->mouseDownHook)
    {
        actions->mouseDownHook (e);
        return;
    }

    // Pressing a block that is already selected leaves the selection alone, so a group can be
    // dragged by any of its members.
    if (! isSelected() && isVisible())
    {
        canvas.updateComponents ((juce::int64) nodeId.uid);
        canvas.getSelection().selectOnly (this);
        canvas.showProperties (*this);
    }

    // Runs after the selection is settled, so that a block selected by this very press gets its
    // start too. mouseDrag adds the total offset to these values, so every selected block needs a
    // fresh one before a drag.
    for (auto* block : canvas.getBlocks())
        if (block->isSelected())
            block->dragStart = document->getNodePosition (block->nodeId);

    // On touch the menu comes from holding: longPress calls showPopupMenu with no event. mouseDrag
    // and mouseUp cancel the wait.
    if (TouchInput::isOnTouchDevice())
    {
        longPress.begin();
        return;
    }
    if (e.mods.isPopupMenu())
        showPopupMenu (&e);
}

void ProcessingBlockComponent::mouseDrag (const juce::MouseEvent& e)
{
    auto* actions = actionsOf (getNode());
    if (actions != nullptr && e.mods.isAltDown() && actions->dragHook)
    {
        actions->dragHook (e);
        return;
    }

    // Rounded to whole pixels, so movement under half a pixel does not count as a drag.
    const int distance = juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition));
    if (distance == 0)
        return;
    // A finger is rarely still, so drifts of up to 5 pixels leave the long press pending; beyond
    // that the gesture is a drag and the menu must not open.
    if (TouchInput::isOnTouchDevice() && distance > 5)
        longPress.cancel();
    // A drag with the menu button held moves nothing.
    if (e.mods.isPopupMenu())
        return;

    // Shift inverts the canvas's grid setting: it frees the drag when the grid is on and snaps it
    // when the grid is off.
    const bool snap = canvas.isUsingGrid() != e.mods.isShiftDown();
    // The offset counts from the press, not from the last event, so each step is worked out afresh
    // from dragStart and snapping errors cannot add up.
    const auto offset = e.getEventRelativeTo (&canvas).getOffsetFromDragStart();
    bool first = true;

    for (auto* block : canvas.getBlocks())
    {
        if (! block->isSelected())
            continue;

        // Each block snaps by itself, so the spacing inside a group can change. Moved by 10, two
        // blocks without inputs at x = 16 and x = 40 reach 26 and 50; the first snaps to 32, the
        // second stays at 50.
        auto p = block->dragStart + offset;
        if (snap)
            p = snapToGrid (p, block->hasInputs());
        document->setNodePosition (block->nodeId, p);
        canvas.updateComponents ((juce::int64) block->nodeId.uid);

        // Canvas growth and scrolling are done once per event, for the first selected block in
        // canvas order, so a large group does not enlarge the canvas by 10 pixels per member. That
        // block need not be the one under the pointer.
        if (first)
        {
            first = false;
            if (p.x > canvas.getWidth() - 21)
                canvas.setSize (canvas.getWidth() + 10, canvas.getHeight());
            if (p.y > canvas.getHeight() - 21)
                canvas.setSize (canvas.getWidth(), canvas.getHeight() + 10);
            auto& viewport = canvas.getViewport();
            // Scrolling follows the pointer, not the block's position: it starts within 21 pixels
            // of the viewport's edge.
            const auto inViewport = viewport.getLocalPoint (this, e.getPosition());
            viewport.autoScroll (inViewport.x, inViewport.y, 21, 10);
        }
    }
}

void ProcessingBlockComponent::mouseUp (const juce::MouseEvent& e)
{
    if (TouchInput::isOnTouchDevice())
    {
        longPress.cancel();
        // The delayed call captures nothing, so it does not depend on this block still existing
        // when it runs.
        juce::Timer::callAfterDelay (250, [] { juce::PopupMenu::dismissAllActiveMenus(); });
    }

    // mouseDrag moves nodes without reporting a change; the document is told once here, at the end
    // of the gesture. The canvas, which may have grown during the drag, is then shrunk.
    if (e.mouseWasDraggedSinceMouseDown())
    {
        document->changed();
        canvas.shrinkPanel();
        return;
    }

    // Exactly two, so a third quick click does not run the action again.
    if (e.getNumberOfClicks() != 2)
        return;

    if (auto* actions = actionsOf (getNode()))
    {
        // For an internal block, Alt with a double click ends here even when no hook is set, so it
        // never falls through to the editor or the rename prompt.
        if (e.mods.isAltDown())
        {
            if (actions->altDoubleClickHook)
                actions->altDoubleClickHook (e);
            return;
        }
        if (actions->doubleClickHook)
        {
            actions->doubleClickHook (e);
            return;
        }
    }

    // The processor pointer is not owned and may outlive its target, so the node is looked up
    // before it is dereferenced. A processor with parameters but no editor of its own goes to
    // renaming here; its generic view is reached from the menu.
    if (processor != nullptr && getNode() != nullptr && processor->hasEditor())
        showEditor (true, true);
    else
        renameBlock();
}

void ProcessingBlockComponent::mouseEnter (const juce::MouseEvent&) { repaint(); }
void ProcessingBlockComponent::mouseExit (const juce::MouseEvent&)  { repaint(); }

//==============================================================================
void ProcessingBlockComponent::buttonClicked (juce::Button* button)
{
    if (button == powerButton.get())
    {
        // The new state is the opposite of the node's bypass, not of the button's look, since the
        // node is what holds the truth. With the node gone, the button is reset without a
        // notification, which would otherwise count as another click.
        if (auto* node = getNode())
            setBypass (! isNodeBypassed (node));
        else
            powerButton->setToggleState (false, juce::dontSendNotification);
        repaint();
    }
    else if (button == editButton.get())
    {
        showEditor (true, false);
    }
}

void ProcessingBlockComponent::setBypass (bool shouldBeBypassed)
{
    auto* node = getNode();
    if (node == nullptr)
        return;

    // The node's bypass and the stored property must change together, because the property is what
    // travels with the project and the clipboard.
    node->setBypassed (shouldBeBypassed);
    node->setProperty (NodeProperties::bypassed, shouldBeBypassed, true);
    powerButton->setToggleState (shouldBeBypassed, juce::dontSendNotification);
    powerButton->setBypassedLook (shouldBeBypassed);
    if (editButton != nullptr)
        editButton->setBypassedLook (shouldBeBypassed);
    repaint();

    // Inner blocks are given the same value, not toggled, so their separate bypass states are
    // overwritten: switching a Macro back on also switches on a block that was bypassed alone
    // before. Nested Macros pass the value on through the recursion.
    if (isMacro())
        for (auto* inner : canvas.getBlocks())
            if (inner->parentMacro == this)
                inner->setBypass (shouldBeBypassed);
}

//==============================================================================
bool ProcessingBlockComponent::canShowEditor() const
{
    // Parameters alone are enough, since they can be listed in the generic view that
    // handleMenuResult picks for a processor without an editor.
    return processor != nullptr && (processor->hasEditor() || ! processor->getParameters().isEmpty());
}

juce::PopupMenu ProcessingBlockComponent::buildPopupMenu (bool withMouseEvent) const
{
    juce::PopupMenu menu;
    menu.addItem (deleteItem, "Delete");
    menu.addItem (disconnectItem, "Disconnect");
    menu.addItem (toggleBypassItem, "Toggle bypass");
    menu.addItem (toggleCompactItem, "Toggle compact view");
    menu.addItem (renameItem, "Rename");
    menu.addItem (noteItem, "Add/edit a note");
    menu.addSeparator();

    // The entries below question the processor, which may be used only while its node is in the
    // graph.
    if (processor == nullptr || getNode() == nullptr)
        return menu;

    if (isMacro())
        menu.addItem (exportItem, "Export to file");

    if (canShowEditor())
    {
        menu.addItem (showAsWindowItem, "Show GUI as a window");
        menu.addItem (showAsTabItem, "Show GUI as a tab");
        if (! processor->getParameters().isEmpty())
            menu.addItem (showParametersItem, "Show parameters");
        if (processor->getNumPrograms() != 0)
            menu.addItem (showProgramsItem, "Show programs");
    }

    // The hook needs a mouse event to work with, so a menu opened by a long press leaves this
    // entry out.
    if (auto* actions = actionsOf (getNode()); actions != nullptr && actions->doubleClickHook && withMouseEvent)
        menu.addItem (configureItem, "Configure");

    // Only the first bus of each side is looked at, and getBus gives null for a side that has
    // none.
    auto* firstIn = processor->getBus (true, 0);
    auto* firstOut = processor->getBus (false, 0);
    if ((firstIn != nullptr && firstIn->getNumberOfChannels() > 0) || (firstOut != nullptr && firstOut->getNumberOfChannels() > 0))
        menu.addItem (configureIOItem, "Configure Audio/MIDI");
    return menu;
}

void ProcessingBlockComponent::showPopupMenu (const juce::MouseEvent* e)
{
    popupMenu = std::make_unique<juce::PopupMenu> (buildPopupMenu (e != nullptr));

    // The menu closes later: by then the block, its node or the event's component may be gone.
    auto event = e != nullptr ? std::make_shared<juce::MouseEvent> (*e) : nullptr;
    // The copied event still carries a bare pointer to its component, so that component is watched
    // separately. If it has gone, the choice still runs, but with a null event.
    juce::Component::SafePointer<juce::Component> eventComponent (e != nullptr ? e->eventComponent : nullptr);
    juce::Component::SafePointer<ProcessingBlockComponent> safe (this);

    popupMenu->showMenuAsync (juce::PopupMenu::Options(), [safe, event, eventComponent] (int result)
    {
        // A result of 0 means the menu was dismissed without a choice.
        if (safe == nullptr || result == 0)
            return;
        safe->handleMenuResult (result, event != nullptr && eventComponent != nullptr ? event.get() : nullptr);
    });
}

void ProcessingBlockComponent::handleMenuResult (int result, const juce::MouseEvent* e)
{
    auto* node = getNode();
    if (node == nullptr || processor == nullptr)
        return;

    const auto editorKind = processor->hasEditor() ? PluginGUIType::Normal : PluginGUIType::Generic;
    switch (result)
    {
        // Nothing after this call may touch a member; the switch and the method end with it.
        case deleteItem:         canvas.deletePluginsAction(); break;     // may delete this component
        case disconnectItem:     canvas.deleteConnectionsAction(); break;
        case toggleBypassItem:
        {
            // This block alone, but the property and the buttons follow the node.
            const bool bypass = ! isNodeBypassed (node);
            node->setBypassed (bypass);
            node->setProperty (NodeProperties::bypassed, bypass, true);
            powerButton->setToggleState (bypass, juce::dontSendNotification);
            powerButton->setBypassedLook (bypass);
            if (editButton != nullptr)
                editButton->setBypassedLook (bypass);
            repaint();
            break;
        }
        case toggleCompactItem:  toggleCompactView (false, false, false); document->changed(); break;
        case renameItem:         renameBlock(); break;
        case noteItem:           editNote(); break;
        case exportItem:         canvas.exportModule(); break;
        // The test is repeated because this method is public and the processor's state may differ
        // from when the menu was built.
        case showAsWindowItem:   if (canShowEditor()) showWindow (editorKind, true); break;
        case showAsTabItem:      if (canShowEditor()) showWindow (editorKind, false); break;
        case showParametersItem: showWindow (PluginGUIType::Generic, true); break;
        case showProgramsItem:   showWindow (PluginGUIType::Programs, true); break;
        case configureItem:
            if (auto* actions = actionsOf (node); actions != nullptr && actions->doubleClickHook && e != nullptr)
                actions->doubleClickHook (*e);
            break;
        case configureIOItem:
            if (auto* window = document->getOrCreateWindowFor (node, PluginGUIType::IO))
                window->toFront (true);
            break;
        default: break;
    }
}

//==============================================================================
void ProcessingBlockComponent::renameBlock()
{
    juce::Component::SafePointer<ProcessingBlockComponent> safe (this);
    RenameDialog::getInstance()->show (getDisplayName(), this, [safe] (const juce::String& text)
    {
        // The rename is dropped if the component went away while the prompt was open, even if the
        // node lives on under a new component.
        if (safe != nullptr && safe->getNode() != nullptr)
            safe->setDisplayName (text, false);
    }, false, "Rename", "Name");
}

void ProcessingBlockComponent::editNote()
{
    auto* node = getNode();
    if (node == nullptr)
        return;

    // By id: the block may be rebuilt while the prompt is open; the note belongs to the node.
    juce::Component::SafePointer<ProcessingBlockComponent> safe (this);
    juce::WeakReference<StructurePanel> panel (&canvas);
    const auto id = nodeId;
    RenameDialog::getInstance()->show (node->getProperty (NodeProperties::note, {}).toString(), this, [safe, panel, id] (const juce::String& text)
    {
        // The graph is reached through the canvas, so the canvas is checked first. The note is
        // then stored even when this component has gone; only the repaint depends on it.
        if (panel == nullptr)
            return;
        if (auto* n = panel->getGraph().getNodeForId (id))
            n->setProperty (NodeProperties::note, text, true);
        if (safe != nullptr)
            safe->repaint();
    }, true, "Add/edit a note", "Note");
}

//==============================================================================
void ProcessingBlockComponent::setParentMacro (ProcessingBlockComponent* macro)
{
    if (macro == parentMacro)
        return;

    // A port block entering a Macro alters that Macro's pins. This only raises the flag read by
    // haveMacroPortsChanged; the pins are not rebuilt here.
    if (macro != nullptr && isMacroPort (role))
        macro->macroPortsChanged = true;

    parentMacro = macro;
    // The pointer serves this session, while the node keeps the Macro's id so the nesting can be
    // stored: a Macro with id 7 is written as 7, and no Macro as 0.
    if (auto* node = getNode())
        node->setProperty (NodeProperties::parentMacro, macro != nullptr ? (int) macro->nodeId.uid : 0, true);
}

void ProcessingBlockComponent::refreshLabel()
{
    auto* node = getNode();
    auto* block = node != nullptr ? node->getInternalPlugin() : nullptr;
    if (block == nullptr)
        return;

    // Bold marks an active block and italic an inactive one. This applies to every internal block,
    // while the text and size below are renewed only for blocks that compute their own label.
    labelFont.setStyleFlags (block->isActive() ? juce::Font::bold : juce::Font::italic);
    nameLabel.setFont (labelFont);

    auto& actions = block->getCustomActions();
    if (! actions.labelHook)
        return;
    nameLabel.setText (labelTextFor (getDisplayName(), false), juce::dontSendNotification);
    // Pins are placed relative to the block's bounds, so they are moved only when the size update
    // reports a change.
    if (updateSize (true))
        updatePinsPositions();
}

void ProcessingBlockComponent::actionListenerCallback (const juce::String& message)
{
    // Messages are matched by their text, and unknown ones are ignored. The "attach_" kind is
    // matched by prefix and handed on whole, so its handler can read what follows the prefix.
    if (message == "refreshLabel")
        refreshLabel();
    else if (message.startsWith ("attach_"))
        handleAttach (message);
    else if (message == "refreshPorts" || message == "postRefreshPorts")
        refreshPorts (message);
}

//==============================================================================
void ProcessingBlockComponent::createPropertyEditors (PropertyListBuilder& builder, WithProperties*)
{
    // These rows are bound to the component, not the node, so reads and writes go through its
    // property methods, which find the node by id each time. The rows further down need a live
    // node and are left out without one.
    builder.add (std::make_unique<TextPropertyComponent> (this, NodeProperties::nameID, "Name | ID", 64, false, false));
    builder.add (std::make_unique<TextPropertyComponent> (this, NodeProperties::displayName, "Label", 64, false, true));
    builder.add (std::make_unique<TextPropertyComponent> (this, NodeProperties::note, "Note", 64000, true, true));
    builder.add (std::make_unique<ColourButtonPropertyComponent> (this, NodeProperties::dominantColour, "Colour"));

    if (auto* node = getNode())
        NodeInspectorRows::addRefusals (builder, *node);

    if (getNode() != nullptr && processor != nullptr)
        PropertyComponentsExposer::addRowsOf (*processor, builder, nullptr);
}

void ProcessingBlockComponent::internalSetProperty (const juce::String& name, const juce::var& value)
{
    // An edit that arrives after the node has left the graph is dropped silently.
    if (auto* node = getNode())
        node->setProperty (name, value, true);
}

juce::var ProcessingBlockComponent::internalGetProperty (const juce::String& name, const juce::var&) const
{
    // The caller's default is not used: without a node the result is a void value.
    if (auto* node = getNode())
        return node->getProperty (name, {});
    return {};
}

void ProcessingBlockComponent::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (name == NodeProperties::dominantColour)
    {
        blockColour = juce::Colour::fromString (value.toString());
        // The parsed colour is written back so that the node holds one canonical spelling,
        // whatever was typed: "FF336699" becomes "ff336699".
        if (auto* node = getNode())
            node->setProperty (NodeProperties::dominantColour, colourToText (blockColour), true);
        repaint();
        powerButton->setColour (blockColour);
        if (editButton != nullptr)
            editButton->setColour (blockColour);
    }
    else if (name == NodeProperties::displayName)
    {
        setDisplayName (value.toString(), true);
    }
}

} // namespace deduvave
