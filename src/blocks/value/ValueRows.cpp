/*
 * Builds the inspector rows of a block: each method makes one property component tied to the same
 * owner and adds it to the builder, and finish() hands the filled builder to the updater. Rows are
 * added in the order of the calls.
 */
#include "blocks/value/ValueRows.h"

#include "ui/inspector/BooleanPropertyComponent.h"
#include "ui/inspector/ButtonPropertyComponent.h"
#include "ui/inspector/ChoicePropertyComponent.h"
#include "ui/inspector/NumericalPropertyComponent.h"

namespace deduvave
{

ValueRows::ValueRows (PropertyListBuilder& builder, WithProperties* target, PropertyComponentsUpdater& u)
    : rows (builder), owner (*target), updater (u)
{
    jassert (target != nullptr);
}

void ValueRows::numerical (const juce::String& key, const juce::String& label, bool editable)
{
    rows.add (new NumericalPropertyComponent (&owner, key, label, editable));
}

void ValueRows::choice (juce::Value& bound, const juce::String& key, const juce::String& label,
                        const juce::StringArray& choices, const juce::Array<juce::var>& values)
{
    // The caller's juce::Value is passed on by reference along with the key, so this row gets both
    // the bound value and the owner's property name.
    rows.add (new ChoicePropertyComponent (bound, &owner, key, label, choices, values));
}

void ValueRows::boolean (juce::Value& bound, const juce::String& key, const juce::String& label)
{
    rows.add (new BooleanPropertyComponent (bound, &owner, key, label));
}

void ValueRows::button (const juce::String& name)
{
    // One string fills both text arguments of the button row.
    rows.add (new ButtonPropertyComponent (&owner, name, name));
}

void ValueRows::finish()
{
    // Call this after the last row, since init is given the builder as it stands at this moment.
    updater.init (rows);
}

} // namespace deduvave
