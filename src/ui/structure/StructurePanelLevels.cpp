// Macro levels: which level the canvas shows, its breadcrumb and its own geometry.
#include "ui/structure/StructurePanel.h"

#include "ui/structure/ProcessingBlockComponent.h"

namespace deduvave
{

ProcessingBlockComponent* StructurePanel::getCurrentMacro() const
{
    return currentMacroId.isValid() ? findBlock (currentMacroId) : nullptr;
}

void StructurePanel::setLevelProperty (const juce::String& key, const juce::var& value)
{
    if (currentMacroId.isValid())
    {
        if (auto* node = document.getGraph().getNodeForId (currentMacroId))
            node->setProperty (key, value, false);
        return;
    }
    document.properties.set (key, value);
}

juce::var StructurePanel::getLevelProperty (const juce::String& key) const
{
    if (currentMacroId.isValid())
    {
        if (auto* node = document.getGraph().getNodeForId (currentMacroId))
            return node->getProperty (key, 0);
        return 0;
    }
    return document.properties.getWithDefault (key, 0);
}

void StructurePanel::goInsideMacro (ProcessingBlockComponent* macro)
{
    currentMacroId = macro != nullptr ? macro->getNodeId() : NodeID();
    selection.deselectAll();
    setBoundsFromProperties();
    updateComponents (-1);
    tellMenusChanged();
    updateMacroLevelLabel();
}

void StructurePanel::goUp()
{
    auto* left = getCurrentMacro();
    if (left == nullptr)
        return;

    auto* parent = left->getParentMacro();
    currentMacroId = parent != nullptr ? parent->getNodeId() : NodeID();
    const auto leftId = left->getNodeId();
    setBoundsFromProperties();
    updateComponents (-1);
    if (auto* block = findBlock (leftId))
        selection.selectOnly (block);
    tellMenusChanged();
    updateMacroLevelLabel();
}

void StructurePanel::updateMacroLevelLabel()
{
    juce::String text;
    int depth = 0;
    for (auto* macro = getCurrentMacro(); macro != nullptr && depth < 256; macro = macro->getParentMacro(), ++depth)
        text = " -> " + macro->getDisplayName() + text;
    macroLevelLabel.setText ("Top" + text, juce::dontSendNotification);
}

} // namespace deduvave
