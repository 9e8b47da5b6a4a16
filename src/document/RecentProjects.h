#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace deduvave
{

/** The recent-projects list kept in the user settings under "recentFilterGraphFiles":
    full paths joined by "\n", newest first, at most ten. */
namespace RecentProjects
{
    inline constexpr const char* settingsKey = "recentFilterGraphFiles";
    constexpr int maxEntries = 10;

    /** The entries, newest first; entries beyond the tenth are dropped. */
    juce::StringArray read (const juce::PropertySet& settings);

    /** Puts the path at the front, removing every entry equal to it (exact,
        case-sensitive) and cutting the list to ten entries. */
    void addToFront (juce::PropertySet& settings, const juce::String& fullPath);
}

} // namespace deduvave
