/*
 * Keeps the list as one newline-joined settings string, which each addition reads, edits and
 * writes back whole.
 */
#include "document/RecentProjects.h"

namespace deduvave::RecentProjects
{

juce::StringArray read (const juce::PropertySet& settings)
{
    const auto text = settings.getValue (settingsKey);

    if (text.isEmpty())
        return {};

    auto entries = juce::StringArray::fromLines (text);
    // The count may overrun the list: removeRange clips it, so ten entries or fewer stay as they
    // are.
    entries.removeRange (maxEntries, entries.size());
    return entries;
}

void addToFront (juce::PropertySet& settings, const juce::String& fullPath)
{
    auto entries = read (settings);
    entries.removeString (fullPath, false);
    entries.insert (0, fullPath);
    entries.removeRange (maxEntries, entries.size());
    settings.setValue (settingsKey, entries.joinIntoString ("\n"));
}

} // namespace deduvave::RecentProjects
