// The workspace's commands: tabs, docking, side panel, command bar, grid and engine.
#include "ui/workspace/UIRoot.h"

#include "ui/structure/CommandTable.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/workspace/MultiEditor.h"
#include "ui/workspace/WorkspaceCommandNames.h"

namespace deduvave
{

namespace
{
    // Builds the rows that getAllCommands, getCommandInfo, perform and nameOf all look commands up
    // in. perform refuses an id without a row here, so a new command needs a row as well as a case
    // in its switch.
    CommandTable makeTable()
    {
        using R = UIRoot;
        // Adding a custom tab has three key presses, so that a plus is recognised whether it
        // arrives plain, as shift with '=' or as shift with '+'.
        CommandTable rows
        {
            { R::renameTabCommand, "Rename", "Rename active tab", { CommandTable::commandKey ('r') } },
            { R::showGuiAsWindowCommand, "Show GUI as a window", "Show GUI as a window", { CommandTable::commandKey ('w') } },
            { R::showRightPanelCommand, "Show right side panel", "Show right side panel", { CommandTable::commandKey ('b') } },
            { R::showGuiAsTabCommand, "Show GUI as a tab", "Show GUI as a tab", { CommandTable::commandKey ('t') } },
            { R::closeTabCommand, "Close current tab", "Close current tab", { juce::KeyPress ('-') } },
            { R::addCustomTabCommand, "Add custom tab", "Add custom tab",
              { juce::KeyPress ('+'), juce::KeyPress ('=', juce::ModifierKeys::shiftModifier, 0),
                juce::KeyPress ('+', juce::ModifierKeys::shiftModifier, 0) } },
            { R::runEngineCommand, "Run processing engine", "Run processing engine", { CommandTable::commandKey ('e') } },
            { R::useGridCommand, "Use grid", "Use grid for dragging/resizing objects", { CommandTable::commandKey ('g') } },
            { R::showCommandBarCommand, "Show left command bar", "Show left command bar", { CommandTable::commandKey ('k') } },
            { R::showStructureCommand, "Show structure", "Show structure", { CommandTable::commandKey ('1', {}, '1') } },
        };

        static const char* const ordinals[] = { "2nd", "3rd", "4th", "5th", "6th", "7th", "8th", "9th" };
        // k is the zero-based tab index, with the structure tab at 0. For k = 1 the row gets "Show
        // 2nd tab", id 0x33100 and key '2'; for k = 8 it gets "Show 9th tab", id 0x33800 and key
        // '9'. The 0x100 step must match the one shownTabOf divides by.
        for (int k = 1; k <= 8; ++k)
        {
            const auto name = "Show " + juce::String (ordinals[k - 1]) + " tab";
            rows.add ({ R::showTab2Command + (k - 1) * 0x100, name, name, { CommandTable::commandKey ('1' + k, {}, (juce::juce_wchar) ('1' + k)) } });
        }

        rows.add ({ R::showNextTabCommand, "Show next tab", "Show next tab", { CommandTable::commandKey (juce::KeyPress::rightKey) } });
        rows.add ({ R::showPreviousTabCommand, "Show previous tab", "Show previous tab", { CommandTable::commandKey (juce::KeyPress::leftKey) } });
        return rows;
    }

    const CommandTable& commandTable()
    {
        // Built on the first call and shared from then on; the reference stays valid because the
        // table is static and const.
        static const auto rows = makeTable();
        return rows;
    }

    /** Tab k (1 to 8) of "Show 2nd tab" to "Show 9th tab"; 0 for other commands. */
    int shownTabOf (juce::CommandID id)
    {
        // The remainder test rejects ids that fall between two steps. For example, 0x33400 lies
        // 0x300 above the first id, which gives 1 + 3 = 4, the index of the fifth tab. The next
        // and previous tab ids lie above showTab9Command and so yield 0.
        if (id >= UIRoot::showTab2Command && id <= UIRoot::showTab9Command && (id - UIRoot::showTab2Command) % 0x100 == 0)
            return 1 + (id - UIRoot::showTab2Command) / 0x100;
        return 0;
    }
}

juce::ApplicationCommandTarget* UIRoot::getNextCommandTarget()
{
    // Passes commands this component doesn't handle up the chain of parent components.
    return findFirstTargetParentComponent();
}

void UIRoot::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commandTable().getAllCommands (commands);
}

// Needs no workspace instance, since it reads only the static table. An id without a row gives an
// empty string.
juce::String WorkspaceCommandNames::nameOf (juce::CommandID id)
{
    juce::ApplicationCommandInfo info (id);
    return commandTable().fillInfo (id, info) ? info.shortName : juce::String();
}

// The table supplies the fixed part of a command; the switch then adds the active and ticked
// states, worked out afresh from the tabs, selection, settings and document at each query.
void UIRoot::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& result)
{
    if (! commandTable().fillInfo (id, result))
        return;

    const auto current = tabs.getCurrentTabIndex();
    const auto numTabs = tabs.getNumTabs();
    auto* user = settings.getUserSettings();

    switch (id)
    {
        case renameTabCommand:       result.setActive (current > 0); break;
        // A node uid of 0 means the tab has no single block behind it, the same test perform
        // makes.
        case showGuiAsWindowCommand: result.setActive (current > 0 && tabs.getTabNode (current).uid != 0); break;
        case showRightPanelCommand:  result.setTicked (sidePanel.isPanelShowing()); break;
        case showGuiAsTabCommand:    result.setActive (structurePanel.getSelection().getNumSelected() > 0); break;
        case closeTabCommand:        result.setActive (tabs.getTabName (current) != "Structure"); break;
        case runEngineCommand:       result.setTicked (document.isProcessingEnabled()); break;
        // Without a settings file the tick falls back to true. This default and the one passed to
        // flipSetting must agree, or the first toggle would not invert what the menu shows.
        case useGridCommand:         result.setTicked (user == nullptr || user->getBoolValue ("useGrid", true)); break;
        case showCommandBarCommand:  result.setTicked (user == nullptr || user->getBoolValue ("isLeftCommandBarVisible", true)); break;
        case showNextTabCommand:
        case showPreviousTabCommand: result.setActive (numTabs >= 2); break;
        default:
            // k is an index, so k + 1 tabs must exist: "Show 5th tab" has k = 4 and needs five.
            if (const auto k = shownTabOf (id); k > 0)
                result.setActive (numTabs >= k + 1);
            break;
    }
}

// Returns the value now in force. A key not stored yet counts as defaultValue, so the first flip
// of a true default stores false. Without a settings file nothing is stored and defaultValue comes
// back on every call.
bool UIRoot::flipSetting (const juce::String& key, bool defaultValue)
{
    auto* user = settings.getUserSettings();
    if (user == nullptr)
        return defaultValue;

    const bool value = ! user->getBoolValue (key, defaultValue);
    user->setValue (key, value);
    // Written out at once rather than left for a later save of the settings.
    if (user->needsToBeSaved())
        user->saveIfNeeded();
    return value;
}

bool UIRoot::perform (const InvocationInfo& info)
{
    // Returning false reports the command as unhandled, so that another target can be tried. Known
    // commands return true at the end even when their case found nothing to do.
    if (! commandTable().contains (info.commandID))
        return false;

    const auto current = tabs.getCurrentTabIndex();
    const auto numTabs = tabs.getNumTabs();

    const auto firstSelectedBlock = [this]() -> ProcessingBlockComponent*
    {
        auto& selection = structurePanel.getSelection();
        // Only the first selected item counts. The cast gives null if that item is not a
        // processing block, so callers must check the result.
        return selection.getNumSelected() > 0 ? dynamic_cast<ProcessingBlockComponent*> (selection.getSelectedItem (0)) : nullptr;
    };

    switch (info.commandID)
    {
        case renameTabCommand:
            if (current != 0)
                renameTab (current);
            break;

        case showGuiAsWindowCommand:
            if (current == 0)
            {
                if (auto* block = firstSelectedBlock())
                    block->showEditor (true, true);
            }
            else if (const auto nodeId = tabs.getTabNode (current); nodeId.uid != 0)
            {
                // The block is looked up by node id in the canvas, because the tab stores only the
                // id; null is skipped.
                if (auto* block = structurePanel.findBlock (nodeId))
                    block->showEditor (true, true);
            }
            break;

        case showRightPanelCommand:
            showSidePanel (false, true);
            break;

        case showGuiAsTabCommand:
            // Does nothing while an editor tab is current; from other tabs it acts on the canvas
            // selection.
            if (tabs.contentType != TabsComponent::editor)
                if (auto* block = firstSelectedBlock())
                    block->showEditor (false, true);
            break;

        case closeTabCommand:
            if (tabs.getTabName (current) != "Structure")
                closeTab (-1, true);
            break;

        case addCustomTabCommand:
            addCustomTab();
            break;

        case runEngineCommand:
            structurePanel.setProcessing (document.isProcessingEnabled());
            refreshEngineButton();
            break;

        case useGridCommand:
            flipSetting ("useGrid", true);
            break;

        case showCommandBarCommand:
            // The flipped value is stored first and then applied, so the bar matches the tick
            // getCommandInfo reads from the same key.
            setCommandBarVisible (flipSetting ("isLeftCommandBarVisible", true));
            break;

        case showStructureCommand:
            if (numTabs > 0)
                tabs.setCurrentTabIndex (0);
            break;

        case showNextTabCommand:
            // Wraps from the last tab to the first: with three tabs, index 2 gives 3 % 3 = 0.
            if (numTabs > 0)
                tabs.setCurrentTabIndex ((current + 1) % numTabs);
            break;

        case showPreviousTabCommand:
            // numTabs is added before subtracting so that the remainder can't go negative at the
            // first tab: with three tabs, index 0 gives (3 + 0 - 1) % 3 = 2.
            if (numTabs > 0)
                tabs.setCurrentTabIndex ((numTabs + current - 1) % numTabs);
            break;

        default:
            // Checks the tab count itself instead of relying on the active state from
            // getCommandInfo, so a missing tab is never selected.
            if (const auto k = shownTabOf (info.commandID); k > 0 && numTabs >= k + 1)
                tabs.setCurrentTabIndex (k);
            break;
    }

    // Runs after every known command, since a changed tab or setting can alter the states
    // getCommandInfo reports for other commands too.
    tellMenusChanged();
    return true;
}

} // namespace deduvave
