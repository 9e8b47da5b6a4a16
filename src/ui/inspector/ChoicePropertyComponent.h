#pragma once

#include "ui/inspector/ValueBoundPropertyRow.h"

namespace deduvave
{

/** Inspector row: a combo box bound to a Value that its creator owns and normally attaches to
    the property. Each choice text stands for the value at the same index of `choiceValues`;
    choosing writes that value to the property, unconverted. Message thread. */
class ChoicePropertyComponent : public ValueBoundPropertyRow<juce::ChoicePropertyComponent>
{
public:
    ChoicePropertyComponent (juce::Value& value, WithProperties* target, const juce::String& propertyName,
                             const juce::String& label, const juce::StringArray& choiceTexts,
                             const juce::Array<juce::var>& choiceValues);

    /** True when the Value and the property differ as integers. */
    bool shouldBeRefreshed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoicePropertyComponent)
};

} // namespace deduvave
