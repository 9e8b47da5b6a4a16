/*
 * Shortens the making of a block's inspector rows: each method creates one row bound to the same
 * target and gives it to the builder, and finish() passes the refreshable ones to the updater.
 */
#include "inspector/PropertyRows.h"

#include "inspector/BooleanPropertyComponent.h"
#include "inspector/ButtonPropertyComponent.h"
#include "inspector/ChoicePropertyComponent.h"
#include "inspector/NumericalPropertyComponent.h"

namespace deduvave
{

// Keeps references only, so the target must not be null, and builder, target and updater must
// outlive this object.
PropertyRows::PropertyRows (PropertyListBuilder& builder, WithProperties* target, PropertyComponentsUpdater& u)
    : rows (builder), owner (*target), updater (u)
{
    jassert (target != nullptr);
}

void PropertyRows::numerical (const juce::String& key, const juce::String& label, bool editable)
{
    rows.add (new NumericalPropertyComponent (&owner, key, label, editable));
}

void PropertyRows::choice (juce::Value& bound, const juce::String& key, const juce::String& label,
                           const juce::StringArray& choices, const juce::Array<juce::var>& values)
{
    rows.add (new ChoicePropertyComponent (bound, &owner, key, label, choices, values));
}

void PropertyRows::boolean (juce::Value& bound, const juce::String& key, const juce::String& label)
{
    rows.add (new BooleanPropertyComponent (bound, &owner, key, label));
}

void PropertyRows::button (const juce::String& name)
{
    // The name serves as both property key and label.
    rows.add (new ButtonPropertyComponent (&owner, name, name));
}

void PropertyRows::finish()
{
    // The list is taken at this moment, so rows added later would not reach the updater.
    updater.init (rows.getMonitors());
}

} // namespace deduvave
