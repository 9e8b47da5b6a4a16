#pragma once

#include <juce_events/juce_events.h>
#include <map>

namespace deduvave
{

/** Keeps the inspector row shown for each property name, so that a change of a property
    refreshes its row. The engine draws no row: it sees each through `Row`, which the
    inspector's rows implement (inspector/PropertyMonitor). Message thread. */
class PropertyComponentsUpdater : public juce::ChangeListener
{
public:
    /** An inspector row as the updater sees it: the property it shows, and a refresh that any
        thread may ask for. A row tells its updaters of its destruction synchronously, through
        its broadcaster. */
    class Row : public juce::ChangeBroadcaster
    {
    public:
        ~Row() override = default;

        virtual const juce::String& getPropertyName() const noexcept = 0;

        /** Refreshes the row now on the message thread; from another thread, later. */
        virtual void updateAsync() = 0;
    };

    PropertyComponentsUpdater() = default;
    ~PropertyComponentsUpdater() override;

    /** Rebuilds the name-to-row map from freshly built rows; every createPropertyEditors()
        override calls it last. A later row with the same name replaces the earlier one. */
    void init (const juce::Array<Row*>& rows);

    /** Refreshes the row registered for the name, if any. */
    void updatePropertyComponent (const juce::String& name);

    /** A row tells us synchronously from its destructor; drop it. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    Row* getMonitor (const juce::String& name) const;

protected:
    std::map<juce::String, Row*> monitors;   // rows are not owned

private:
    void detachFromMonitors();

    JUCE_DECLARE_NON_COPYABLE (PropertyComponentsUpdater)
};

} // namespace deduvave
