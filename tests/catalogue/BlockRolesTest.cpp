#include "catalogue/BlockCatalogue.h"
#include "catalogue/BlockFamilies.h"
#include "catalogue/BlockRoles.h"
#include "engine/block/InternalPlugin.h"
#include "support/ProcessorDefaults.h"
#include "support/BuildFolders.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace deduvave
{
namespace
{

// Every built type's own answer, the catalogue's answer by name and the engine's answer for a
// processor agree: a type the families add with a role, or a role given to the wrong type,
// shows here before the canvas treats a Send as a port.
TEST (BlockRoles, EveryBuiltTypeAnswersWhatTheCatalogueSaysOfItsName)
{
    auto registry = BlockFamilies::makeRegistry();
    std::map<GraphRole, juce::StringArray> byRole;

    for (const auto& name : registry.getTypeNames())
    {
        auto block = registry.create (name);
        ASSERT_NE (block, nullptr) << name;
        const auto role = block->getGraphRole();
        EXPECT_EQ (role, BlockRoles::ofType (name)) << name;
        EXPECT_EQ (graphRoleOf (static_cast<juce::AudioProcessor*> (block.get())), role) << name;
        if (role != GraphRole::none)
            byRole[role].add (name);
    }

    using R = GraphRole;
    const std::map<GraphRole, juce::StringArray> expected {
        { R::macro, { "Macro" } },
        { R::macroInput, { "Macro Input (Audio)", "Macro Input (MIDI)", "Macro Input (Value)" } },
        { R::macroOutput, { "Macro Output (Audio)", "Macro Output (MIDI)", "Macro Output (Value)" } },
        { R::send, { "Send" } },
        { R::receive, { "Receive" } },
    };
    EXPECT_EQ (byRole, expected);
}

TEST (BlockRoles, OnlyOurOwnBlocksHaveARoleWhateverAnythingElseIsCalled)
{
    struct Case { const char* format; const char* name; GraphRole role; };
    const Case cases[] {
        { "Internal", "Macro", GraphRole::macro },
        { "Internal", "Macro Output (Value)", GraphRole::macroOutput },
        { "Internal", "Receive", GraphRole::receive },
        { "Internal", "Macro ", GraphRole::none },         // no such type, however close
        { "Internal", "send", GraphRole::none },
        { "Internal", "MIDI Ch Filter", GraphRole::none },
        { "VST3", "Macro", GraphRole::none },              // a hosted plug-in of that name
        { "LV2", "Send", GraphRole::none },
        { "I/O", "Macro Input (MIDI)", GraphRole::none },
    };
    for (const auto& c : cases)
    {
        juce::PluginDescription d;
        d.pluginFormatName = c.format;
        d.name = c.name;
        EXPECT_EQ (BlockRoles::of (d), c.role) << c.format << " / " << c.name;
    }

    // A processor that is none of our blocks has no role, whatever its name.
    struct Named final : test::ProcessorDefaults<juce::AudioProcessor>
    {
        const juce::String getName() const override   { return "Send"; }
    } named;
    EXPECT_EQ (graphRoleOf (&named), GraphRole::none);
    EXPECT_EQ (graphRoleOf (static_cast<const juce::AudioProcessor*> (nullptr)), GraphRole::none);

    // The one type of each single role is found by it; the ports are a type per kind.
    EXPECT_EQ (BlockRoles::typeNameOf (GraphRole::macro), "Macro");
    EXPECT_EQ (BlockRoles::typeNameOf (GraphRole::send), "Send");
    EXPECT_EQ (BlockRoles::typeNameOf (GraphRole::receive), "Receive");
    EXPECT_EQ (BlockRoles::typeNameOf (GraphRole::macroInput), "");
    EXPECT_EQ (BlockRoles::typeNameOf (GraphRole::none), "");
}

// The probe: the layers above the catalogue know a block type by its role, never by comparing
// its name. Any comparison of a catalogued type's name (==, != or a String test such as
// startsWith with a name or the start of one) in src/ui, src/document or src/app fails here,
// with the place. A category that happens to share a type's name ("Macro") is no type name.
struct NameComparison
{
    std::string file;
    int line;
    std::string text;
};

std::vector<NameComparison> typeNameComparisons (const juce::File& root, const std::set<std::string>& names)
{
    // operand (==|!=) "literal", "literal" (==|!=) operand, operand.test ("literal"
    static const std::regex equality (R"re(([A-Za-z_][\w.\->]*(?:\s*\(\s*\))?)?\s*(==|!=)\s*"([^"\n]*)")re"
                                      R"re(|"([^"\n]*)"\s*(==|!=)\s*([A-Za-z_][\w.\->]*))re");
    static const std::regex stringTest (R"re(([A-Za-z_][\w.\->]*(?:\s*\(\s*\))?)\s*\.\s*)re"
                                        R"re((startsWith|startsWithIgnoreCase|equalsIgnoreCase|endsWith|endsWithIgnoreCase|contains|containsIgnoreCase|compare|compareIgnoreCase|indexOf)\s*\(\s*"([^"\n]*)")re");

    const auto isCategory = [] (const std::string& operand) { return juce::String (operand).containsIgnoreCase ("category"); };
    const auto startsSomeName = [&names] (const std::string& literal)
    {
        if (literal.size() < 3)
            return false;
        for (auto& name : names)
            if (juce::String (name).startsWithIgnoreCase (juce::String (literal)))
                return true;
        return false;
    };

    std::vector<NameComparison> found;
    for (auto* folder : { "src/ui", "src/document", "src/app" })
        for (const auto& entry : juce::RangedDirectoryIterator (root.getChildFile (folder), true, "*.h;*.cpp"))
        {
            const auto text = entry.getFile().loadFileAsString().toStdString();
            const auto report = [&] (std::ptrdiff_t at, const std::string& what)
            {
                const auto line = 1 + (int) std::count (text.begin(), text.begin() + at, '\n');
                found.push_back ({ entry.getFile().getRelativePathFrom (root).toStdString(), line, what });
            };

            for (std::sregex_iterator m (text.begin(), text.end(), equality), end; m != end; ++m)
            {
                const auto literal = (*m)[3].matched ? (*m)[3].str() : (*m)[4].str();
                const auto operand = (*m)[1].matched ? (*m)[1].str() : (*m)[6].str();
                if (names.count (literal) != 0 && ! isCategory (operand))
                    report (m->position(), m->str());
            }
            for (std::sregex_iterator m (text.begin(), text.end(), stringTest), end; m != end; ++m)
                if (startsSomeName ((*m)[3].str()) && ! isCategory ((*m)[1].str()))
                    report (m->position(), m->str());
        }

    std::sort (found.begin(), found.end(), [] (const auto& a, const auto& b) { return std::tie (a.file, a.line) < std::tie (b.file, b.line); });
    return found;
}

TEST (LayersAboveTheCatalogue, NeverCompareABlockTypesName)
{
    std::set<std::string> names;
    for (const auto& row : BlockCatalogue::getRows())
        names.insert (row.typeName);
    for (const auto& row : BlockCatalogue::getUnlistedRows())
        names.insert (row.typeName);
    ASSERT_GT (names.count ("Macro Input (MIDI)"), 0u);

    const auto root = test::sourceFolder();
    ASSERT_TRUE (root.getChildFile ("src/ui/structure").isDirectory());

    // The probe itself sees the forms it is for.
    const auto scratch = juce::File::createTempFile ("probe");
    const auto planted = scratch.getChildFile ("src/ui/structure/Planted.cpp");
    ASSERT_TRUE (planted.create());
    ASSERT_TRUE (planted.replaceWithText ("if (p->getName() == \"Macro\") {}\n"
                                          "if (name.startsWith (\"Macro \")) {}\n"
                                          "if (\"Send\" != kind) {}\n"
                                          "bool b = x\n    || y == \"Receive\";\n"
                                          "if (category == \"Macro\") {}\n"
                                          "if (name.startsWith (\"Ma\")) {}\n"));
    const auto caught = typeNameComparisons (scratch, names);
    scratch.deleteRecursively();
    ASSERT_EQ (caught.size(), 4u);
    EXPECT_EQ (caught[3].line, 5);

    juce::StringArray places;
    for (const auto& c : typeNameComparisons (root, names))
        places.add (juce::String (c.file) + ":" + juce::String (c.line) + ": " + juce::String (c.text));
    EXPECT_TRUE (places.isEmpty()) << "ask the block's role (GraphRole) instead:\n" << places.joinIntoString ("\n");
}

} // namespace
} // namespace deduvave
