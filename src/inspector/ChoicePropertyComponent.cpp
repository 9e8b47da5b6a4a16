/*
 * A combo box row that maps between list positions and property values. Showing goes from the
 * bound Value through indexOf() to an item id, with notifications off; picking goes back from the
 * item id through chosen() and setIndex() to the bound Value. Item ids are the index plus one
 * throughout, because the combo box uses id 0 for no selection.
 */
#include "inspector/ChoicePropertyComponent.h"

namespace deduvave
{

ChoicePropertyComponent::ChoicePropertyComponent (juce::Value& value, WithProperties* targetToUse,
                                                  const juce::String& name, const juce::String& label,
                                                  const juce::StringArray& choiceTexts,
                                                  const juce::Array<juce::var>& choiceValues, SameChoice same)
    : ValueBoundPropertyRow (value, targetToUse, name, label),
      values (choiceValues),
      sameChoice (same != nullptr ? std::move (same) : [] (const juce::var& listed, const juce::var& held) { return listed == held; })
{
    choices = choiceTexts;
    jassert (choices.size() == values.size());
    combo.setEditableText (false);
    combo.onChange = [this] { chosen(); };   // only the user's pick: showing sends nothing
    addAndMakeVisible (combo);
    refresh();
}

int ChoicePropertyComponent::indexOf (const juce::var& held) const
{
    // The strict pass runs over the whole list first, so with choices "1" and 1 a held int 1 finds
    // index 1, although the looser comparison would already accept index 0. Among equal entries
    // the first wins.
    for (int i = 0; i < values.size(); ++i)
        if (values.getReference (i).equalsWithSameType (held))
            return i;

    for (int i = 0; i < values.size(); ++i)
        if (sameChoice (values.getReference (i), held))
            return i;

    return -1;
}

void ChoicePropertyComponent::showItems (const juce::String& extraText)
{
    // The choices never change after construction, so the menu is rebuilt only when the extra
    // entry differs.
    if (itemsShown && extraText == shownExtra)
        return;

    combo.clear (juce::dontSendNotification);
    for (int i = 0; i < choices.size(); ++i)
    {
        // A separator takes no id but still uses up its index: for "A", "", "B" the ids are 1 and
        // 3, which keeps id minus one a valid index into the values.
        if (choices[i].isNotEmpty())
            combo.addItem (choices[i], i + 1);
        else
            combo.addSeparator();
    }

    if (extraText.isNotEmpty())
    {
        combo.addSeparator();
        combo.addItem (extraText, values.size() + 1);
    }

    shownExtra = extraText;
    itemsShown = true;
}

void ChoicePropertyComponent::refresh()
{
    const auto held = getBoundValue();
    const auto index = indexOf (held);
    const auto extraText = index < 0 && ! held.isVoid() ? held.toString() : juce::String();

    showItems (extraText);
    // With three values, index 2 selects id 3, an unlisted value selects the extra entry's id 4,
    // and a void one selects 0, which leaves the box blank.
    combo.setSelectedId (index >= 0 ? index + 1 : (extraText.isNotEmpty() ? values.size() + 1 : 0),
                         juce::dontSendNotification);
}

void ChoicePropertyComponent::chosen()
{
    // Having nothing selected gives -1 and the extra entry gives values.size(); setIndex() ignores
    // both as out of range.
    setIndex (combo.getSelectedId() - 1);
}

void ChoicePropertyComponent::setIndex (int index)
{
    // The extra entry is the value held: choosing it again changes nothing.
    if (juce::isPositiveAndBelow (index, values.size()) && getIndex() != index)
        setBoundValue (values.getReference (index));
}

bool ChoicePropertyComponent::shouldBeRefreshed()
{
    return getBoundValue().toString() != getPropertyValue().toString();
}

} // namespace deduvave
