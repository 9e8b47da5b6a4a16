/*
 * Fills the inspector's combo row from the shared base's arguments and decides when it no longer
 * matches the property.
 */
#include "ui/inspector/ChoicePropertyComponent.h"

namespace deduvave
{

ChoicePropertyComponent::ChoicePropertyComponent (juce::Value& value, WithProperties* targetToUse,
                                                  const juce::String& name, const juce::String& label,
                                                  const juce::StringArray& choiceTexts,
                                                  const juce::Array<juce::var>& choiceValues)
    : ValueBoundPropertyRow (value, targetToUse, name, label, choiceTexts, choiceValues)
{
    // Shows the starting selection once the base row is fully built.
    refresh();
}

// Both sides are cast to int, so 1.2 and 1.9 count as equal.
bool ChoicePropertyComponent::shouldBeRefreshed()
{
    return (int) getBoundValue() != (int) getPropertyValue();
}

} // namespace deduvave
