/*
 * A button row that turns each click into one call on its target; nothing about the click is kept
 * here.
 */
#include "inspector/ButtonPropertyComponent.h"

#include "inspector/PropertyRowHeight.h"

namespace deduvave
{

ButtonPropertyComponent::ButtonPropertyComponent (WithProperties* targetToUse, const juce::String& name,
                                                  const juce::String& text)
    : juce::ButtonPropertyComponent (name, false),
      target (targetToUse), propertyName (name), buttonText (text)
{
    setPreferredHeight (propertyRowHeight);
    // The library's refresh() asks getButtonText() for the label, so buttonText must be set by
    // now.
    refresh();
}

void ButtonPropertyComponent::buttonClicked()
{
    target->onPropertySet (propertyName, juce::var());
}

} // namespace deduvave
