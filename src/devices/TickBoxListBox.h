#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** A list of names with a tick box per row, as the devices dialog shows MIDI
    ports and audio channels. A click on the tick, a double click or the return
    key flips the row; a click on the name only selects it. An empty list shows
    its no-items text in grey. Message thread. */
class TickBoxListBox : public juce::ListBox,
                       private juce::ListBoxModel
{
public:
    TickBoxListBox (const juce::String& componentName, const juce::String& noItemsText);
    ~TickBoxListBox() override;

    const juce::StringArray& getItems() const noexcept { return items; }
    const juce::String& getNoItemsMessage() const noexcept { return noItemsMessage; }

    /** Replaces the rows and repaints. */
    void setItems (const juce::StringArray& newItems);

    /** The height for a list that wants `preferredHeight`: at least two rows, at most all of them. */
    int getBestHeight (int preferredHeight);

    /** Flips the row when it is one of the items. */
    void flipEnablement (int row);

    void paintOverChildren (juce::Graphics&) override;
    void focusGained (FocusChangeType) override      { repaint(); }
    void focusLost (FocusChangeType) override        { repaint(); }

    /** The font of the text an empty list shows. */
    static juce::Font noItemsFont();
    /** Where that text goes: the upper half when it fits on one line, else the whole list. */
    juce::Rectangle<int> getNoItemsArea() const;

protected:
    virtual bool isRowTicked (int row) const = 0;
    virtual void flipRow (int row) = 0;

    /** Whether a selected row is drawn highlighted. */
    bool highlightSelectedRow = true;

private:
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override;

    const juce::String noItemsMessage;
    juce::StringArray items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TickBoxListBox)
};

} // namespace deduvave
