/*
 * Supplies the default of no inspector rows, and finds a processor's own rows by casting it to an
 * exposer at run time; a processor that is not one adds nothing.
 */
#include "inspector/PropertyComponentsExposer.h"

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

void PropertyComponentsExposer::addRowsOf (juce::AudioProcessor& processor, PropertyListBuilder& builder, WithProperties* target)
{
    if (auto* exposer = dynamic_cast<PropertyComponentsExposer*> (&processor))
        exposer->createPropertyEditors (builder, target);
}

} // namespace deduvave
