#include "catalogue/BlockCatalogue.h"
#include "catalogue/BlockHelp.h"
#include "look/IconFactory.h"
#include "support/BuildFolders.h"

#include <gtest/gtest.h>

namespace deduvave
{
namespace
{

// One line per block type as the user meets it: listed or not, in list order, with the
// description a project stores, the help and the icon's drawing.
juce::String typeTableLine (bool listed, const juce::PluginDescription& d, const juce::String& help, const juce::String& icon)
{
    return juce::StringArray { listed ? "listed" : "unlisted", d.name, d.category,
                               d.isInstrument ? "instrument" : "-", juce::String (d.uniqueId), icon, help.quoted() }
               .joinIntoString ("\t");
}

juce::StringArray typeTableNow()
{
    juce::StringArray lines;
    const auto add = [&lines] (bool listed, const BlockCatalogueRow& row)
    {
        const auto d = BlockCatalogue::describe (row);
        lines.add (typeTableLine (listed, d, BlockHelp::getHelp (d.name, d.category), IconFactory::getResourceName (row.iconKey)));
    };
    for (auto& row : BlockCatalogue::getRows())          add (true, row);
    for (auto& row : BlockCatalogue::getUnlistedRows())  add (false, row);
    return lines;
}

// The block types of 1.5.3 keep their names, descriptions, help, icons and list order: projects,
// the block list and the menus depend on them. A type added since may sit anywhere among them.
TEST (BlockTypeTable, TheTypesOfOneFiveThreeKeepEverythingTheUserSees)
{
    const auto file = test::sourceFolder().getChildFile ("tests/catalogue/BlockTypeTable-1.5.3.txt");
    juce::StringArray expected;
    expected.addLines (file.loadFileAsString());
    expected.removeEmptyStrings();
    ASSERT_EQ (expected.size(), 99) << file.getFullPathName();

    juce::StringArray names;
    for (auto& line : expected)
        names.add (line.fromFirstOccurrenceOf ("\t", false, false).upToFirstOccurrenceOf ("\t", false, false));

    juce::StringArray kept;
    for (auto& line : typeTableNow())
        if (names.contains (line.fromFirstOccurrenceOf ("\t", false, false).upToFirstOccurrenceOf ("\t", false, false)))
            kept.add (line);

    ASSERT_EQ (kept.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (kept[i], expected[i]) << "line " << i + 1;
}

} // namespace
} // namespace deduvave
