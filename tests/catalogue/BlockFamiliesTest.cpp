#include "catalogue/BlockCatalogue.h"
#include "catalogue/BlockHelp.h"
#include "catalogue/BlockFamilies.h"
#include "catalogue/InternalPluginFormat.h"
#include "engine/block/InternalPlugin.h"
#include "support/BuildFolders.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <set>

namespace deduvave
{
namespace
{

std::unique_ptr<InternalPlugin> makeNothing() { return nullptr; }

BlockTypeInfo familiesTestType (const char* name, int listOrder)
{
    BlockTypeInfo info;
    info.typeName = name;
    info.listOrder = listOrder;
    info.create = makeNothing;
    return info;
}

// A type is named once and listed in a place of its own: a second registration of a name,
// or of a place another type holds, is refused, said in every build, and the first stays.
TEST (BlockFamilies, RegistryTakesEachNameAndEachListPlaceOnce)
{
    auto registry = BlockFamilies::makeRegistry();
    ASSERT_TRUE (registry.getRefusals().isEmpty()) << "the families' own types were refused:\n"
                                                   << registry.getRefusals().joinIntoString ("\n");
    const auto before = registry.getTypeNames();
    const auto* filter = registry.find ("MIDI Ch Filter");
    ASSERT_NE (filter, nullptr);
    const auto filterPlace = filter->listOrder;

    registry.add (familiesTestType ("MIDI Ch Filter", 15));              // the name again
    registry.add (familiesTestType ("Sine Wave", filterPlace));           // another's place
    registry.add (familiesTestType ("", 15));                             // no name
    auto noCreator = familiesTestType ("Sine Wave", 15);
    noCreator.create = nullptr;
    registry.add (noCreator);
    EXPECT_EQ (registry.getTypeNames(), before);
    const juce::StringArray refused { juce::String ("\"MIDI Ch Filter\" is registered twice"),
                                      "\"Sine Wave\" takes list place " + juce::String (filterPlace) + " of \"MIDI Ch Filter\"",
                                      juce::String ("a block type without a name"),
                                      juce::String ("\"Sine Wave\" builds no block") };
    EXPECT_EQ (registry.getRefusals(), refused);
    EXPECT_NE (registry.create ("MIDI Ch Filter"), nullptr);
    EXPECT_EQ (registry.find ("MIDI Ch Filter")->listOrder, filterPlace);

    // A free place is taken, and any number of types may be unlisted.
    registry.add (familiesTestType ("Sine Wave", filterPlace + 1));
    registry.add (familiesTestType ("Ancient Wave", BlockTypeInfo::unlisted));
    EXPECT_TRUE (registry.contains ("Sine Wave"));
    EXPECT_TRUE (registry.contains ("Ancient Wave"));

    const auto ordered = registry.getTypesInListOrder();
    const auto indexOf = [&ordered] (const juce::String& name)
    {
        for (size_t i = 0; i < ordered.size(); ++i)
            if (name == ordered[i].typeName)
                return (int) i;
        return -1;
    };
    EXPECT_EQ (indexOf ("Sine Wave"), indexOf ("MIDI Ch Filter") + 1);
    EXPECT_EQ (indexOf ("MIDI->Gate"), (int) ordered.size() - 1) << "unlisted types last, by name";
    EXPECT_EQ (indexOf ("Ancient Wave"), (int) ordered.size() - 2);
}

juce::String difference (const std::set<juce::String>& a, const std::set<juce::String>& b)
{
    juce::StringArray out;
    for (auto& name : a)
        if (b.count (name) == 0)
            out.add ("\"" + name + "\" missing");
    for (auto& name : b)
        if (a.count (name) == 0)
            out.add ("\"" + name + "\" is no folder");
    return out.joinIntoString (", ");
}

// docs/blocks.md lists every built type with its help, written from the catalogue, so the
// page a user reads cannot drift from what the program makes.
const char* const listStart = "<!-- block list: generated, do not edit by hand -->\n";
const char* const listEnd = "<!-- end of block list -->";

juce::String escapedForTable (juce::String text)
{
    return text.replace ("\\", "\\\\").replace ("|", "\\|").replace ("\n", " ");
}

// The list as the catalogue gives it: one table per category, in catalogue order.
juce::String blockListFromCatalogue (const juce::StringArray& built)
{
    juce::StringArray categories;
    std::map<juce::String, juce::StringArray> rowsOf;
    for (const auto& row : BlockCatalogue::getRows())
    {
        if (! built.contains (row.typeName))
            continue;
        const auto category = BlockCatalogue::describe (row).category;
        categories.addIfNotAlreadyThere (category);
        rowsOf[category].add ("| " + escapedForTable (row.typeName) + " | "
                              + escapedForTable (BlockHelp::getHelp (row.typeName, category)) + " |");
    }

    juce::String text;
    for (const auto& category : categories)
    {
        text << "\n### " << category << "\n\n| block | what it does |\n|---|---|\n";
        text << rowsOf[category].joinIntoString ("\n") << "\n";
    }
    return text + "\n";
}

TEST (BuiltTypes, DocsListEveryBuiltTypeWithItsHelp)
{
    const auto page = test::sourceFolder().getChildFile ("docs/blocks.md");
    ASSERT_TRUE (page.existsAsFile());
    const auto text = page.loadFileAsString();
    ASSERT_TRUE (text.contains (listStart) && text.contains (listEnd)) << "the list's marks are gone";

    InternalPluginFormat format (nullptr);
    const auto builtNames = format.getBuiltTypeNames();
    const auto expected = blockListFromCatalogue (builtNames);
    const auto listed = text.fromFirstOccurrenceOf (listStart, false, false)
                            .upToFirstOccurrenceOf (listEnd, false, false);

    if (listed != expected && juce::SystemStats::getEnvironmentVariable ("DEDUVAVE_WRITE_DOCS", {}) == "1")
    {
        const auto before = text.upToFirstOccurrenceOf (listStart, true, false);
        const auto after = text.fromFirstOccurrenceOf (listEnd, true, false);
        ASSERT_TRUE (page.replaceWithText (before + expected + after));
        return;
    }

    const auto isUnlisted = [] (const juce::String& name)
    {
        const auto& unlisted = BlockCatalogue::getUnlistedRows();
        return std::any_of (unlisted.begin(), unlisted.end(), [&] (auto& row) { return name == row.typeName; });
    };

    for (const auto& name : builtNames)
        if (! isUnlisted (name))
        {
            EXPECT_TRUE (listed.contains ("| " + escapedForTable (name) + " |")) << "docs/blocks.md lacks \"" << name << "\"";
        }
    EXPECT_EQ (listed, expected) << "docs/blocks.md's block list differs from the catalogue; "
                                    "DEDUVAVE_WRITE_DOCS=1 writes it anew";
}

// The developer guides name every family folder, and no folder that is gone.
TEST (BlockFamilies, GuidesNameExactlyTheFamilyFolders)
{
    const auto source = test::sourceFolder();
    std::set<juce::String> folders;
    for (const auto& entry : juce::RangedDirectoryIterator (source.getChildFile ("src/blocks"), false, "*",
                                                            juce::File::findDirectories))
        folders.insert (entry.getFile().getFileName());
    ASSERT_GE (folders.size(), 2u);

    // "blocks/<family>" in the layers' picture, "`<family>/`" in the families' table.
    const auto namedIn = [&] (const char* guide, const juce::String& before, const juce::String& after)
    {
        const auto text = source.getChildFile (guide).loadFileAsString();
        std::set<juce::String> named;
        for (auto rest = text; rest.contains (before);)
        {
            rest = rest.fromFirstOccurrenceOf (before, false, false);
            const auto name = rest.initialSectionContainingOnly ("abcdefghijklmnopqrstuvwxyz_");
            if (name.isNotEmpty() && rest.substring (name.length()).startsWith (after))
                named.insert (name);
        }
        return named;
    };

    EXPECT_EQ (namedIn ("src/README.md", "blocks/", " "), folders)
        << "src/README.md's picture: " << difference (folders, namedIn ("src/README.md", "blocks/", " "));
    EXPECT_EQ (namedIn ("src/blocks/README.md", "| `", "/` |"), folders)
        << "src/blocks/README.md's table: " << difference (folders, namedIn ("src/blocks/README.md", "| `", "/` |"));
}

} // namespace
} // namespace deduvave
