/*
 * Decides whether a block's editor opens in a window, docks in a tab or gives way to entering a
 * Macro. showEditor() looks at where the editor is now and picks the place and the kind;
 * showWindow() then carries it out through the document. Docking is indirect: the node id goes
 * into the document's request list and the canvas's change message announces it.
 * detachEditorToWindow() and handleAttach() move an editor one way or the other and end by calling
 * showEditor() again.
 */
#include "ui/structure/BlockEditorOpener.h"

#include "document/GraphHolderDocument.h"
#include "engine/block/InternalPlugin.h"
#include "ui/structure/EditorTabs.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/structure/StructurePanel.h"

namespace deduvave
{

namespace
{
    // False without a window host, so a true result also tells the caller that the host is there
    // to use.
    bool hasNormalOrGenericWindow (GraphHolderDocument& document, NodeID id)
    {
        auto* host = document.getPluginWindowHost();
        return host != nullptr && host->hasNormalOrGenericWindow (id);
    }
}

BlockEditorOpener::BlockEditorOpener (ProcessingBlockComponent& b)
    : block (b)
{
}

void BlockEditorOpener::showWindow (PluginGUIType kind, bool inWindow)
{
    auto* node = block.getNode();
    if (node == nullptr)
        return;

    auto& canvas = block.getCanvas();
    auto& document = canvas.getDocument();
    if (inWindow)
    {
        if (auto* window = document.getOrCreateWindowFor (node, kind))
        {
            window->toFront (true);
            return;
        }
        // None while the editor of that kind is docked: its tab is shown instead.
    }

    // The editor has to exist before its tab is requested, and the id has to be in the list before
    // the change message goes out.
    if (canvas.getEditorTabs() != nullptr && document.getOrCreateEditorFor (node, kind) != nullptr)
    {
        document.tabEditorRequests.add (block.getNodeId());
        canvas.sendChangeMessage();
        return;
    }

    // Reached without tabs or without an editor to dock: a window is tried even when `inWindow` is
    // false.
    if (auto* window = document.getOrCreateWindowFor (node, kind))
        window->toFront (true);
}

void BlockEditorOpener::showEditor (bool windowPreferred, bool toggle)
{
    auto* node = block.getNode();
    auto* processor = block.getBuiltForProcessor();
    // The node's processor may no longer be the one this block was built for; its editor is then
    // not opened from here.
    if (node == nullptr || processor == nullptr || node->getProcessor() != processor)
        return;

    auto& canvas = block.getCanvas();
    auto& document = canvas.getDocument();
    const auto nodeId = block.getNodeId();
    auto* tabs = canvas.getEditorTabs();
    // Index 0 does not count as an editor tab, as in the `tab < 1` test of detachEditorToWindow().
    const bool inPlainTab = tabs != nullptr && tabs->findEditorTab (nodeId) > 0;
    const bool inMultiEditor = tabs != nullptr && tabs->containsMultiEditorTabFor (nodeId);
    bool inWindow = true;

    if (! windowPreferred)
    {
        if (hasNormalOrGenericWindow (document, nodeId))
        {
            if (inPlainTab)
                return;

            // The window gives its editor up, and it docks.
            document.getPluginWindowHost()->closeWindowKeepingEditor (nodeId);
            // The second pass skips this branch once the window no longer counts as open, and goes
            // on with `inWindow` false.
            return showEditor (false, true);
        }

        inWindow = false;
    }
    else
    {
        // A toggle undocks only an editor in a plain tab; one that also sits in a multi-editor tab
        // stays docked.
        if (inPlainTab && ! inMultiEditor && toggle)
            return detachEditorToWindow();

        inWindow = ! (inPlainTab || inMultiEditor);
    }

    // The first match wins: the processor's own editor, then entering a Macro, then the generic
    // parameter view. A processor with none of these opens nothing.
    if (processor->hasEditor())
        showWindow (PluginGUIType::Normal, inWindow);
    else if (block.isMacro())
        canvas.goInsideMacro (&block);
    else if (! processor->getParameters().isEmpty())
        showWindow (PluginGUIType::Generic, inWindow);
}

void BlockEditorOpener::detachEditorToWindow()
{
    auto& canvas = block.getCanvas();
    auto& document = canvas.getDocument();
    const auto nodeId = block.getNodeId();
    auto* tabs = canvas.getEditorTabs();

    if (tabs != nullptr && tabs->containsMultiEditorTabFor (nodeId))
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Cannot detach GUI to window",
                                                "There are some custom tabs containing this plugin's GUI - remove them first and try again please.",
                                                "OK", &block);
        return;
    }

    if (hasNormalOrGenericWindow (document, nodeId))
        return;

    auto* host = document.getPluginWindowHost();
    if (block.getNode() == nullptr || host == nullptr || host->findDockedEditor (nodeId) == nullptr || tabs == nullptr)
        return;

    const auto tab = tabs->findEditorTab (nodeId);
    if (tab < 1)
        return;

    // The block is reached through a SafePointer after the tab has closed, as it may not outlive
    // that step.
    const juce::Component::SafePointer<ProcessingBlockComponent> self (&block);
    tabs->closeTab (tab, false);
    document.removePluginEditor (nodeId);

    // With its tab gone the editor is no longer docked, so this call takes the window path.
    if (self != nullptr)
        showEditor (true, true);
}

void BlockEditorOpener::handleAttach (const juce::String& message)
{
    const auto nodeId = block.getNodeId();
    // Seven is the length of "attach_": "attach_42" leaves "42". Ten digits are enough for the
    // largest 32-bit id, 4294967295.
    const auto digits = message.substring (7);
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 10)
        return;
    if ((juce::uint32) digits.getLargeIntValue() != nodeId.uid || block.getNode() == nullptr)
        return;

    auto& canvas = block.getCanvas();
    auto* tabs = canvas.getEditorTabs();
    auto* host = canvas.getDocument().getPluginWindowHost();
    if (tabs == nullptr || host == nullptr || tabs->findEditorTab (nodeId) > 0)
        return;

    if (host->closeWindowKeepingEditor (nodeId))
        showEditor (false, true);
}

} // namespace deduvave
