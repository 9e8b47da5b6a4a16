#include "ui/structure/SelectedSet.h"

#include "ui/structure/ConnectorComponent.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/structure/StructurePanel.h"

namespace deduvave
{

SelectedSet::SelectedSet (StructurePanel& owner) : panel (owner) {}

void SelectedSet::itemSelected (Selectable* item)
{
    if (item == nullptr)
        return;

    // The side panel shows the newest block, or a wire when it is all that is selected.
    if (auto* wire = dynamic_cast<ConnectorComponent*> (item))
    {
        if (getNumSelected() == 1)
            wire->sendChangeMessage();
    }
    else if (auto* block = dynamic_cast<ProcessingBlockComponent*> (item))
    {
        block->sendChangeMessage();
    }

    item->selected = true;
    item->repaintItem();

    if (auto* block = dynamic_cast<ProcessingBlockComponent*> (item))
        for (auto* wire : panel.getWires())
            if (wire->touches (block->getNodeId()))
                addToSelection (wire);
}

void SelectedSet::itemDeselected (Selectable* item)
{
    if (item == nullptr)
        return;

    item->selected = false;
    item->repaintItem();

    auto* block = dynamic_cast<ProcessingBlockComponent*> (item);
    if (block == nullptr)
        return;

    for (int i = getNumSelected(); --i >= 0;)
        if (auto* other = dynamic_cast<ProcessingBlockComponent*> (getSelectedItem (i)))
        {
            other->sendChangeMessage();
            break;
        }
    panel.sendSynchronousChangeMessage();

    for (auto* wire : panel.getWires())
        if (wire->touches (block->getNodeId()))
            deselect (wire);
}

} // namespace deduvave
