#pragma once

#include "engine/gui_seams/PropertyComponentsUpdater.h"
#include "engine/properties/WithProperties.h"
#include "inspector/PropertyListBuilder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** Builds a block's inspector rows, each bound to one property of the target: editing a row
    sets the property with notification, so the block hears of it through onPropertySet.
    Message thread. */
class PropertyRows
{
public:
    PropertyRows (PropertyListBuilder& builder, WithProperties* target, PropertyComponentsUpdater& updater);

    /** A one-line number field (characters "0123456789-." only, at most 32). */
    void numerical (const juce::String& key, const juce::String& label, bool editable);

    /** A menu whose choices write their values to the property. */
    void choice (juce::Value& bound, const juce::String& key, const juce::String& label,
                 const juce::StringArray& choices, const juce::Array<juce::var>& values);

    /** A toggle. */
    void boolean (juce::Value& bound, const juce::String& key, const juce::String& label);

    /** A button that tells the target's onPropertySet its name (with a void value). */
    void button (const juce::String& name);

    /** Hands the rows to the updater; call last. */
    void finish();

private:
    PropertyListBuilder& rows;
    WithProperties& owner;
    PropertyComponentsUpdater& updater;
};

} // namespace deduvave
