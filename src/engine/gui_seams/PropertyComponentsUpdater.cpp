/*
 * Finds inspector rows by property name and passes refresh requests on to them. The map holds bare
 * pointers, so the updater listens to each row it stores: the message a row sends as it is
 * destroyed takes its entry out, before a later refresh could reach it.
 */
#include "engine/gui_seams/PropertyComponentsUpdater.h"

namespace deduvave
{

PropertyComponentsUpdater::~PropertyComponentsUpdater()
{
    detachFromMonitors();
}

void PropertyComponentsUpdater::detachFromMonitors()
{
    for (auto& entry : monitors)
        if (entry.second != nullptr)
            entry.second->removeChangeListener (this);

    monitors.clear();
}

void PropertyComponentsUpdater::init (const juce::Array<Row*>& rows)
{
    // Let go of the old rows first: one missing from the new set would otherwise keep this object
    // as a listener with no entry left to detach it by.
    detachFromMonitors();

    for (auto* row : rows)
    {
        if (row != nullptr)
        {
            monitors[row->getPropertyName()] = row;
            row->addChangeListener (this);
        }
    }
}

void PropertyComponentsUpdater::updatePropertyComponent (const juce::String& name)
{
    if (auto* monitor = getMonitor (name))
        monitor->updateAsync();
}

PropertyComponentsUpdater::Row* PropertyComponentsUpdater::getMonitor (const juce::String& name) const
{
    auto found = monitors.find (name);
    return found != monitors.end() ? found->second : nullptr;
}

void PropertyComponentsUpdater::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Compare as broadcasters: the row may already be half destroyed when it calls us.
    for (auto it = monitors.begin(); it != monitors.end();)
    {
        if (static_cast<juce::ChangeBroadcaster*> (it->second) == source)
            it = monitors.erase (it);
        else
            ++it;
    }
}

} // namespace deduvave
