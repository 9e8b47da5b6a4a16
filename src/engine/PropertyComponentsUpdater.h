#pragma once

#include <juce_events/juce_events.h>
#include <map>

namespace deduvave
{

class PropertyListBuilder;
class PropertyMonitor;

/** Keeps the inspector row (a PropertyMonitor) shown for each property name, so that a change
    of a property refreshes its row. Message thread. */
class PropertyComponentsUpdater : public juce::ChangeListener
{
public:
    PropertyComponentsUpdater() = default;
    ~PropertyComponentsUpdater() override;

    /** Rebuilds the name-to-row map from a freshly filled builder; every createPropertyEditors()
        override calls it last. A later row with the same name replaces the earlier one. */
    void init (PropertyListBuilder& builder);

    /** Refreshes the row registered for the name, if any. */
    void updatePropertyComponent (const juce::String& name);

    /** A row tells us synchronously from its destructor; drop it. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    PropertyMonitor* getMonitor (const juce::String& name) const;

protected:
    std::map<juce::String, PropertyMonitor*> monitors;   // rows are not owned

private:
    void detachFromMonitors();

    JUCE_DECLARE_NON_COPYABLE (PropertyComponentsUpdater)
};

} // namespace deduvave
