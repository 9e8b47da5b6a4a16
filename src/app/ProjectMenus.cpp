/*
 * Fills menus with project files and finds the file behind a chosen item. A recent item's id
 * carries its index in the stored list, so the list must not change between building the menu and
 * looking up the choice. Folder items have no such rule: the caller's map ties each id to its
 * file.
 */
#include "app/ProjectMenus.h"
#include "document/RecentProjects.h"

namespace deduvave::ProjectMenus
{

juce::PopupMenu makeRecentMenu (const juce::PropertySet& settings)
{
    juce::PopupMenu menu;
    const auto recent = RecentProjects::read (settings);

    for (int i = 0; i < recent.size(); ++i)
    {
        if (! juce::File::isAbsolutePath (recent[i]))
            continue;

        const juce::File file (recent[i]);
        if (file.existsAsFile())
            menu.addItem (recentBase + i, file.getFullPathName());
    }

    return menu;
}

juce::File recentFileForItem (const juce::PropertySet& settings, int itemId)
{
    const auto recent = RecentProjects::read (settings);
    // Item 102 is entry 2. An index outside the array gives an empty string, which is no absolute
    // path, so the result is an empty File.
    const auto path = recent[itemId - recentBase];
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

void addFolderToMenu (const juce::File& folder, juce::PopupMenu& menu, const juce::String& pattern,
                      int& nextId, std::map<int, juce::File>& files)
{
    if (! folder.isDirectory())
        return;

    // Sorted by name: the order a user can find things in (the file system gives none).
    auto subFolders = folder.findChildFiles (juce::File::findDirectories, false);
    auto projects = folder.findChildFiles (juce::File::findFiles, false, pattern);
    subFolders.sort();
    projects.sort();

    for (const auto& sub : subFolders)
    {
        juce::PopupMenu subMenu;
        // The counter and the map are shared through the whole recursion, which keeps ids unique
        // across all levels.
        addFolderToMenu (sub, subMenu, pattern, nextId, files);

        bool hasItem = false;
        // Looking at this level is enough: a deeper sub-menu was added only if it held an item
        // itself.
        for (juce::PopupMenu::MenuItemIterator it (subMenu); it.next();)
            hasItem = hasItem || ! it.getItem().isSeparator;

        if (hasItem)
            menu.addSubMenu (sub.getFileName(), subMenu);
    }

    for (const auto& file : projects)
    {
        files[nextId] = file;
        menu.addItem (nextId, file.getFileNameWithoutExtension());
        ++nextId;
    }
}

} // namespace deduvave::ProjectMenus
