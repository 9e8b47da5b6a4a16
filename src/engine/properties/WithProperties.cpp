/*
 * Keeps a map from property names to juce::Value objects it does not own, and copies a property's
 * current value into the Value bound to its name.
 */
#include "engine/properties/WithProperties.h"

#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

WithProperties::~WithProperties() = default;

void WithProperties::attachVar (const juce::String& name, juce::Value& value)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    // Binding copies nothing yet; the Value first changes at the next updateAttachedVar() for this
    // name.
    attachedValues[name] = &value;
}

void WithProperties::detachVar (const juce::String& name)
{
    attachedValues.erase (name);
}

void WithProperties::updateAttachedVar (const juce::String& name)
{
    auto found = attachedValues.find (name);
    if (found == attachedValues.end() || found->second == nullptr)
        return;

    DEDUVAVE_ASSERT_MESSAGE_THREAD;   // juce::Value is not thread-safe
    found->second->setValue (getProperty (name));
}

} // namespace deduvave
