// Macro levels: which level the canvas shows (its breadcrumb and geometry: ShownLevel).
#include "ui/structure/StructurePanel.h"

#include "ui/structure/ProcessingBlockComponent.h"

namespace deduvave
{

ProcessingBlockComponent* StructurePanel::getCurrentMacro() const
{
    // A Macro block is made with the first blocks: nothing waits for it.
    return getCurrentMacroId().isValid() ? findMadeBlock (getCurrentMacroId()) : nullptr;
}

void StructurePanel::setBoundsFromProperties()
{
    const int x = (int) shownLevel.getProperty ("panelX");
    const int y = (int) shownLevel.getProperty ("panelY");
    const int storedW = (int) shownLevel.getProperty ("panelWidth");
    const int storedH = (int) shownLevel.getProperty ("panelHeight");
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

} // namespace deduvave
