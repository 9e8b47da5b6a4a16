// The canvas's commands: names, keys, enabled and ticked states, and what each one does.
#include "ui/structure/CanvasCommands.h"

#include "engine/block/GraphRole.h"
#include "ui/structure/CanvasSync.h"
#include "ui/structure/CommandTable.h"
#include "ui/structure/ConnectorComponent.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/structure/StructurePanel.h"

namespace deduvave
{

namespace
{
    // One row per command: id, name, description and default keys, where an empty list means no
    // key. The table decides which ids this class answers for, so a new row also needs a case in
    // perform(), or the command would count as handled while doing nothing of its own.
    const CommandTable& commandTable()
    {
        using P = StructurePanel;
        static const CommandTable rows
        {
            { P::undoCommand, "Undo", "Undo last action", { CommandTable::commandKey ('z') } },
            { P::redoCommand, "Redo", "Redo last action", { CommandTable::commandKey ('y') } },
            { P::deleteCommand, "Delete", "Delete selected objects",
              { juce::KeyPress (juce::KeyPress::deleteKey), juce::KeyPress (juce::KeyPress::backspaceKey) } },
            { P::toggleCompactCommand, "Toggle block(s) compact view", "Toggle selected block(s) compact view", { CommandTable::commandKey ('f') } },
            { P::toggleAllCompactCommand, "Toggle all blocks compact view", "Toggle all blocks compact view", {} },
            { P::allowMultipleWiresCommand, "Allow multiple wires to be connected to in/out ports",
              "Allow multiple wires to be connected to in/out ports", {} },
            { P::showPortsActivityCommand, "Show ports activity", "Show ports activity", {} },
            { P::verticalCommand, "Native Veduroz (vertical)", "Vertical (Veduroz original)", {} },
            { P::horizontalCommand, "Traditional horizontal (experimental)", "Traditional horizontal (experimental)", {} },
            { P::toggleMacroCommand, "Toggle macro", "Toggle macro for selection", { CommandTable::commandKey ('m') } },
            { P::showParentLevelCommand, "Show parent level", "Show parent level", { CommandTable::commandKey ('u') } },
            { P::exportMacroCommand, "Export macro to file", "Export macro to file", { CommandTable::commandKey ('j') } },
            { P::importMacroCommand, "Import macro from file", "Import macro from file", { CommandTable::commandKey ('i') } },
            { P::showEditorAsTabCommand, "Show GUI as a tab", "Show GUI as a tab", { CommandTable::commandKey ('t') } },
            { P::showEditorAsWindowCommand, "Show GUI as a window", "Show GUI as a window", { CommandTable::commandKey ('w') } },
            { P::copyCommand, "Copy", "Copy selected objects", { CommandTable::commandKey ('c') } },
            { P::cutCommand, "Cut", "Cut selected objects", { CommandTable::commandKey ('x') } },
            { P::pasteCommand, "Paste", "Paste objects from clipboard", { CommandTable::commandKey ('v') } },
            { P::renameCommand, "Rename", "Rename selected block", { CommandTable::commandKey ('r') } },
            { P::showConnectorsCommand, "Show connectors", "Show connectors", {} },
        };
        return rows;
    }
}

CanvasCommands::CanvasCommands (StructurePanel& c) : canvas (c) {}

void CanvasCommands::getAllCommands (juce::Array<juce::CommandID>& ids) const
{
    commandTable().getAllCommands (ids);
}

// Fills in the fixed texts and keys from the table, then works out the enabled and ticked states
// from the canvas as it is now. An id outside the table returns before any state is set.
void CanvasCommands::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) const
{
    if (! commandTable().fillInfo (commandID, result))
        return;

    const bool nothingSelected = canvas.selection.getNumSelected() == 0;
    const bool topLevel = ! canvas.getCurrentMacroId().isValid();
    // Commands without a case below, such as importing a macro, keep these values: enabled and not
    // ticked.
    bool disabled = false, ticked = false;
    switch (commandID)
    {
        case StructurePanel::undoCommand:               disabled = ! canvas.undoManager.canUndo(); break;
        case StructurePanel::redoCommand:               disabled = ! canvas.undoManager.canRedo(); break;
        case StructurePanel::deleteCommand:
        case StructurePanel::toggleCompactCommand:
        case StructurePanel::showEditorAsTabCommand:
        case StructurePanel::showEditorAsWindowCommand:
        case StructurePanel::copyCommand:
        case StructurePanel::cutCommand:
        case StructurePanel::renameCommand:             disabled = nothingSelected; break;
        // Without settings this shows as off, while ports activity below shows as on. The defaults
        // given here must match those passed to flipSetting() in perform(), or the first use would
        // appear to do nothing.
        case StructurePanel::allowMultipleWiresCommand: ticked = canvas.settings != nullptr && canvas.settings->getBoolValue ("allowMultipleWires", false); break;
        case StructurePanel::showPortsActivityCommand:  ticked = canvas.settings == nullptr || canvas.settings->getBoolValue ("showPortsActivity", true); break;
        case StructurePanel::verticalCommand:           ticked = canvas.getOrientation() == 0; break;
        case StructurePanel::horizontalCommand:         ticked = canvas.getOrientation() == 1; break;
        // Needs a selection at the top level only; inside a macro the command stays enabled with
        // nothing selected.
        case StructurePanel::toggleMacroCommand:        disabled = nothingSelected && topLevel; break;
        case StructurePanel::showParentLevelCommand:    disabled = topLevel; break;
        case StructurePanel::exportMacroCommand:
        {
            // Only a single selected item can be exported, and it must be a Macro block. The cast
            // gives null for a selected item that is not a block, which disables the command as
            // well.
            auto* block = canvas.selection.getNumSelected() == 1 ? dynamic_cast<ProcessingBlockComponent*> (canvas.selection.getSelectedItem (0)) : nullptr;
            disabled = block == nullptr || graphRoleOf (block->getNode()) != GraphRole::macro;
            break;
        }
        case StructurePanel::pasteCommand:              disabled = ! canvas.edits.canPaste(); break;
        case StructurePanel::showConnectorsCommand:     ticked = canvas.showConnectors; break;
        default: break;
    }
    result.setActive (! disabled);
    result.setTicked (ticked);
}

// Carries out one command of the table and returns true, even when the command found nothing to
// act on, such as a rename without a selection. False means the id is not in the table, and then
// nothing has been touched.
bool CanvasCommands::perform (const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    if (! commandTable().contains (info.commandID))
        return false;
    canvas.canvasSync->complete();   // commands work on every block

    canvas.reportSelection();
    switch (info.commandID)
    {
        case StructurePanel::undoCommand:   canvas.undoManager.undo(); break;
        case StructurePanel::redoCommand:   canvas.undoManager.redo(); break;
        case StructurePanel::deleteCommand: canvas.deletePluginsAction(); break;
        case StructurePanel::toggleCompactCommand:
            // Selected items that are not blocks are passed over. Each block is told to toggle by
            // itself, unlike the command for all blocks, which hands every block the same state.
            for (auto* item : canvas.selection.getItemArray())
                if (auto* block = dynamic_cast<ProcessingBlockComponent*> (item))
                    block->toggleCompactView (false, false, true);
            canvas.document.changed();   // the view is saved with each block
            break;
        case StructurePanel::toggleAllCompactCommand:
            // One flag is kept for the whole canvas and flipped on each use, so the new state does
            // not depend on how many blocks are compact at the moment.
            allCompact = ! allCompact;
            for (auto* block : canvas.blocks)
                block->toggleCompactView (allCompact, true, false);
            canvas.updateComponents (-1);
            canvas.document.changed();
            break;
        case StructurePanel::allowMultipleWiresCommand:
            canvas.allowMultipleWires = flipSetting ("allowMultipleWires", false);
            break;
        case StructurePanel::showPortsActivityCommand:
            // flipSetting() returns the new value, so true starts the display and false stops it.
            if (flipSetting ("showPortsActivity", true))
                canvas.setPortsActivityTimer();
            else
                canvas.stopActivityDisplay();
            break;
        case StructurePanel::verticalCommand:   setOrientation (0); break;
        case StructurePanel::horizontalCommand: setOrientation (1); break;
        case StructurePanel::toggleMacroCommand:
            // With an empty selection only the level label is refreshed.
            if (! canvas.edits.getSelection().isEmpty())
                canvas.edits.toggleMacro();
            canvas.updateMacroLevelLabel();
            break;
        case StructurePanel::showParentLevelCommand: canvas.goUp(); break;
        case StructurePanel::exportMacroCommand:     canvas.exportModule(); break;
        case StructurePanel::importMacroCommand:     canvas.importModule(); break;
        case StructurePanel::showEditorAsTabCommand:
        case StructurePanel::showEditorAsWindowCommand:
            // Both editor commands share this code and differ only in the first argument, true for
            // a window and false for a tab. Only the first selected item counts.
            if (auto* block = firstSelectedBlock())
                block->showEditor (info.commandID == StructurePanel::showEditorAsWindowCommand, true);
            break;
        case StructurePanel::copyCommand:  canvas.edits.copy(); break;
        // The canvas selection is emptied before the cut, so it holds none of the components whose
        // blocks are removed. For this reason edits.cut() cannot read from canvas.selection what
        // to take.
        case StructurePanel::cutCommand:   canvas.selection.deselectAll(); canvas.edits.cut(); break;
        case StructurePanel::pasteCommand: canvas.edits.paste(); break;
        case StructurePanel::renameCommand:
            // Only the first selected node is renamed, and only if the canvas has a block
            // component for it.
            if (const auto nodes = canvas.getSelectedNodes(); ! nodes.isEmpty())
                if (auto* block = canvas.findBlock (nodes.getFirst()))
                    block->renameBlock();
            break;
        case StructurePanel::showConnectorsCommand:
            // The new state comes from the stored setting, while the tick in getCommandInfo()
            // reads canvas.showConnectors, so the result has to be handed to the canvas here.
            canvas.setShowConnectors (flipSetting ("showConnectors", true));
            break;
        default: break;
    }
    // Enabled and ticked states may differ after any command, so the menus are told once, after
    // the switch.
    canvas.tellMenusChanged();
    return true;
}

// Inverts a yes/no setting, stores it and returns the new value. A key not yet stored counts as
// defaultValue: with a default of true, the first call stores and returns false, the second true.
bool CanvasCommands::flipSetting (const juce::String& key, bool defaultValue)
{
    // With no settings there is nothing to remember the last value, so every call returns the
    // opposite of the default.
    if (canvas.settings == nullptr)
        return ! defaultValue;
    const bool flipped = ! canvas.settings->getBoolValue (key, defaultValue);
    canvas.settings->setValue (key, flipped);
    // Only a PropertiesFile can be written to disk; for any other property set the new value stays
    // in memory.
    if (auto* file = dynamic_cast<juce::PropertiesFile*> (canvas.settings))
        file->saveIfNeeded();
    return flipped;
}

// Takes 0 for vertical and 1 for horizontal, the values getCommandInfo() compares with for the
// ticks. The value is recorded in the canvas, the document and the settings before any block is
// deleted, so blocks made afterwards find the new orientation in place.
void CanvasCommands::setOrientation (int orientation)
{
    canvas.orientationCache = orientation;
    canvas.document.properties.set ("orientation", orientation);
    if (canvas.settings != nullptr)
    {
        canvas.settings->setValue ("orientation", orientation);
        if (auto* file = dynamic_cast<juce::PropertiesFile*> (canvas.settings))
            file->saveIfNeeded();
    }
    canvas.tellMenusChanged();
    // Every block is built again in the new orientation; the wires stay and follow.
    canvas.selection.deselectAll();
    // Runs from the last block to the first, so that a block leaving the list does not shift those
    // still to be visited.
    for (int i = canvas.blocks.size(); --i >= 0;)
        canvas.canvasSync->deleteBlock (canvas.blocks.getUnchecked (i));
    // Makes the components again for the blocks deleted above; without it the canvas would be left
    // without them.
    canvas.updateComponents (-1);
}

// Null when nothing is selected, and also when the first selected item is not a block, even if
// blocks follow it in the selection. Callers must check the result.
ProcessingBlockComponent* CanvasCommands::firstSelectedBlock() const
{
    return canvas.selection.getNumSelected() > 0 ? dynamic_cast<ProcessingBlockComponent*> (canvas.selection.getSelectedItem (0)) : nullptr;
}

} // namespace deduvave
