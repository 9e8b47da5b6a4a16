#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <map>

#include "engine/properties/Str2Int.h"

namespace deduvave
{

/** Something that keeps named settings as vars: blocks, graph nodes, canvas items, editors.

    Thread contract: setProperty() may be called from any thread where the implementation says
    so; onPropertySet(), attached Values and everything UI-facing run on the message thread. */
class WithProperties
{
public:
    virtual ~WithProperties();

    virtual void setProperty (const juce::String& name, const juce::var& value, bool notify = true) = 0;
    virtual juce::var getProperty (const juce::String& name, const juce::var& defaultValue = {}) = 0;

    /** Binds a Value to the property: later changes are copied into it. One Value per name;
        attaching again replaces the earlier one. The Value must outlive this object or be
        detached with detachVar(). Message thread. */
    virtual void attachVar (const juce::String& name, juce::Value& value);

    /** Called after a property changed (by text form), always on the message thread. */
    virtual void onPropertySet (const juce::String& name, const juce::var& value) {}

    /** Copies the property's current value into the Value bound to that name, if any. Message thread. */
    virtual void updateAttachedVar (const juce::String& name);

    void detachVar (const juce::String& name);

protected:
    void clearAttachedValues() { attachedValues.clear(); }

    std::map<juce::String, juce::Value*> attachedValues;
};

} // namespace deduvave
