#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <unordered_set>
#include <vector>

#include "ui/structure/Selectable.h"

namespace deduvave
{

class StructurePanel;

/** The canvas selection, in selection order. A selected block takes the wires drawn to it
    along (and a deselected one takes them out again); every change repaints the item and
    asks the properties side panel to show the right item. Message thread.

    The operations of a library selection set (select only, add, deselect, deselect all, the
    count and the items in order), each in time of the items it changes, not of the items
    selected: selecting or deselecting every block of a project of tens of thousands stays
    quick. */
class SelectedSet
{
public:
    explicit SelectedSet (StructurePanel& owner);

    bool isSelected (const Selectable* item) const noexcept   { return item != nullptr && item->selected; }
    int getNumSelected() const noexcept;
    bool isEmpty() const noexcept                             { return getNumSelected() == 0; }
    /** The item at an index in selection order, null beyond the ends. */
    Selectable* getSelectedItem (int index) const;
    const std::vector<Selectable*>& getItemArray() const;
    std::vector<Selectable*>::const_iterator begin() const   { return getItemArray().begin(); }
    std::vector<Selectable*>::const_iterator end() const     { return getItemArray().end(); }

    void addToSelection (Selectable* item);
    /** Adds the items in order as one change: the side panel is asked once, for the last block. */
    void addAllToSelection (const std::vector<Selectable*>& items);
    void deselect (Selectable* item);
    void deselectAll();
    void selectOnly (Selectable* item);
    /** Adds the wires drawn to a selected block that are not selected yet (made after it was). */
    void addWiresOf (Selectable* block)                      { wiresOf (block, true); }

private:
    /** Takes the deselected items out of the ordered list. */
    void compact() const;
    void add (Selectable* item, bool tellPanel);
    void wiresOf (Selectable* block, bool select);

    StructurePanel& panel;
    // In selection order; a deselected item stays listed until the next read or addition (so
    // that deselecting many is linear), and is known to be gone by its absence from `members`.
    mutable std::vector<Selectable*> items;
    mutable size_t numGone = 0;
    std::unordered_set<const Selectable*> members;

    JUCE_DECLARE_NON_COPYABLE (SelectedSet)
};

} // namespace deduvave
