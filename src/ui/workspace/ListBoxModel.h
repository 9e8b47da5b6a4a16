#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** What a `ListBoxVarHeight` shows and how it answers the user. The operations and defaults
    are those of JUCE's list model, with one addition: `paintListBoxItem` is also called with
    the complement of a row number (-(row + 1), always negative) when that row is painted into
    a drag image. Message thread. */
class ListBoxModel
{
public:
    virtual ~ListBoxModel() = default;

    virtual int getNumRows() = 0;
    /** rowNumber >= 0: the row on screen; rowNumber < 0: row ~rowNumber into a drag image. */
    virtual void paintListBoxItem (int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) = 0;
    /** The row's own component (owned by the list), or null; may reuse `existing`. */
    virtual juce::Component* refreshComponentForRow (int rowNumber, bool isRowSelected, juce::Component* existing)
    {
        juce::ignoreUnused (rowNumber, isRowSelected);
        jassert (existing == nullptr);
        return existing;
    }
    virtual void listBoxItemClicked (int, const juce::MouseEvent&) {}
    virtual void listBoxItemDoubleClicked (int, const juce::MouseEvent&) {}
    virtual void backgroundClicked (const juce::MouseEvent&) {}
    virtual void selectedRowsChanged (int) {}
    virtual void deleteKeyPressed (int) {}
    virtual void returnKeyPressed (int) {}
    virtual void listWasScrolled() {}
    /** A void or empty result starts no drag. */
    virtual juce::var getDragSourceDescription (const juce::SparseSet<int>&)   { return {}; }
    virtual juce::String getTooltipForRow (int)                               { return {}; }
    virtual juce::MouseCursor getMouseCursorForRow (int)                      { return juce::MouseCursor::NormalCursor; }
};

} // namespace deduvave
