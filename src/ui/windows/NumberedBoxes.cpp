/*
 * Fills a single table row with buttons and turns their clicks into calls to the listener. The
 * column id decides how a button looks and behaves, while its text decides what a click means. The
 * enabled flags and the selected column are kept apart from the buttons, because the table makes
 * and refreshes those in its own time and each refresh applies the stored state again.
 */
#include "ui/windows/NumberedBoxes.h"

namespace deduvave
{

NumberedBoxes::NumberedBoxes (Listener& l)
    : juce::TableListBox ("NumberedBoxes", nullptr), listener (l)
{
    // The model is set here, not passed to the table's constructor, because the model base of this
    // object is constructed after the table.
    setModel (this);
}

void NumberedBoxes::setCanAdd (bool canAdd)
{
    // The exchange stores the new answer and yields the old one, so the button is touched only on
    // a change. A button not made yet picks the flag up when its cell is refreshed.
    if (std::exchange (canAddColumn, canAdd) != canAdd)
        if (auto* b = getButtonForColumn (plusId))
            b->setEnabled (canAdd);
}

void NumberedBoxes::setCanRemove (bool canRemove)
{
    if (std::exchange (canRemoveColumn, canRemove) != canRemove)
        if (auto* b = getButtonForColumn (minusId))
            b->setEnabled (canRemove);
}

void NumberedBoxes::selectColumn (int columnId)
{
    selectedColumn = columnId;

    if (auto* b = getButtonForColumn (columnId))
        b->setToggleState (true, juce::dontSendNotification);
}

juce::TextButton* NumberedBoxes::getButtonForColumn (int columnId) const
{
    return dynamic_cast<juce::TextButton*> (getCellComponent (columnId, 0));
}

void NumberedBoxes::paintRowBackground (juce::Graphics& g, int, int, int, bool)
{
    g.fillAll (juce::Colours::grey);
}

juce::Component* NumberedBoxes::refreshComponentForCell (int, int columnId, bool, juce::Component* existing)
{
    auto* button = dynamic_cast<juce::TextButton*> (existing);

    if (button == nullptr)
    {
        // The table hands over ownership of the existing component: it must be either returned or
        // deleted here.
        delete existing;
        button = new juce::TextButton();
        button->addListener (this);
    }

    button->setButtonText (columnId == plusId ? "+" : columnId == minusId ? "-" : juce::String (columnId));
    button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                               | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);

    if (columnId == plusId || columnId == minusId)
    {
        // Each of the two follows its own answer: "-" stays off when no bus can be removed.
        button->setEnabled (columnId == plusId ? canAddColumn : canRemoveColumn);
        button->setClickingTogglesState (false);
        button->setRadioGroupId (0);
    }
    else
    {
        button->setRadioGroupId (1, juce::dontSendNotification);
        button->setClickingTogglesState (true);
        button->setToggleState (columnId == selectedColumn, juce::dontSendNotification);

        const auto green = juce::Colours::green;
        // Each column moves the hue on by a fifth from green's 1/3, and the whole part is dropped:
        // column 4 gives 1.133, so 0.133. Colours repeat after five columns.
        auto hue = green.getHue() + (float) columnId / 5.0f;
        hue -= std::floor (hue);
        const auto base = juce::Colour::fromHSV (hue, green.getSaturation(), green.getBrightness(), green.getFloatAlpha());
        button->setColour (juce::TextButton::buttonColourId, base);
        button->setColour (juce::TextButton::buttonOnColourId, base.withMultipliedBrightness (2.0f));
    }

    return button;
}

void NumberedBoxes::buttonClicked (juce::Button* b)
{
    const auto text = b->getButtonText();

    if (text == "+")
        listener.addColumn();
    else if (text == "-")
        listener.removeColumn();
    else
        selectIfOn (*b);
}

void NumberedBoxes::buttonStateChanged (juce::Button* b)
{
    // This also runs when the mouse enters or presses a button, so the listener can hear of the
    // same selected column repeatedly and must tolerate that.
    selectIfOn (*b);
}

void NumberedBoxes::selectIfOn (juce::Button& b)
{
    const auto text = b.getButtonText();

    // The text of a bus button is its column id, so "3" reports column 3. A button that has just
    // gone off reports nothing.
    if (text != "+" && text != "-" && b.getToggleState())
        listener.columnSelected (text.getIntValue());
}

} // namespace deduvave
