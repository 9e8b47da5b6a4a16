#pragma once

#include "engine/properties/WithProperties.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** Inspector row: a button that stores nothing. A click calls the target's onPropertySet with
    the row's property name and a void var, so the owner runs the action the name stands for.
    The name is also the row's label. Not a PropertyMonitor. Message thread. */
class ButtonPropertyComponent : public juce::ButtonPropertyComponent
{
public:
    ButtonPropertyComponent (WithProperties* target, const juce::String& propertyName,
                             const juce::String& buttonText);

    void buttonClicked() override;
    juce::String getButtonText() const override   { return buttonText; }

private:
    WithProperties* target;   // not owned
    juce::String propertyName;
    juce::String buttonText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonPropertyComponent)
};

} // namespace deduvave
