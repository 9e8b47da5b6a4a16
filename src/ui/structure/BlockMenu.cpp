/*
 * Builds a block's context menu from what its processor offers, opens it without blocking, and
 * runs the choice later. Between opening and choosing, the block, its node or its processor can
 * change, so handleResult() looks them up afresh instead of relying on what build() saw. Window
 * choices go back through the block, deletion and disconnection through the canvas, and text edits
 * through the shared RenameDialog. The dialog's callbacks likewise check what still exists before
 * they write.
 */
#include "ui/structure/BlockMenu.h"

#include "document/GraphHolderDocument.h"
#include "engine/block/InternalPlugin.h"
#include "engine/properties/NodeProperties.h"
#include "ui/structure/BlockGestureOf.h"
#include "ui/structure/FilterButton.h"
#include "ui/structure/MenuAtPointer.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/structure/RenameDialog.h"
#include "ui/structure/StructurePanel.h"

namespace deduvave
{

namespace
{
    // Null without a node or when the node holds no internal plugin. The pointer leads into the
    // plugin itself, so it is fetched again for each use and not kept.
    InternalPlugin::CustomActions* actionsOf (GraphNode* node)
    {
        auto* internal = node != nullptr ? node->getInternalPlugin() : nullptr;
        return internal != nullptr ? &internal->getCustomActions() : nullptr;
    }
}

BlockMenu::BlockMenu (ProcessingBlockComponent& b)
    : block (b)
{
}

BlockMenu::~BlockMenu() = default;

// Asked when the menu is built and again when a choice runs, since the processor may have changed
// in between. A processor without an editor still passes if it has parameters, which the generic
// view can show.
bool BlockMenu::canShowEditor() const
{
    auto* processor = block.getBuiltForProcessor();
    return processor != nullptr && (processor->hasEditor() || ! processor->getParameters().isEmpty());
}

// The general items are there even for a block without a node or processor; what follows the
// separator depends on the processor and needs both.
juce::PopupMenu BlockMenu::build (bool withMouseEvent) const
{
    using B = ProcessingBlockComponent;
    juce::PopupMenu menu;
    menu.addItem (B::deleteItem, "Delete");
    menu.addItem (B::disconnectItem, "Disconnect");
    menu.addItem (B::toggleBypassItem, "Toggle bypass");
    menu.addItem (B::toggleCompactItem, "Toggle compact view");
    menu.addItem (B::renameItem, "Rename");
    menu.addItem (B::noteItem, "Add/edit a note");
    menu.addSeparator();

    auto* processor = block.getBuiltForProcessor();
    if (processor == nullptr || block.getNode() == nullptr)
        return menu;

    if (block.isMacro())
        menu.addItem (B::exportItem, "Export to file");

    if (canShowEditor())
    {
        menu.addItem (B::showAsWindowItem, "Show GUI as a window");
        menu.addItem (B::showAsTabItem, "Show GUI as a tab");
        if (! processor->getParameters().isEmpty())
            menu.addItem (B::showParametersItem, "Show parameters");
        if (processor->getNumPrograms() != 0)
            menu.addItem (B::showProgramsItem, "Show programs");
    }

    // The hook takes mouse positions, so the item needs a mouse event to pass on as well as a
    // hook.
    if (auto* actions = actionsOf (block.getNode()); actions != nullptr && actions->doubleClickHook && withMouseEvent)
        menu.addItem (B::configureItem, "Configure");

    // getBus() gives null when that side has no bus. One channel on the first bus of either side
    // is enough for the item.
    auto* firstIn = processor->getBus (true, 0);
    auto* firstOut = processor->getBus (false, 0);
    if ((firstIn != nullptr && firstIn->getNumberOfChannels() > 0) || (firstOut != nullptr && firstOut->getNumberOfChannels() > 0))
        menu.addItem (B::configureIOItem, "Configure Audio/MIDI");
    return menu;
}

void BlockMenu::show (const juce::MouseEvent* e)
{
    popupMenu = std::make_unique<juce::PopupMenu> (build (e != nullptr));

    // The menu closes later: by then the block, its node or the event's component may be gone.
    auto event = e != nullptr ? std::make_shared<juce::MouseEvent> (*e) : nullptr;
    // The copied event still holds a raw pointer to its component; this SafePointer tells whether
    // that pointer may still be followed when the menu closes.
    juce::Component::SafePointer<juce::Component> eventComponent (e != nullptr ? e->eventComponent : nullptr);
    juce::Component::SafePointer<ProcessingBlockComponent> safe (&block);

    popupMenu->showMenuAsync (MenuAtPointer::options(), [safe, event, eventComponent] (int result)
    {
        // Result 0 means the menu was dismissed without a choice.
        if (safe == nullptr || result == 0)
            return;
        // If the event's component has gone the choice still runs, but with a null event;
        // "Configure" then does nothing.
        safe->handleMenuResult (result, event != nullptr && eventComponent != nullptr ? event.get() : nullptr);
    });
}

// Does nothing unless the block has both a node and a processor at this moment. `e` may be null.
void BlockMenu::handleResult (int result, const juce::MouseEvent* e)
{
    using B = ProcessingBlockComponent;
    auto* node = block.getNode();
    auto* processor = block.getBuiltForProcessor();
    if (node == nullptr || processor == nullptr)
        return;

    auto& canvas = block.getCanvas();
    auto& document = canvas.getDocument();
    // Chosen from the processor as it is now: its own editor if it has one, otherwise the generic
    // parameter view.
    const auto editorKind = processor->hasEditor() ? PluginGUIType::Normal : PluginGUIType::Generic;
    // Keep the code after the switch free of any use of the block: a deletion can destroy it, and
    // this menu along with it.
    switch (result)
    {
        case B::deleteItem:         canvas.deletePluginsAction(); break;     // may delete the block
        case B::disconnectItem:     canvas.deleteConnectionsAction(); break;
        case B::toggleBypassItem:
        {
            // This block alone, but the property and the buttons follow the node.
            const bool bypass = ! B::isNodeBypassed (node);
            // The node's state, the saved property and the buttons are separate copies of the
            // bypass state, so they are set together.
            node->setBypassed (bypass);
            node->setProperty (NodeProperties::bypassed, bypass, true);
            auto* power = block.getPowerButton();
            // Without a notification, so that setting the button's state does not act as another
            // click on it.
            power->setToggleState (bypass, juce::dontSendNotification);
            power->setBypassedLook (bypass);
            if (auto* edit = block.getEditButton())
                edit->setBypassedLook (bypass);
            block.repaint();
            break;
        }
        case B::toggleCompactItem:  block.toggleCompactView (false, false, false); document.changed(); break;
        case B::renameItem:         rename(); break;
        case B::noteItem:           editNote(); break;
        case B::exportItem:         canvas.exportModule(); break;
        case B::showAsWindowItem:   if (canShowEditor()) block.showWindow (editorKind, true); break;
        case B::showAsTabItem:      if (canShowEditor()) block.showWindow (editorKind, false); break;
        case B::showParametersItem: block.showWindow (PluginGUIType::Generic, true); break;
        case B::showProgramsItem:   block.showWindow (PluginGUIType::Programs, true); break;
        case B::configureItem:
            // The hook is looked up again because the menu may have been open for a while, and the
            // event is dereferenced only when it survived.
            if (auto* actions = actionsOf (node); actions != nullptr && actions->doubleClickHook && e != nullptr)
                actions->doubleClickHook (blockGestureOf (*e));
            break;
        case B::configureIOItem:
            if (auto* window = document.getOrCreateWindowFor (node, PluginGUIType::IO))
                window->toFront (true);
            break;
        default: break;
    }
}

void BlockMenu::rename()
{
    juce::Component::SafePointer<ProcessingBlockComponent> safe (&block);
    RenameDialog::getInstance()->show (block.getDisplayName(), &block, [safe] (const juce::String& text)
    {
        // The text is compared with the name at closing time; an unchanged name leaves the
        // document unmarked.
        if (safe == nullptr || safe->getNode() == nullptr || text == safe->getDisplayName())
            return;
        safe->setDisplayName (text, false);
        // The name is saved with the project: quitting now asks before it is lost.
        safe->getCanvas().getDocument().changed();
    }, false, "Rename", "Name");
}

void BlockMenu::editNote()
{
    auto* node = block.getNode();
    if (node == nullptr)
        return;

    // By id: the block may be rebuilt while the prompt is open; the note belongs to the node.
    juce::Component::SafePointer<ProcessingBlockComponent> safe (&block);
    // The panel is held weakly too, because the graph is reached through it when the prompt
    // closes, possibly without the block.
    juce::WeakReference<StructurePanel> panel (&block.getCanvas());
    const auto id = block.getNodeId();
    RenameDialog::getInstance()->show (node->getProperty (NodeProperties::note, {}).toString(), &block, [safe, panel, id] (const juce::String& text)
    {
        if (panel == nullptr)
            return;
        // The id finds the node even if another block component now shows it; a deleted node gives
        // null and the text is dropped.
        if (auto* n = panel->getGraph().getNodeForId (id))
            n->setProperty (NodeProperties::note, text, true);
        if (safe != nullptr)
            safe->repaint();
    }, true, "Add/edit a note", "Note");
}

} // namespace deduvave
