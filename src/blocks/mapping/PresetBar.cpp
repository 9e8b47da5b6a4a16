/*
 * Wires the three preset buttons to the callbacks of the editor and keeps the list in the box in
 * step with the names they report. Saving and a successful delete both end in refill, which asks
 * for the names afresh.
 */
#include "blocks/mapping/PresetBar.h"

namespace deduvave
{

PresetBar::PresetBar (juce::Component& owner, Actions a, const juce::String& deleteText, bool deleteEmptiesText)
    : deleteButton (deleteText), actions (std::move (a))
{
    box.setEditableText (true);
    loadButton.onClick = [this]
    {
        if (actions.load (box.getText()) && onLoaded)
            onLoaded();
    };
    saveButton.onClick = [this]
    {
        const auto name = box.getText();
        if (name.isEmpty())
            return;
        actions.save (name);
        refill (name);
    };
    deleteButton.onClick = [this, deleteEmptiesText]
    {
        if (! actions.remove (box.getText()))
            return;
        refill ({});
        // This has to follow refill, which puts the old text, here the deleted name, back into the
        // box.
        if (deleteEmptiesText)
            box.setText ({}, juce::dontSendNotification);
    };
    for (auto* c : std::initializer_list<juce::Component*> { &loadButton, &saveButton, &deleteButton, &box })
        owner.addAndMakeVisible (c);
}

void PresetBar::refill (const juce::String& select)
{
    const auto text = box.getText();
    box.clear (juce::dontSendNotification);
    const auto names = actions.names();
    for (int i = 0; i < names.size(); ++i)
        box.addItem (names[i], i + 1);
    // JUCE reserves item id 0 for "nothing selected", hence index plus one. An empty or unlisted
    // name keeps the text that stood in the box.
    if (const int index = names.indexOf (select); select.isNotEmpty() && index >= 0)
        box.setSelectedId (index + 1, juce::dontSendNotification);
    else
        box.setText (text, juce::dontSendNotification);
}

void PresetBar::setVisible (bool shouldBeVisible)
{
    for (auto* c : std::initializer_list<juce::Component*> { &loadButton, &saveButton, &deleteButton, &box })
        c->setVisible (shouldBeVisible);
}

} // namespace deduvave
