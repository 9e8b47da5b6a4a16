#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** A canvas item the selection can hold (blocks and wires). The selected flag is written
    only by SelectedSet and read by the item's paint and mouse code. Message thread. */
class Selectable : public juce::Component
{
public:
    /** Brings the item up to date with the graph; what the flag asks for is the item's own. */
    virtual void update (bool force) {}
    /** Repaints what shows the item (after a selection change). */
    virtual void repaintItem()         { repaint(); }

    bool isSelected() const noexcept   { return selected; }

private:
    friend class SelectedSet;
    bool selected = false;
};

} // namespace deduvave
