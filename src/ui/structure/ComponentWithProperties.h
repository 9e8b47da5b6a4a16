#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

#include "engine/properties/WithProperties.h"

namespace deduvave
{

/** Named properties for canvas items and workspace components: string-keyed vars that
    inspector rows and code read and write, with a change hook that always runs on the
    message thread.

    Not a component itself: users also derive from juce::Component (directly or through
    Selectable). A class that overrides internalSetProperty/internalGetProperty keeps its
    values elsewhere (a block in its graph node).

    Threads: setProperty from any thread (the hook is then posted to the message thread and
    dropped if the object is gone by then); everything else on the message thread. */
class ComponentWithProperties : public WithProperties
{
public:
    ComponentWithProperties();
    ~ComponentWithProperties() override;

    /** Stores the value; with notify, calls onPropertySet when the value's text differs from
        the old value's text. */
    void setProperty (const juce::String& name, const juce::var& value, bool notify = true) override;
    juce::var getProperty (const juce::String& name, const juce::var& defaultValue = {}) override;

    virtual void internalSetProperty (const juce::String& name, const juce::var& value);
    virtual juce::var internalGetProperty (const juce::String& name, const juce::var& defaultValue) const;

private:
    juce::NamedValueSet store;
    mutable juce::SpinLock storeLock;   // setProperty may store from a worker thread
    // Cleared on destruction; hooks posted from other threads check it before running.
    std::shared_ptr<ComponentWithProperties*> alive;

    JUCE_DECLARE_NON_COPYABLE (ComponentWithProperties)
};

} // namespace deduvave
