/*
 * Maps property names to the inspector rows of the current builder and listens to those rows, so
 * that a refresh by name reaches the right one. Each init drops the former rows before it takes
 * the new, and a row's own change message removes it from the map.
 */
#include "engine/PropertyComponentsUpdater.h"

#include "engine/PropertyListBuilder.h"
#include "engine/PropertyMonitor.h"

namespace deduvave
{

PropertyComponentsUpdater::~PropertyComponentsUpdater()
{
    // The rows are not owned and may outlive this object, so they must not keep it as a listener.
    detachFromMonitors();
}

void PropertyComponentsUpdater::detachFromMonitors()
{
    for (auto& entry : monitors)
        if (entry.second != nullptr)
            entry.second->removeChangeListener (this);

    monitors.clear();
}

void PropertyComponentsUpdater::init (PropertyListBuilder& builder)
{
    detachFromMonitors();

    for (auto* row : builder)
    {
        // Rows of other types have no property name to be found by and are passed over.
        if (auto* monitor = dynamic_cast<PropertyMonitor*> (row))
        {
            monitors[monitor->getPropertyName()] = monitor;
            monitor->addChangeListener (this);
        }
    }
}

void PropertyComponentsUpdater::updatePropertyComponent (const juce::String& name)
{
    if (auto* monitor = getMonitor (name))
        monitor->updateAsync();
}

PropertyMonitor* PropertyComponentsUpdater::getMonitor (const juce::String& name) const
{
    auto found = monitors.find (name);
    return found != monitors.end() ? found->second : nullptr;
}

void PropertyComponentsUpdater::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Compare as broadcasters: the row may already be half destroyed when it calls us.
    for (auto it = monitors.begin(); it != monitors.end();)
    {
        // The message carries no name, so the whole map is searched by address; erase returns the
        // next entry, which keeps the walk valid.
        if (static_cast<juce::ChangeBroadcaster*> (it->second) == source)
            it = monitors.erase (it);
        else
            ++it;
    }
}

} // namespace deduvave
