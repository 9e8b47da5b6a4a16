/*
 * Gathers property rows in the order they are added, then hands them all over at once and is left
 * empty.
 */
#include "engine/PropertyListBuilder.h"

namespace deduvave
{

void PropertyListBuilder::add (juce::PropertyComponent* row)
{
    if (row != nullptr)
        rows.add (row);
}

juce::Array<juce::PropertyComponent*> PropertyListBuilder::releaseAll()
{
    juce::Array<juce::PropertyComponent*> released;
    released.ensureStorageAllocated (rows.size());

    // Taking from the front keeps the order of adding.
    while (! rows.isEmpty())
        released.add (rows.removeAndReturn (0));

    return released;
}

} // namespace deduvave
