// Macro levels: which level the canvas shows, its breadcrumb and its own geometry.
#include "ui/structure/StructurePanel.h"

#include "ui/structure/ProcessingBlockComponent.h"

namespace deduvave
{

ProcessingBlockComponent* StructurePanel::getCurrentMacro() const
{
    // A Macro block is made with the first blocks: nothing waits for it.
    return getCurrentMacroId().isValid() ? findMadeBlock (getCurrentMacroId()) : nullptr;
}

void StructurePanel::setLevelProperty (const juce::String& key, const juce::var& value)
{
    if (getCurrentMacroId().isValid())
    {
        if (auto* node = document.getGraph().getNodeForId (getCurrentMacroId()))
            node->setProperty (key, value, false);
        return;
    }
    document.properties.set (key, value);
}

juce::var StructurePanel::getLevelProperty (const juce::String& key) const
{
    if (getCurrentMacroId().isValid())
    {
        if (auto* node = document.getGraph().getNodeForId (getCurrentMacroId()))
            return node->getProperty (key, 0);
        return 0;
    }
    return document.properties.getWithDefault (key, 0);
}

void StructurePanel::setBoundsFromProperties()
{
    const int x = (int) getLevelProperty ("panelX");
    const int y = (int) getLevelProperty ("panelY");
    const int storedW = (int) getLevelProperty ("panelWidth");
    const int storedH = (int) getLevelProperty ("panelHeight");
    setBounds (-x, -y, storedW >= 1 ? storedW : getWidth(), storedH >= 1 ? storedH : getHeight());
}

void StructurePanel::goInsideMacro (ProcessingBlockComponent* macro)
{
    edits.showLevel (macro != nullptr ? macro->getNodeId() : NodeID());
}

void StructurePanel::goUp()
{
    const auto left = getCurrentMacroId();
    if (! left.isValid())
        return;

    edits.showLevel (edits.getParentMacroOf (left));
    if (auto* block = findBlock (left))
    {
        selection.selectOnly (block);
        reportSelection();
    }
}

void StructurePanel::showEditedLevel()
{
    selection.deselectAll();
    edits.setSelection ({});
    setBoundsFromProperties();
    updateComponents (-1);
    tellMenusChanged();
    updateMacroLevelLabel();
}

void StructurePanel::updateMacroLevelLabel()
{
    macroLevelLabel.setText (edits.getLevelLabel(), juce::dontSendNotification);
}

} // namespace deduvave
