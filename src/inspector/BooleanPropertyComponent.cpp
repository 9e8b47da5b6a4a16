/*
 * A toggle row whose state lives in the bound Value its base row holds; this code adds the first
 * display and the staleness check.
 */
#include "inspector/BooleanPropertyComponent.h"

namespace deduvave
{

BooleanPropertyComponent::BooleanPropertyComponent (juce::Value& value, WithProperties* targetToUse,
                                                    const juce::String& name, const juce::String& label)
    : ValueBoundPropertyRow (value, targetToUse, name, value, label, juce::String())
{
    refresh();
}

bool BooleanPropertyComponent::shouldBeRefreshed()
{
    return (bool) getBoundValue() != (bool) getPropertyValue();
}

} // namespace deduvave
