/*
 * Builds inspector rows for one property target. Each row method adds a single row to the shared
 * builder, and finish(), called after the last of them, passes the builder to the updater.
 */
#include "blocks/expression/ScriptRows.h"

#include "ui/inspector/ChoicePropertyComponent.h"
#include "ui/inspector/NumericalPropertyComponent.h"

namespace deduvave
{

ScriptRows::ScriptRows (PropertyListBuilder& builder, WithProperties* target, PropertyComponentsUpdater& u)
    : rows (builder), owner (*target), updater (u)
{
    jassert (target != nullptr);
}

void ScriptRows::numerical (const juce::String& key, const juce::String& label, bool editable)
{
    rows.add (new NumericalPropertyComponent (&owner, key, label, editable));
}

void ScriptRows::recalcOn (juce::Value& bound)
{
    rows.add (new ChoicePropertyComponent (bound, &owner, "SendOnInput", "Recalc on",
                                           { "Trigger only", "Trigger and inputs" }, { false, true }));
}

void ScriptRows::variable (juce::Value& bound)
{
    // The names serve as the values too, so a choice stands for a text such as "ga" and not for a
    // position in this list.
    const juce::StringArray names { "ga", "gb", "gc", "gi", "gj", "gk", "gx", "gy", "gz" };
    juce::Array<juce::var> values;
    for (const auto& n : names)
        values.add (n);
    rows.add (new ChoicePropertyComponent (bound, &owner, "Variable", "Variable", names, values));
}

void ScriptRows::finish()
{
    updater.init (rows);
}

} // namespace deduvave
