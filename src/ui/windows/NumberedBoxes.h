#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** A one-row table of numbered toggle buttons (one per bus, ids from 1), followed by a "+"
    and a "-" button: the bus selector of the bus layout window. Message thread. */
class NumberedBoxes : public juce::TableListBox,
                      private juce::TableListBoxModel,
                      private juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void addColumn() = 0;
        virtual void removeColumn() = 0;
        virtual void columnSelected (int columnId) = 0;
    };

    static constexpr int plusId = 128, minusId = 129;

    explicit NumberedBoxes (Listener& listener);

    /** Whether "+" and "-" are enabled; the buttons follow a changed answer at once. */
    void setCanAdd (bool canAdd);
    void setCanRemove (bool canRemove);
    bool getCanAdd() const noexcept      { return canAddColumn; }
    bool getCanRemove() const noexcept   { return canRemoveColumn; }

    /** Turns on the button of a bus column (the others of the radio group go off), without
        telling the listener; buttons made later start in that state too. */
    void selectColumn (int columnId);

    /** The button of a column, once the table has made it. */
    juce::TextButton* getButtonForColumn (int columnId) const;

private:
    int getNumRows() override                                                  { return 1; }
    void paintCell (juce::Graphics&, int, int, int, int, bool) override       {}
    void paintRowBackground (juce::Graphics&, int, int, int, bool) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected, juce::Component* existing) override;

    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override;
    void selectIfOn (juce::Button&);

    Listener& listener;
    bool canAddColumn = false, canRemoveColumn = false;
    int selectedColumn = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumberedBoxes)
};

} // namespace deduvave
