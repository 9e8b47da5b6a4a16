#include "catalogue/BlockCatalogue.h"
#include "catalogue/BlockFamilies.h"
#include "catalogue/InternalPluginFormat.h"
#include "engine/InternalPlugin.h"

#include <gtest/gtest.h>
#include <set>

namespace deduvave
{
namespace
{

std::unique_ptr<InternalPlugin> makeNothing() { return nullptr; }

TEST (BlockFamilies, RegistryTakesOnlyCatalogueNamesAndEachOnce)
{
    auto registry = BlockFamilies::makeRegistry();
    const auto before = registry.getTypeNames();
    ASSERT_TRUE (before.contains ("MIDI Ch Filter"));

    // A catalogued type no family builds yet, found rather than named, so that it stays one.
    juce::String unbuilt;
    for (const auto& row : BlockCatalogue::getRows())
        if (! before.contains (row.typeName))
            unbuilt = row.typeName;

    registry.add ("MIDI Ch Filter ", makeNothing);   // no catalogue row: refused
    registry.add ("Sine Wave", makeNothing);
    registry.add ("MIDI Ch Filter", makeNothing);    // already there: the first stays
    EXPECT_EQ (registry.getTypeNames(), before);
    EXPECT_NE (registry.create ("MIDI Ch Filter"), nullptr);

    if (unbuilt.isEmpty())
        return;   // every catalogued type is built
    registry.add (unbuilt.toRawUTF8(), makeNothing);  // catalogued, not built yet: taken
    EXPECT_TRUE (registry.contains (unbuilt));
}

// The README's "Block types" section is the one hand-written list of what this build makes;
// it must say exactly what the registry says.
struct ReadmeBlockTypes
{
    std::set<juce::String> built, notYet;
    int listedCount = -1, builtListedCount = -1;

    static std::set<juce::String> quotedNames (const juce::String& text)
    {
        std::set<juce::String> names;
        auto rest = text;
        while (rest.contains ("\""))
        {
            rest = rest.fromFirstOccurrenceOf ("\"", false, false);
            names.insert (rest.upToFirstOccurrenceOf ("\"", false, false));
            rest = rest.fromFirstOccurrenceOf ("\"", false, false);
        }
        return names;
    }

    explicit ReadmeBlockTypes (const juce::String& readme)
    {
        const auto section = readme.fromFirstOccurrenceOf ("## Block types", false, false)
                                   .upToFirstOccurrenceOf ("\n## ", false, false);
        listedCount = section.fromFirstOccurrenceOf ("The catalogue lists ", false, false).getIntValue();
        const auto builtPart = section.fromFirstOccurrenceOf ("This build makes ", false, false);
        builtListedCount = builtPart.getIntValue();
        built = quotedNames (builtPart.fromFirstOccurrenceOf (":", false, false)
                                      .upToFirstOccurrenceOf ("Not available yet", false, false));
        notYet = quotedNames (section.fromFirstOccurrenceOf ("Not available yet", false, false)
                                     .fromFirstOccurrenceOf ("):", false, false)
                                     .upToFirstOccurrenceOf ("\n\n", false, false));
    }
};

juce::String difference (const std::set<juce::String>& a, const std::set<juce::String>& b)
{
    juce::StringArray out;
    for (auto& name : a)
        if (b.count (name) == 0)
            out.add ("\"" + name + "\"");
    return out.joinIntoString (", ");
}

TEST (BuiltTypes, ReadmeListsExactlyTheBuiltTypes)
{
    const auto readmeFile = juce::File (DEDUVAVE_SOURCE_DIR).getChildFile ("README.md");
    ASSERT_TRUE (readmeFile.existsAsFile());
    const ReadmeBlockTypes readme (readmeFile.loadFileAsString());

    InternalPluginFormat format (nullptr);
    const auto builtNames = format.getBuiltTypeNames();
    const std::set<juce::String> built (builtNames.begin(), builtNames.end());

    std::set<juce::String> notYet;
    int builtListed = 0;
    for (auto& row : BlockCatalogue::getRows())
    {
        if (built.count (row.typeName) != 0)
            ++builtListed;
        else
            notYet.insert (row.typeName);
    }

    EXPECT_EQ (readme.listedCount, BlockCatalogue::numRows);
    EXPECT_EQ (readme.builtListedCount, builtListed);
    EXPECT_EQ (readme.built, built)
        << "built but not in the README: " << difference (built, readme.built)
        << "\nin the README but not built: " << difference (readme.built, built)
        << "\nthe built types: " << builtNames.joinIntoString ("\", \"").quoted();
    EXPECT_EQ (readme.notYet, notYet)
        << "missing from \"Not available yet\": " << difference (notYet, readme.notYet)
        << "\nlisted there but built or no type: " << difference (readme.notYet, notYet);
}

} // namespace
} // namespace deduvave
