#pragma once

#include "inspector/ValueBoundPropertyRow.h"

namespace deduvave
{

/** Inspector row: a toggle, without text of its own, bound to a Value that its creator owns
    and normally attaches to the property. Toggling writes the Value's new value to the
    property, unconverted. Message thread. */
class BooleanPropertyComponent : public ValueBoundPropertyRow<juce::BooleanPropertyComponent>
{
public:
    BooleanPropertyComponent (juce::Value& value, WithProperties* target,
                              const juce::String& propertyName, const juce::String& label);

    /** True when the Value and the property differ as bools. */
    bool shouldBeRefreshed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BooleanPropertyComponent)
};

} // namespace deduvave
