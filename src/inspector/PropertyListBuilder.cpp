/*
 * Collects inspector rows and owns them until releaseAll() passes them on.
 */
#include "inspector/PropertyListBuilder.h"

namespace deduvave
{

void PropertyListBuilder::add (juce::PropertyComponent* row)
{
    // A null row is dropped, so it never takes up an index.
    if (row != nullptr)
        rows.add (row);
}

juce::Array<PropertyComponentsUpdater::Row*> PropertyListBuilder::getMonitors() const
{
    juce::Array<PropertyComponentsUpdater::Row*> monitors;
    // Rows that are not monitors are skipped, so positions here can differ from those in the
    // builder.
    for (auto* row : rows)
        if (auto* monitor = dynamic_cast<PropertyComponentsUpdater::Row*> (row))
            monitors.add (monitor);
    return monitors;
}

juce::Array<juce::PropertyComponent*> PropertyListBuilder::releaseAll()
{
    juce::Array<juce::PropertyComponent*> released;
    released.ensureStorageAllocated (rows.size());

    // Taking from the front keeps display order; nothing is deleted, so the caller must now own
    // the rows.
    while (! rows.isEmpty())
        released.add (rows.removeAndReturn (0));

    return released;
}

} // namespace deduvave
