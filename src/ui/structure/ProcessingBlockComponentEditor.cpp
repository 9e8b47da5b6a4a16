// Where a block's editor shows.
//
// Until the workspace brings tabs there is nowhere to dock an editor: every editor opens in a
// window through the document, and a window's request to dock ("attach_") leaves it open.
#include "ui/structure/ProcessingBlockComponent.h"

#include "document/GraphHolderDocument.h"
#include "engine/InternalPlugin.h"
#include "ui/structure/StructurePanel.h"

namespace deduvave
{

void ProcessingBlockComponent::showWindow (PluginGUIType kind, bool)
{
    auto* node = getNode();
    if (node == nullptr)
        return;

    if (auto* window = document->getOrCreateWindowFor (node, kind))
        window->toFront (true);
}

void ProcessingBlockComponent::showEditor (bool, bool)
{
    auto* node = getNode();
    if (node == nullptr || processor == nullptr || node->getProcessor() != processor)
        return;

    if (processor->hasEditor())
        showWindow (PluginGUIType::Normal, true);
    else if (processor->getName() == "Macro")
        canvas.goInsideMacro (this);
    else if (! processor->getParameters().isEmpty())
        showWindow (PluginGUIType::Generic, true);
}

void ProcessingBlockComponent::detachEditorToWindow()
{
    // No tab can hold the editor yet: it is in a window already, or nowhere.
    showEditor (true, true);
}

void ProcessingBlockComponent::handleAttach (const juce::String& message)
{
    const auto digits = message.substring (7);
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 10)
        return;
    if ((juce::uint32) digits.getLargeIntValue() != nodeId.uid || getNode() == nullptr)
        return;
    // Docking needs a tab to dock into; without one the window stays as it is.
}

} // namespace deduvave
