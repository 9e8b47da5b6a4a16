// The hosted plug-ins under the Blocks menu's "External": grouped by maker, each item naming
// its format, so that one plug-in installed as LV2 and as VST3 shows as two items told apart,
// and plug-ins that name no maker gathered under a group with a name.
#include "ui/structure/BlocksMenu.h"
#include "catalogue/BlockCatalogue.h"
#include "engine/types/BlockCategories.h"

#include <gtest/gtest.h>

#include <map>

namespace deduvave::test::blocks_menu_test
{

namespace
{
    juce::PluginDescription hosted (const juce::String& name, const juce::String& format, const juce::String& maker)
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = format;
        d.manufacturerName = maker;
        d.fileOrIdentifier = "/plugins/" + format + "/" + name;
        return d;
    }

    /** Each group under "External" as "maker: item, item", the groups in menu order. */
    using Shown = std::pair<juce::String, juce::PluginDescription>;   // an item's text, the type it stands for

    juce::StringArray externalGroups (const BlocksMenu& blocks, std::vector<Shown>& shown)
    {
        juce::StringArray groups;
        for (juce::PopupMenu::MenuItemIterator top (blocks.getMenu (false)); top.next();)
        {
            if (top.getItem().text != "External" || top.getItem().subMenu == nullptr)
                continue;
            for (juce::PopupMenu::MenuItemIterator group (*top.getItem().subMenu); group.next();)
            {
                juce::StringArray items;
                if (auto* sub = group.getItem().subMenu.get())
                    for (juce::PopupMenu::MenuItemIterator item (*sub); item.next();)
                    {
                        items.add (item.getItem().text);
                        shown.emplace_back (item.getItem().text, blocks.describeItem (item.getItem().itemID));
                    }
                groups.add (group.getItem().text + ": " + items.joinIntoString (", "));
            }
        }
        return groups;
    }
}

TEST (BlocksMenu, ExternalPluginsShowTheirFormatAndThoseWithoutAMakerAGroupWithAName)
{
    struct Case { const char* what; juce::Array<juce::PluginDescription> known; juce::StringArray groups; };
    const Case cases[] {
        { "one plug-in in two formats",
          { hosted ("ZamComp", "LV2", "Damien Zammit"), hosted ("ZamComp", "VST3", "Damien Zammit") },
          { "Damien Zammit: ZamComp (LV2), ZamComp (VST3)" } },
        { "no maker, or only blanks",
          { hosted ("Plain", "VST3", ""), hosted ("Spaced", "LV2", "  "), hosted ("Delay", "VST3", "Acme") },
          { "Acme: Delay (VST3)", "Unknown maker: Plain (VST3), Spaced (LV2)" } },
        { "blocks and ports stay out of it",
          { hosted ("Gain", "Internal", "Deduvave"), hosted ("Keys", "I/O", ""), hosted ("Verb", "LV2", "Acme") },
          { "Acme: Verb (LV2)" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BlocksMenu blocks;
        blocks.rebuild ({}, c.known, false);
        std::vector<Shown> shown;
        EXPECT_EQ (externalGroups (blocks, shown), c.groups);

        // Each item stands for the very type, in the very format, that it names.
        for (auto& [text, type] : shown)
            EXPECT_EQ (text, type.name + " (" + type.pluginFormatName + ")");
    }
}

namespace
{
    /** Each item of the menu and its submenus, by id, with the path of submenu names to it. */
    void collectItems (const juce::PopupMenu& menu, const juce::String& path, std::map<int, juce::StringArray>& found)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.subMenu != nullptr)
                collectItems (*item.subMenu, path.isEmpty() ? item.text : path + " > " + item.text, found);
            else if (item.itemID != 0)
                found[item.itemID].add (path);
        }
    }
}

// Every block type of the catalogue shows in the menu exactly once, in its category's submenu,
// and so does a type whose category no table row names: it gets a submenu of its own instead of
// vanishing from the menus.
TEST (BlocksMenu, EveryBlockTypeShowsOnceInItsCategorysSubmenuAndAnUnknownCategoryInOneOfItsOwn)
{
    juce::Array<juce::PluginDescription> types;
    BlockCatalogue::appendAllTypes (types);
    ASSERT_GT (types.size(), 50);
    auto newcomer = types.getFirst();
    newcomer.name = "Newcomer";
    newcomer.category = "Brand New";
    types.add (newcomer);

    BlocksMenu blocks;
    blocks.rebuild (types, {}, false);

    for (const bool insideMacro : { false, true })
    {
        std::map<int, juce::StringArray> found;
        collectItems (blocks.getMenu (insideMacro), {}, found);

        for (int i = 0; i < blocks.getTypes().size(); ++i)
        {
            const auto& type = blocks.getTypes().getReference (i);
            const auto paths = found[BlocksMenu::itemBase + i];
            ASSERT_EQ (paths.size(), 1) << type.name << " (" << type.category << ") shows " << paths.size() << " times";

            const auto* category = BlockCategories::find (type.category);
            const juce::String expected = category == nullptr ? type.category
                                        : category->within == nullptr ? juce::String (category->menu)
                                        : juce::String (category->within) + " > " + category->menu;
            EXPECT_EQ (paths[0], expected) << type.name;
        }
    }

    // The newcomer's submenu stands with the block submenus, before the hosted plug-ins.
    juce::StringArray top;
    for (juce::PopupMenu::MenuItemIterator it (blocks.getMenu (false)); it.next();)
        if (it.getItem().subMenu != nullptr)
            top.add (it.getItem().text);
    EXPECT_EQ (top.indexOf ("Brand New"), top.indexOf ("External") - 1) << top.joinIntoString (", ");
}

} // namespace deduvave::test::blocks_menu_test
