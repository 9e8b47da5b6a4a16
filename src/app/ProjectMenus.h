#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <map>

namespace deduvave
{

/** The File menu's project lists: "Open recent file" and "Sample projects". Pure functions
    of the settings and the file system (read afresh each time a menu opens). */
namespace ProjectMenus
{
    constexpr int recentBase = 100, sampleBase = 300, sampleLimit = 399;

    /** One item per recent project whose file exists: id recentBase + its place in the
        list (missing files are left out and keep their number), text its full path. */
    juce::PopupMenu makeRecentMenu (const juce::PropertySet& settings);

    /** The recent entry an item id stands for; none when out of range. */
    juce::File recentFileForItem (const juce::PropertySet& settings, int itemId);

    /** Appends a folder's project files matching the pattern, sub-folders first (only those
        holding a project somewhere below), each group sorted by name, each file under the next id, which advances by
        one per file; the map gets every id's file. A missing folder adds nothing. */
    void addFolderToMenu (const juce::File& folder, juce::PopupMenu& menu, const juce::String& pattern,
                          int& nextId, std::map<int, juce::File>& files);
}

} // namespace deduvave
