#pragma once

#include "inspector/ValueBoundPropertyRow.h"

#include <functional>

namespace deduvave
{

/** Inspector row: a combo box bound to a Value that its creator owns and normally attaches to
    the property. Each choice text stands for the value at the same index of `choiceValues`;
    choosing writes that value to the property, unconverted.

    The row shows the choice whose value equals the Value's (same type first, then as
    `sameChoice` says; by default as var's == does, so "1" read from a file is the choice 1).
    A value that no choice stands for (a uuid the list does not hold, a number from a newer
    version) is shown as it is, as an extra entry after the choices: showing, opening the menu
    and picking that entry never write, so a value the row does not know is kept.
    An empty choice text is a separator. The library's own combo box is not used (it writes an
    empty value back for a value it does not list); this row draws its own. Message thread. */
class ChoicePropertyComponent : public ValueBoundPropertyRow<juce::ChoicePropertyComponent>
{
public:
    /** Whether a listed choice value stands for the value held. */
    using SameChoice = std::function<bool (const juce::var& listed, const juce::var& held)>;

    ChoicePropertyComponent (juce::Value& value, WithProperties* target, const juce::String& propertyName,
                             const juce::String& label, const juce::StringArray& choiceTexts,
                             const juce::Array<juce::var>& choiceValues, SameChoice sameChoice = {});

    /** Shows the Value: its choice, else the value's text as the extra entry (void: nothing). */
    void refresh() override;

    /** True when the Value and the property differ as texts. */
    bool shouldBeRefreshed() override;

    /** The index of the choice shown for the value; -1 for none. */
    int indexOf (const juce::var& held) const;

    /** The library's index interface: the shown choice, and a pick by index. */
    int getIndex() const override                 { return indexOf (getBoundValue()); }
    void setIndex (int index) override;

    juce::ComboBox& getComboBox() noexcept   { return combo; }

private:
    void chosen();
    void showItems (const juce::String& extraText);

    juce::ComboBox combo;
    const juce::Array<juce::var> values;
    const SameChoice sameChoice;
    juce::String shownExtra;   // the extra entry's text in the menu; empty: none
    bool itemsShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoicePropertyComponent)
};

} // namespace deduvave
