/*
 * Keeps the name given at construction and supplies the default editor hook, which leaves the
 * builder untouched.
 */
#include "engine/PropertyComponentsExposer.h"

namespace deduvave
{

PropertyComponentsExposer::PropertyComponentsExposer (const juce::String& name)
    : exposerName (name)
{
}

PropertyComponentsExposer::~PropertyComponentsExposer() = default;

void PropertyComponentsExposer::createPropertyEditors (PropertyListBuilder&, WithProperties*)
{
}

} // namespace deduvave
