/*
 * Builds the block menu twice, once for the top level and once for inside a macro, and turns a
 * chosen item id back into a plug-in description. rebuild() stores and sorts the type lists first,
 * because build() and describeItem() both count positions in those stored lists. Block types are
 * gathered into one submenu per category and laid out in the order of the category table, and
 * hosted plug-ins follow, grouped by maker. Ids handed out before a rebuild may stand for other
 * types after it.
 */
#include "ui/structure/BlocksMenu.h"
#include "catalogue/BlockRoles.h"
#include "engine/types/BlockCategories.h"

#include <algorithm>
#include <map>
#include <set>

namespace deduvave
{

namespace
{
    bool lessByCodePoint (const juce::String& a, const juce::String& b)
    {
        // String::compare compares code points with case.
        return a.compare (b) < 0;
    }
}

const juce::StringArray& BlocksMenu::getTopLevelNames()
{
    // Worked out once, on the first call. Nested categories are left out, as they appear inside
    // another submenu.
    static const juce::StringArray names = []
    {
        juce::StringArray result;
        for (const auto& category : BlockCategories::all())
            if (category.menu != nullptr && category.within == nullptr)
                result.add (category.menu);
        return result;
    }();
    return names;
}

void BlocksMenu::sortByName (juce::Array<juce::PluginDescription>& types)
{
    // The sort is stable, so types that share a name keep the order they came in and their ids do
    // not depend on the sort's internals.
    std::stable_sort (types.begin(), types.end(), [] (const juce::PluginDescription& a, const juce::PluginDescription& b)
    {
        return lessByCodePoint (a.name, b.name);
    });
}

void BlocksMenu::rebuild (const juce::Array<juce::PluginDescription>& blockTypes,
                          const juce::Array<juce::PluginDescription>& knownTypes, bool listDevices)
{
    // Must be stored and sorted before either build() call, since an item id is a position in the
    // sorted list.
    types = blockTypes;
    sortByName (types);
    known = knownTypes;
    menus[0] = build (listDevices, false);
    menus[1] = build (listDevices, true);
}

juce::PopupMenu BlocksMenu::build (bool listDevices, bool insideMacro) const
{
    using Kind = BlockCategory::Kind;
    std::map<juce::String, juce::PopupMenu> byCategory;
    std::set<juce::String> unknown;   // categories the table does not know: listed after it

    for (int i = 0; i < types.size(); ++i)
    {
        const auto& type = types.getReference (i);
        const auto* category = BlockCategories::find (type.category);
        const bool isDevice = category != nullptr && category->kind == Kind::device;

        if (category == nullptr)
            unknown.insert (type.category);
        else if (category->menu == nullptr || (isDevice && ! listDevices))
            continue;

        // Macro port blocks only make sense inside a macro.
        const bool enabled = isDevice || ! isMacroPort (BlockRoles::of (type)) || insideMacro;
        // The id uses the position in the whole sorted list, so types skipped above leave gaps
        // instead of shifting later ids.
        byCategory[type.category].addItem (itemBase + i, type.name, enabled);
    }

    // In the table's order; a category within another is a submenu after the other's own items.
    juce::PopupMenu menu;
    const auto& table = BlockCategories::all();
    // A separator goes in wherever the kind changes. Starting from device means no separator
    // stands above device categories at the head of the table.
    auto previous = Kind::device;

    for (const auto& category : table)
    {
        if (category.menu == nullptr || category.within != nullptr || category.kind == Kind::hosted)
            continue;

        if (category.kind != previous)
            menu.addSeparator();
        previous = category.kind;

        // The map makes an empty menu for a category without types, so its submenu is still
        // listed. This is a copy, and the nested submenus are added to it alone.
        auto items = byCategory[category.name];
        for (const auto& nested : table)
            if (nested.menu != nullptr && nested.within != nullptr && juce::String (nested.within) == category.name)
                items.addSubMenu (nested.menu, byCategory[nested.name]);
        menu.addSubMenu (category.menu, items);
    }

    // A type of a category the table does not know still shows, in a submenu of that name.
    for (const auto& name : unknown)
        menu.addSubMenu (name.isEmpty() ? juce::String ("Other") : name, byCategory[name]);
    menu.addSeparator();

    // Hosted plug-ins by manufacturer; the known list's index counts every entry.
    std::vector<std::pair<juce::String, juce::PopupMenu>> makers;
    for (int j = 0; j < known.size(); ++j)
    {
        const auto& type = known.getReference (j);
        if (type.pluginFormatName == "Internal" || type.pluginFormatName == "I/O")
            continue;

        // A plug-in installed in two formats shows twice: the format tells the items apart.
        const auto maker = type.manufacturerName.trim().isNotEmpty() ? type.manufacturerName : getUnknownMakerName();
        auto found = std::find_if (makers.begin(), makers.end(), [&] (auto& m) { return m.first == maker; });
        if (found == makers.end())
        {
            makers.emplace_back (maker, juce::PopupMenu());
            found = std::prev (makers.end());
        }
        // Hosted ids follow the block types: with 40 types, the known entry at j = 2 gets itemBase
        // + 42, even if entries before it were skipped.
        found->second.addItem (itemBase + types.size() + j, getExternalItemText (type));
    }

    std::stable_sort (makers.begin(), makers.end(), [] (auto& a, auto& b) { return lessByCodePoint (a.first, b.first); });

    juce::PopupMenu external;
    for (auto& [maker, items] : makers)
        external.addSubMenu (maker, items);
    // The result of find() is used unchecked, so the table must keep its hosted category, with a
    // menu name.
    menu.addSubMenu (BlockCategories::find (BlockCategories::hosted)->menu, external);
    return menu;
}

juce::String BlocksMenu::getExternalItemText (const juce::PluginDescription& type)
{
    return type.pluginFormatName.isNotEmpty() ? type.name + " (" + type.pluginFormatName + ")" : type.name;
}

juce::PluginDescription BlocksMenu::describeItem (int itemId) const
{
    // Widened to 64 bits because subtracting itemBase from a strongly negative id would overflow
    // an int.
    const auto r = (juce::int64) itemId - itemBase;
    const auto n = types.size();

    if (r < 0)
        return {};
    // With 40 types, offsets 0 to 39 are block types and offset 42 is known[2]; an offset past
    // both lists gives an empty description.
    if (r < n)
        return types[(int) r];
    if (r - n < known.size())
        return known[(int) (r - n)];
    return {};
}

} // namespace deduvave
