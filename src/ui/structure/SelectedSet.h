#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/structure/Selectable.h"

namespace deduvave
{

class StructurePanel;

/** The canvas selection, in selection order. A selected block takes the wires drawn to it
    along (and a deselected one takes them out again); every change repaints the item and
    asks the properties side panel to show the right item. Message thread. */
class SelectedSet : public juce::SelectedItemSet<Selectable*>
{
public:
    explicit SelectedSet (StructurePanel& owner);

    void itemSelected (Selectable* item) override;
    void itemDeselected (Selectable* item) override;

private:
    StructurePanel& panel;

    JUCE_DECLARE_NON_COPYABLE (SelectedSet)
};

} // namespace deduvave
