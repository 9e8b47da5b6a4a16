/*
 * Draws and edits a list of names with tick boxes, acting as its own list model. The names live
 * here, while the ticked state belongs to the subclass: painting asks isRowTicked(), and clicks,
 * double clicks and the return key go through flipEnablement() to flipRow(). The no-items text is
 * painted over the children, in an area whose height also tells whether it takes one line or two.
 */
#include "devices/TickBoxListBox.h"

namespace deduvave
{

TickBoxListBox::TickBoxListBox (const juce::String& componentName, const juce::String& noItemsText)
    : juce::ListBox (componentName, nullptr), noItemsMessage (noItemsText)
{
    // Set here and not through the base constructor: the ListBoxModel base is constructed after
    // ListBox.
    setModel (this);
    setOutlineThickness (1);
}

TickBoxListBox::~TickBoxListBox()
{
    // ListBox is the first base and so is destroyed last; without this it would still point at a
    // model and items that are gone.
    setModel (nullptr);
}

void TickBoxListBox::setItems (const juce::StringArray& newItems)
{
    items = newItems;
    updateContent();
    repaint();
}

int TickBoxListBox::getBestHeight (int preferredHeight)
{
    // With rows of 22 and an outline of 1, five rows and a preferred 80 give max (46, min (112,
    // 80)) = 80; a single row gives 46.
    const auto extra = getOutlineThickness() * 2;
    return juce::jmax (getRowHeight() * 2 + extra,
                       juce::jmin (getRowHeight() * getNumRows() + extra, preferredHeight));
}

void TickBoxListBox::flipEnablement (int row)
{
    if (juce::isPositiveAndBelow (row, items.size()))
    {
        flipRow (row);
        repaint();
    }
}

juce::Font TickBoxListBox::noItemsFont()
{
    return juce::Font (13.0f);
}

juce::Rectangle<int> TickBoxListBox::getNoItemsArea() const
{
    const auto area = getLocalBounds().reduced (4, 0);
    const bool oneLine = noItemsFont().getStringWidthFloat (noItemsMessage) <= (float) area.getWidth();
    // paintOverChildren() takes a height below the full one as the sign for one line.
    return oneLine ? area.withHeight (getHeight() / 2) : area;
}

int TickBoxListBox::getNumRows()
{
    return items.size();
}

void TickBoxListBox::paintOverChildren (juce::Graphics& g)
{
    juce::ListBox::paintOverChildren (g);

    // The keyboard focus, as the look frames its buttons and boxes: in the list's ink.
    if (hasKeyboardFocus (true))
    {
        g.setColour (findColour (juce::ListBox::textColourId, true));
        g.drawRect (getLocalBounds().reduced (1), 2);
    }

    // Over the children: the list's viewport is opaque and would hide it.
    if (items.isEmpty())
    {
        g.setColour (juce::Colours::grey);
        g.setFont (noItemsFont());
        // On two lines where one is too narrow (the settings panel's lists are), never squeezed.
        const auto area = getNoItemsArea();
        g.drawFittedText (noItemsMessage, area, juce::Justification::centred, area.getHeight() < getHeight() ? 1 : 2, 1.0f);
    }
}

void TickBoxListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    g.fillAll (findColour (juce::ListBox::backgroundColourId));

    if (rowIsSelected && highlightSelectedRow)
        g.fillAll (findColour (juce::TextEditor::highlightColourId).withMultipliedAlpha (0.3f));

    const auto ticked = isRowTicked (row);
    // The tick box ends at x: for a height and row height of 20 it spans 5 to 20, and the name
    // starts at 25.
    const auto x = getRowHeight();
    const auto tickSize = (float) height * 0.75f;

    getLookAndFeel().drawTickBox (g, *this, (float) x - tickSize, ((float) height - tickSize) * 0.5f, tickSize, tickSize,
                                  ticked, true, true, false);

    g.setFont ((float) height * 0.6f);
    g.setColour (findColour (juce::ListBox::textColourId, true).withMultipliedAlpha (ticked ? 1.0f : 0.6f));
    g.drawText (items[row], x + 5, 0, width - x - 5, height, juce::Justification::centredLeft, true);
}

void TickBoxListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    selectRow (row);

    if (e.x < getRowHeight())
        flipEnablement (row);
}

void TickBoxListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    flipEnablement (row);
}

void TickBoxListBox::returnKeyPressed (int row)
{
    flipEnablement (row);
}

} // namespace deduvave
