#pragma once

#include "engine/PropertyComponentsUpdater.h"
#include "engine/PropertyListBuilder.h"
#include "engine/WithProperties.h"

namespace deduvave
{

/** The inspector rows the expression blocks show, built on a block's (or its editor's)
    property target. */
class ScriptRows
{
public:
    ScriptRows (PropertyListBuilder& builder, WithProperties* target, PropertyComponentsUpdater& updater);

    void numerical (const juce::String& key, const juce::String& label, bool editable);

    /** "Recalc on": "Trigger only" (false) or "Trigger and inputs" (true), on "SendOnInput". */
    void recalcOn (juce::Value& bound);

    /** A choice of the nine global numbers, on "Variable". */
    void variable (juce::Value& bound);

    void finish();

private:
    PropertyListBuilder& rows;
    WithProperties& owner;
    PropertyComponentsUpdater& updater;
};

} // namespace deduvave
