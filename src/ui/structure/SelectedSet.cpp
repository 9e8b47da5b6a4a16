#include "ui/structure/SelectedSet.h"

#include "ui/structure/CanvasSync.h"
#include "ui/structure/ConnectorComponent.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/structure/StructurePanel.h"

namespace deduvave
{

SelectedSet::SelectedSet (StructurePanel& owner) : panel (owner) {}

void SelectedSet::compact() const
{
    if (numGone == 0)
        return;

    items.erase (std::remove_if (items.begin(), items.end(), [this] (const Selectable* item) { return members.count (item) == 0; }),
                 items.end());
    numGone = 0;
}

int SelectedSet::getNumSelected() const noexcept
{
    return (int) members.size();
}

Selectable* SelectedSet::getSelectedItem (int index) const
{
    compact();
    return juce::isPositiveAndBelow (index, (int) items.size()) ? items[(size_t) index] : nullptr;
}

const std::vector<Selectable*>& SelectedSet::getItemArray() const
{
    compact();
    return items;
}

void SelectedSet::wiresOf (Selectable* item, bool select)
{
    auto* block = dynamic_cast<ProcessingBlockComponent*> (item);
    if (block == nullptr)
        return;

    // The wires drawn to the block, from the canvas's index of wires by node: a block's own
    // wires, not every wire of the canvas, whatever the project's size.
    panel.canvasSync->complete();
    const auto id = block->getNodeId();
    const auto* atBlock = panel.canvasSync->wiresAt (id);
    if (atBlock == nullptr)
        return;

    // A copy: selecting a wire may not change the index, but a list that changed must not be walked.
    const auto wires = *atBlock;
    for (auto* wire : wires)
        if (wire->touches (id) && wire->isSelected() != select)
        {
            if (select)
                add (wire, true);
            else
                deselect (wire);
        }
}

void SelectedSet::add (Selectable* item, bool tellPanel)
{
    if (item == nullptr || item->selected)
        return;

    compact();   // a stale entry of this item would list it twice
    items.push_back (item);
    members.insert (item);

    // The side panel shows the newest block, or a wire when it is all that is selected.
    if (tellPanel)
    {
        if (auto* wire = dynamic_cast<ConnectorComponent*> (item))
        {
            if (members.size() == 1)
                panel.showProperties (*wire);
        }
        else if (auto* block = dynamic_cast<ProcessingBlockComponent*> (item))
        {
            panel.showProperties (*block);
        }
    }

    item->selected = true;
    item->repaintItem();
    wiresOf (item, true);
}

void SelectedSet::addToSelection (Selectable* item)
{
    add (item, true);
}

void SelectedSet::addAllToSelection (const std::vector<Selectable*>& toAdd)
{
    // The side panel is asked once, for the last block: asking for each would post a message
    // per block and build the panel's rows for every one of them.
    ProcessingBlockComponent* last = nullptr;
    for (auto* item : toAdd)
    {
        if (isSelected (item))
            continue;
        add (item, false);
        if (auto* block = dynamic_cast<ProcessingBlockComponent*> (item))
            last = block;
    }

    if (last != nullptr)
        panel.showProperties (*last);
}

void SelectedSet::deselect (Selectable* item)
{
    if (item == nullptr || members.erase (item) == 0)
        return;

    ++numGone;
    item->selected = false;
    item->repaintItem();

    if (dynamic_cast<ProcessingBlockComponent*> (item) == nullptr)
        return;

    // The side panel shows the newest block still selected.
    for (auto i = items.size(); i-- > 0;)
        if (members.count (items[i]) != 0)
            if (auto* other = dynamic_cast<ProcessingBlockComponent*> (items[i]))
            {
                panel.showProperties (*other);
                break;
            }
    panel.sendSynchronousChangeMessage();

    wiresOf (item, false);
}

void SelectedSet::deselectAll()
{
    if (members.empty())
    {
        items.clear();
        numGone = 0;
        return;
    }

    // Every item leaves at once: the panel is told once, not once per block.
    std::vector<Selectable*> leaving;
    leaving.swap (items);
    bool blockLeft = false;

    for (auto* item : leaving)
        if (members.erase (item) != 0)
        {
            item->selected = false;
            item->repaintItem();
            blockLeft = blockLeft || dynamic_cast<ProcessingBlockComponent*> (item) != nullptr;
        }

    members.clear();
    numGone = 0;

    if (blockLeft)
        panel.sendSynchronousChangeMessage();
}

void SelectedSet::selectOnly (Selectable* item)
{
    if (isSelected (item))
    {
        compact();
        const auto others = items;
        for (auto* other : others)
            if (other != item)
                deselect (other);
        return;
    }

    deselectAll();
    addToSelection (item);
}

} // namespace deduvave
