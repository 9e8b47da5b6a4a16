// The canvas's commands: names, keys, enabled and ticked states, and what each one does.
#include "ui/structure/StructurePanel.h"

#include "ui/structure/CommandTable.h"
#include "ui/structure/ConnectorComponent.h"
#include "ui/structure/ProcessingBlockComponent.h"

namespace deduvave
{

namespace
{
    // Keeps the canvas's commands in one table that the three command methods share:
    // getAllCommands lists its ids, getCommandInfo takes names and keys from it before adding the
    // live state, and perform turns away ids it does not contain. A new command needs a row here
    // and a case in perform; with the row alone, perform would reach its default case and still
    // report the command as handled.
    const CommandTable& commandTable()
    {
        using P = StructurePanel;
        // Built once, on the first call, and shared from then on. The last field holds the default
        // keys: an empty list leaves a command without a shortcut, and Delete lists two so that
        // either key triggers it.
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

// Commands this canvas does not handle are offered to the nearest parent component that is itself
// a command target.
juce::ApplicationCommandTarget* StructurePanel::getNextCommandTarget()
{
    return findFirstTargetParentComponent();
}

void StructurePanel::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commandTable().getAllCommands (commands);
}

// Combines the fixed row of the table with the state of the moment: selection, undo history,
// settings and shown level. The command manager keeps the last answer, which is why perform ends
// with tellMenusChanged.
void StructurePanel::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    if (! commandTable().fillInfo (commandID, result))
        return;

    const bool nothingSelected = selection.getNumSelected() == 0;
    // An invalid macro id stands for the top level, the same test goUp uses before leaving a
    // level.
    const bool topLevel = ! getCurrentMacroId().isValid();
    bool disabled = false, ticked = false;
    switch (commandID)
    {
        case undoCommand:               disabled = ! undoManager.canUndo(); break;
        case redoCommand:               disabled = ! undoManager.canRedo(); break;
        case deleteCommand:
        case toggleCompactCommand:
        case showEditorAsTabCommand:
        case showEditorAsWindowCommand:
        case copyCommand:
        case cutCommand:
        case renameCommand:             disabled = nothingSelected; break;
        // The defaults here and in perform's flipSetting calls must agree. With nothing stored,
        // showPortsActivity is ticked as true and the first flip stores false; a different default
        // there would make the first click seem to do nothing.
        case allowMultipleWiresCommand: ticked = settings != nullptr && settings->getBoolValue ("allowMultipleWires", false); break;
        case showPortsActivityCommand:  ticked = settings == nullptr || settings->getBoolValue ("showPortsActivity", true); break;
        case verticalCommand:           ticked = getOrientation() == 0; break;
        case horizontalCommand:         ticked = getOrientation() == 1; break;
        // Inside a macro the command stays enabled even with nothing selected; at the top level it
        // needs a selection.
        case toggleMacroCommand:        disabled = nothingSelected && topLevel; break;
        case showParentLevelCommand:    disabled = topLevel; break;
        case exportMacroCommand:
        {
            // Export takes exactly one selected item, and that item must be a block: a selected
            // wire fails the cast and leaves the command disabled. The null checks below run from
            // left to right, so a block without a node or processor is never asked for its name.
            auto* block = selection.getNumSelected() == 1 ? dynamic_cast<ProcessingBlockComponent*> (selection.getSelectedItem (0)) : nullptr;
            auto* node = block != nullptr ? block->getNode() : nullptr;
            disabled = node == nullptr || node->getProcessor() == nullptr || node->getProcessor()->getName() != "Macro";
            break;
        }
        case pasteCommand:              disabled = ! edits.canPaste(); break;
        case showConnectorsCommand:     ticked = showConnectors; break;
        // Toggling all blocks and importing a macro have no case, so they stay enabled and
        // unticked.
        default: break;
    }
    result.setActive (! disabled);
    result.setTicked (ticked);
}

bool StructurePanel::perform (const InvocationInfo& info)
{
    if (! commandTable().contains (info.commandID))
        return false;

    // The edits object works on its own copy of the selection, so it is brought up to date before
    // any command runs. Copy, cut and toggle macro all act on what is reported here.
    reportSelection();
    switch (info.commandID)
    {
        case undoCommand:   undoManager.undo(); break;
        case redoCommand:   undoManager.redo(); break;
        case deleteCommand: deletePluginsAction(); break;
        // The selection can also hold wires; the cast skips them.
        case toggleCompactCommand:
            for (auto* item : selection.getItemArray())
                if (auto* block = dynamic_cast<ProcessingBlockComponent*> (item))
                    block->toggleCompactView (false, false, true);
            break;
        case toggleAllCompactCommand:
            // The flag belongs to the canvas, so every block gets the same state, whatever each
            // one showed before. The full update then brings pins and wires into line with the new
            // block sizes.
            allCompact = ! allCompact;
            for (auto* block : blocks)
                block->toggleCompactView (allCompact, true, false);
            updateComponents (-1);
            break;
        case allowMultipleWiresCommand:
            allowMultipleWires = flipSetting ("allowMultipleWires", false);
            break;
        case showPortsActivityCommand:
            // flipSetting returns the new value, so the branch follows the state just switched to:
            // with nothing stored, the first use gives false and stops the display.
            if (flipSetting ("showPortsActivity", true))
                setPortsActivityTimer();
            else
                stopActivityDisplay();
            break;
        case verticalCommand:   setOrientation (0); break;
        case horizontalCommand: setOrientation (1); break;
        case toggleMacroCommand:
            if (! edits.getSelection().isEmpty())
                edits.toggleMacro();
            updateMacroLevelLabel();
            break;
        case showParentLevelCommand: goUp(); break;
        case exportMacroCommand:     exportModule(); break;
        case importMacroCommand:     importModule(); break;
        case showEditorAsTabCommand:
        case showEditorAsWindowCommand:
            if (auto* block = firstSelectedBlock())
                block->showEditor (info.commandID == showEditorAsWindowCommand, true);
            break;
        case copyCommand:  edits.copy(); break;
        // Deselecting first is fine because edits already received the selection above, and it
        // drops the canvas's references before the cut removes the blocks.
        case cutCommand:   selection.deselectAll(); edits.cut(); break;
        case pasteCommand: edits.paste(); break;
        case renameCommand:
            if (const auto nodes = getSelectedNodes(); ! nodes.isEmpty())
                if (auto* block = findBlock (nodes.getFirst()))
                    block->renameBlock();
            break;
        case showConnectorsCommand:
            setShowConnectors (flipSetting ("showConnectors", true));
            break;
        default: break;
    }
    // Any command may have changed the undo history, the clipboard or a tick, so the menus are
    // told after each one.
    tellMenusChanged();
    return true;
}

// Inverts a stored yes/no setting and returns the new value. Without settings nothing can be
// remembered, so the result is the opposite of the default.
bool StructurePanel::flipSetting (const juce::String& key, bool defaultValue)
{
    if (settings == nullptr)
        return ! defaultValue;
    const bool flipped = ! settings->getBoolValue (key, defaultValue);
    settings->setValue (key, flipped);
    // Only a settings object backed by a file can be saved; a plain property set keeps the value
    // in memory.
    if (auto* file = dynamic_cast<juce::PropertiesFile*> (settings))
        file->saveIfNeeded();
    return flipped;
}

// Takes 0 for vertical and 1 for horizontal, the values getCommandInfo compares against for the
// ticks.
void StructurePanel::setOrientation (int orientation)
{
    // Set before the document changes: changeListenerCallback compares the orientation with this
    // cache, and a match keeps it from laying everything out a second time.
    orientationCache = orientation;
    document.properties.set ("orientation", orientation);
    if (settings != nullptr)
    {
        settings->setValue ("orientation", orientation);
        if (auto* file = dynamic_cast<juce::PropertiesFile*> (settings))
            file->saveIfNeeded();
    }
    tellMenusChanged();
    // Every block is built again in the new orientation; the wires stay and follow.
    selection.deselectAll();
    // Runs backwards because deleteBlock removes the entry from the array, which would make a
    // forward loop skip the next block.
    for (int i = blocks.size(); --i >= 0;)
        deleteBlock (blocks.getUnchecked (i));
    // The full synchronisation finds nodes without a block and makes a new one for each. It
    // removes only wires whose connection is gone, so the existing wires survive.
    updateComponents (-1);
}

// Looks at the first selected item only: if that is a wire, the result is null even when blocks
// are selected after it.
ProcessingBlockComponent* StructurePanel::firstSelectedBlock() const
{
    return selection.getNumSelected() > 0 ? dynamic_cast<ProcessingBlockComponent*> (selection.getSelectedItem (0)) : nullptr;
}

} // namespace deduvave
