// The hosted plug-ins under the Blocks menu's "External": grouped by maker, each item naming
// its format, so that one plug-in installed as LV2 and as VST3 shows as two items told apart,
// and plug-ins that name no maker gathered under a group with a name.
#include "ui/structure/BlocksMenu.h"

#include <gtest/gtest.h>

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

} // namespace deduvave::test::blocks_menu_test
