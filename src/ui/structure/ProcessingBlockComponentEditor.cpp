// Where a block's editor shows: in a window, or docked in a tab of the workspace.
//
// The block decides; the document makes the windows and the docked editors, and the workspace
// docks an editor when it hears the canvas's change message with the node in the document's
// list of tab requests.
#include "ui/structure/ProcessingBlockComponent.h"

#include "document/GraphHolderDocument.h"
#include "engine/InternalPlugin.h"
#include "ui/structure/EditorTabs.h"
#include "ui/structure/StructurePanel.h"

namespace deduvave
{

namespace
{
    // A document without a window host counts as having no window open.
    bool hasNormalOrGenericWindow (GraphHolderDocument& document, GraphNodeID id)
    {
        auto* host = document.getPluginWindowHost();
        return host != nullptr && host->hasNormalOrGenericWindow (id);
    }
}

// Tries up to three ways in order: a window if one is asked for, then a docked editor, then a
// window again. The last try also serves a request to dock on a canvas without tabs, so inWindow =
// false is a wish and not a promise.
void ProcessingBlockComponent::showWindow (PluginGUIType kind, bool inWindow)
{
    auto* node = getNode();
    if (node == nullptr)
        return;

    if (inWindow)
    {
        if (auto* window = document->getOrCreateWindowFor (node, kind))
        {
            window->toFront (true);
            return;
        }
        // None while the editor of that kind is docked: its tab is shown instead.
    }

    if (canvas.getEditorTabs() != nullptr && document->getOrCreateEditorFor (node, kind) != nullptr)
    {
        // The id is listed before the message goes out, because the workspace looks for it there
        // on hearing the change.
        document->tabEditorRequests.add (nodeId);
        canvas.sendChangeMessage();
        return;
    }

    if (auto* window = document->getOrCreateWindowFor (node, kind))
        window->toFront (true);
}

void ProcessingBlockComponent::showEditor (bool windowPreferred, bool toggle)
{
    auto* node = getNode();
    // A node that now holds another processor than the one this block was made for is left alone.
    if (node == nullptr || processor == nullptr || node->getProcessor() != processor)
        return;

    auto* tabs = canvas.getEditorTabs();
    // Only tab indices from 1 up count as an editor's tab; 0 and below mean there is none.
    const bool inPlainTab = tabs != nullptr && tabs->findEditorTab (nodeId) > 0;
    const bool inMultiEditor = tabs != nullptr && tabs->containsMultiEditorTabFor (nodeId);
    bool inWindow = true;

    if (! windowPreferred)
    {
        if (hasNormalOrGenericWindow (*document, nodeId))
        {
            if (inPlainTab)
                return;

            // The window gives its editor up, and it docks.
            document->getPluginWindowHost()->closeWindowKeepingEditor (nodeId);
            // Relies on the window being gone by now: the second pass then skips this branch and
            // ends with inWindow = false.
            return showEditor (false, true);
        }

        inWindow = false;
    }
    else
    {
        if (inPlainTab && ! inMultiEditor && toggle)
            return detachEditorToWindow();

        // An editor already in some tab is shown there. For example, in a plain tab with toggle
        // false the detaching is skipped and inWindow becomes false.
        inWindow = ! (inPlainTab || inMultiEditor);
    }

    // The order matters: a macro with an editor of its own shows that editor, and only one without
    // is entered. A block with neither an editor nor parameters shows nothing.
    if (processor->hasEditor())
        showWindow (PluginGUIType::Normal, inWindow);
    else if (isMacro())
        canvas.goInsideMacro (this);
    else if (! processor->getParameters().isEmpty())
        showWindow (PluginGUIType::Generic, inWindow);
}

void ProcessingBlockComponent::detachEditorToWindow()
{
    auto* tabs = canvas.getEditorTabs();

    if (tabs != nullptr && tabs->containsMultiEditorTabFor (nodeId))
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Cannot detach GUI to window",
                                                "There are some custom tabs containing this plugin's GUI - remove them first and try again please.",
                                                "OK", this);
        return;
    }

    if (hasNormalOrGenericWindow (*document, nodeId))
        return;

    auto* host = document->getPluginWindowHost();
    if (getNode() == nullptr || host == nullptr || host->findDockedEditor (nodeId) == nullptr || tabs == nullptr)
        return;

    const auto tab = tabs->findEditorTab (nodeId);
    if (tab < 1)
        return;

    const juce::Component::SafePointer<ProcessingBlockComponent> self (this);
    tabs->closeTab (tab, false);
    document->removePluginEditor (nodeId);

    // With the tab closed, showEditor finds the block in no plain tab, so it picks the window and
    // does not come back here. The block may have been deleted by the closing, hence the check.
    if (self != nullptr)
        showEditor (true, true);
}

void ProcessingBlockComponent::handleAttach (const juce::String& message)
{
    const auto digits = message.substring (7);
    // Ten digits are enough for the largest 32-bit id, 4294967295, and keep the number well inside
    // 64 bits.
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 10)
        return;
    if ((juce::uint32) digits.getLargeIntValue() != nodeId.uid || getNode() == nullptr)
        return;

    auto* tabs = canvas.getEditorTabs();
    auto* host = document->getPluginWindowHost();
    if (tabs == nullptr || host == nullptr || tabs->findEditorTab (nodeId) > 0)
        return;

    // The editor docks only if a window really gave it up; a block with no window open stays as it
    // is.
    if (host->closeWindowKeepingEditor (nodeId))
        showEditor (false, true);
}

} // namespace deduvave
