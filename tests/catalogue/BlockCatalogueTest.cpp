/*
 * Holds the block catalogue to fixed figures: how many types it lists, in what order, and with
 * which names, categories, ids and flags. Some tests read the plugin descriptions that
 * appendAllTypes() adds to an array, others take the table rows and turn them into descriptions
 * with describe(), and findRow() leads from a name back to its row. There are 98 listed rows and
 * one unlisted, "MIDI->Gate", which can be found by name but is not offered in the list. Adding,
 * moving or renaming a type means updating the numbers here.
 */
#include "catalogue/BlockCatalogue.h"
#include "catalogue/BlockHelp.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace deduvave
{
namespace
{

// Written out here on purpose, independently of JUCE: h = 31 h + c over the code points
// (all type names are ASCII), in wrapping 32-bit arithmetic.
int referenceHash (const std::string& text)
{
    uint32_t h = 0;
    // For "Add" h runs 65, 2115, 65665. The unsigned type matters, since overflow of a signed int
    // would be undefined instead of wrapping.
    for (unsigned char c : text)
        h = 31u * h + c;
    // Values from 2^31 up turn negative, which is why some ids below are.
    return (int) h;
}

juce::Array<juce::PluginDescription> allTypes()
{
    juce::Array<juce::PluginDescription> types;
    BlockCatalogue::appendAllTypes (types);
    return types;
}

TEST (BlockCatalogue, AppendsAfterWhatTheArrayHoldsAndNeverResets)
{
    juce::Array<juce::PluginDescription> types;
    juce::PluginDescription existing;
    existing.name = "Hosted Synth";
    types.add (existing);

    BlockCatalogue::appendAllTypes (types);
    // The one entry already there plus 98 types; the second call makes it 99 + 98 = 197.
    ASSERT_EQ (types.size(), 99);
    EXPECT_EQ (types[0].name, "Hosted Synth");
    EXPECT_EQ (types[1].name, "MIDI Ch Filter");
    EXPECT_EQ (types[98].name, "LUA Script");

    BlockCatalogue::appendAllTypes (types);
    ASSERT_EQ (types.size(), 197);
    // The first run starts at index 1 and the second at 99, so entry i of one must match entry i
    // of the other.
    for (int i = 0; i < 98; ++i)
        EXPECT_TRUE (types[1 + i].isDuplicateOf (types[99 + i])) << i;
}

TEST (BlockCatalogue, RowsKeepTableOrderAndListMidiToGateNowhere)
{
    const auto types = allTypes();
    ASSERT_EQ (types.size(), 98);

    // Indices count from 0, while the failure message counts rows from 1. A type inserted or
    // removed ahead of a landmark shifts it, so a change of order shows even where the total stays
    // right.
    const std::map<int, const char*> landmarks {
        { 0, "MIDI Ch Filter" },   { 8, "MIDI Merger 2x1" },        { 21, "MIDI Patchbay 8x8" },
        { 22, "MIDI Clock" },      { 31, "MIDI Store\\Recall" },    { 33, "MIDI Buffer" },
        { 34, "MIDI Monitor" },    { 35, "Time Display" },          { 42, "Macro" },
        { 45, "Switch 1->2" },     { 47, "Gate" },                  { 52, "Auto Mixer 16m->1m" },
        { 61, "Abs" },             { 62, "Add" },                   { 67, "Audio->Value" },
        { 86, "Conditional Gate" },{ 89, "Monitor\\Debugger" },     { 90, "MIDI Note Gate" },
        { 96, "Meter" },           { 97, "LUA Script" },
    };
    for (auto& [index, name] : landmarks)
        EXPECT_EQ (types[index].name, juce::String (name)) << "row " << index + 1;

    std::set<juce::String> names;
    for (auto& t : types)
    {
        EXPECT_TRUE (names.insert (t.name).second) << "duplicate " << t.name;
        EXPECT_NE (t.name, "MIDI->Gate");
    }
    // Exactly one backslash, not an escape artefact.
    EXPECT_EQ (types[31].name.length(), 17);
    // Seven letters, one backslash and eight letters; the doubled backslash in the source is one
    // character.
    EXPECT_EQ (types[89].name.length(), 16);
}

TEST (BlockCatalogue, CategoryCountsDerivedRowsAndInstruments)
{
    // The counts add up to 98. The maps are compared whole, so a category that is missing here
    // fails just like a wrong number.
    const std::map<juce::String, int> expected {
        { "MIDI Transformer", 23 }, { "Events", 23 },   { "MIDI Generator", 11 }, { "Audio", 10 },
        { "Panel", 7 },             { "Macro", 7 },     { "Universal", 7 },       { "MIDI Logic", 3 },
        { "DSP", 3 },               { "Teleport", 2 },  { "MIDI Monitor", 1 },    { "Core", 1 },
    };
    std::map<juce::String, int> counts;
    for (auto& t : allTypes())
        ++counts[t.category];
    EXPECT_EQ (counts, expected);

    int derived = 0, instruments = 0;
    for (auto& row : BlockCatalogue::getRows())
    {
        const auto d = BlockCatalogue::describe (row);
        instruments += d.isInstrument ? 1 : 0;
        // An empty argument means that the category is worked out from the MIDI flags. That rule
        // can also yield "MIDI Monitor" or "Core", but no row relies on it for those, as the check
        // below shows.
        if (juce::String (row.categoryArgument).isEmpty())
        {
            ++derived;
            EXPECT_TRUE (d.category == "MIDI Transformer" || d.category == "MIDI Generator") << row.typeName;
        }
    }
    EXPECT_EQ (derived, 25);
    EXPECT_EQ (instruments, 40);
}

TEST (BlockCatalogue, EveryRowCarriesTheFixedFields)
{
    for (auto& t : allTypes())
    {
        SCOPED_TRACE (t.name.toStdString());
        EXPECT_EQ (t.descriptiveName, t.name);
        EXPECT_EQ (t.fileOrIdentifier, t.name);
        EXPECT_EQ (t.pluginFormatName, "Internal");
        EXPECT_EQ (t.manufacturerName, "Deduvave");
        EXPECT_EQ (t.version, "1.5.3");
        // Channel counts stay 0 whatever pins a block has, so its pins have to be read from the
        // block itself.
        EXPECT_EQ (t.numInputChannels, 0);
        EXPECT_EQ (t.numOutputChannels, 0);
        // A default Time is a fixed value, so two listings made at different moments are equal.
        EXPECT_EQ (t.lastFileModTime, juce::Time());
        EXPECT_EQ (t.lastInfoUpdateTime, juce::Time());
        EXPECT_FALSE (t.hasSharedContainer);
        EXPECT_EQ (t.uniqueId, t.deprecatedUid);
    }
}

TEST (BlockCatalogue, UidHashesTheNameFollowedByTheCategoryArgumentAsPassed)
{
    // Figures computed by hand for the cases that tell the rule apart.
    struct Case { const char* name; int uid; };
    const Case cases[] {
        { "Add",             1605478650 },   // "AddEvents"
        { "MIDI Clock",      -1450213841 },  // name alone: its category is derived
        { "MIDI Controller", -780540081 },   // "MIDI ControllerMIDI Generator"
        { "Buffer",          2007205273 },   // "BufferEvents"
    };
    for (auto& c : cases)
    {
        const auto* row = BlockCatalogue::findRow (c.name);
        ASSERT_NE (row, nullptr) << c.name;
        EXPECT_EQ (BlockCatalogue::describe (*row).uniqueId, c.uid) << c.name;
    }

    // Extends the four figures to every listed row. The argument is hashed as it stands in the
    // table, so a row with a derived category adds nothing to its name.
    for (auto& row : BlockCatalogue::getRows())
        EXPECT_EQ (BlockCatalogue::describe (row).uniqueId,
                   referenceHash (std::string (row.typeName) + row.categoryArgument)) << row.typeName;
}

TEST (BlockCatalogue, InstrumentMeansBothMidiFlags)
{
    // Keyed by pointer, not by text: good for iterating, but a lookup by an equal string could
    // miss.
    const std::map<const char*, bool> cases {
        { "MIDI Ch Filter", true }, { "LUA Script", true },      { "MIDI Monitor", true },
        { "Pack MIDI", false },     { "Unpack MIDI", false },    { "Script", false },
        { "MIDI Note Gate", false },{ "MIDI Clock", false },     { "MIDI Transport", false },
        { "Knob", false },
    };
    for (auto& [name, instrument] : cases)
        EXPECT_EQ (BlockCatalogue::describe (*BlockCatalogue::findRow (name)).isInstrument, instrument) << name;
}

TEST (BlockCatalogue, DerivedCategoryFollowsTheFlagsOnlyForAnEmptyArgument)
{
    EXPECT_EQ (BlockCatalogue::describe ("X", true, true, "").category, "MIDI Transformer");
    EXPECT_EQ (BlockCatalogue::describe ("X", true, false, "").category, "MIDI Generator");
    EXPECT_EQ (BlockCatalogue::describe ("X", false, true, "").category, "MIDI Monitor");
    EXPECT_EQ (BlockCatalogue::describe ("X", false, false, "").category, "Core");
    // A single space is not empty, so it is kept as the category: the argument is not trimmed
    // before the test.
    EXPECT_EQ (BlockCatalogue::describe ("X", false, false, " ").category, " ");

    const auto clock = BlockCatalogue::describe (*BlockCatalogue::findRow ("MIDI Clock"));
    const auto controller = BlockCatalogue::describe (*BlockCatalogue::findRow ("MIDI Controller"));
    EXPECT_EQ (clock.category, controller.category);
    // Both blocks end up as "MIDI Generator", one by derivation and one by its argument. Since the
    // argument is hashed and the result is not, spelling out a derived category in the table would
    // change that type's id.
    EXPECT_NE (clock.uniqueId, controller.uniqueId);
}

TEST (BlockCatalogue, FindsUnlistedMidiToGateButNoNearMiss)
{
    const auto* row = BlockCatalogue::findRow ("MIDI->Gate");
    ASSERT_NE (row, nullptr);
    const auto d = BlockCatalogue::describe (*row);
    EXPECT_EQ (d.category, "Events");
    // It takes MIDI in but sends none, and an instrument needs both flags.
    EXPECT_FALSE (d.isInstrument);
    EXPECT_FALSE (row->producesMidi);
    EXPECT_TRUE (row->acceptsMidi);

    // The match is on the whole name, exactly: wrong case, a trailing space, a mere beginning, two
    // backslashes or none, and an empty name all find nothing.
    for (auto* miss : { "midi map", "MIDI Map ", "MIDI", "MIDI Store\\\\Recall", "MIDI StoreRecall", "" })
        EXPECT_EQ (BlockCatalogue::findRow (miss), nullptr) << miss;
}

TEST (BlockCatalogue, EveryTypeNameFindsItsOwnRowAndHelp)
{
    std::set<juce::String> typeNames;
    for (auto* rows : { &BlockCatalogue::getRows(), &BlockCatalogue::getUnlistedRows() })
        for (auto& row : *rows)
        {
            EXPECT_TRUE (typeNames.insert (row.typeName).second) << "duplicate " << row.typeName;
            // Addresses are compared: findRow() points into the table itself rather than at a
            // copy, so the caller has nothing to free.
            EXPECT_EQ (BlockCatalogue::findRow (row.typeName), &row) << row.typeName;
            EXPECT_EQ (BlockHelp::getHelp (row.typeName, "External"), juce::String (row.help)) << row.typeName;
        }

    // 98 listed and 1 unlisted; names must be unique across both tables, or a lookup by name would
    // be ambiguous.
    EXPECT_EQ (typeNames.size(), 99u);
}

TEST (BlockCatalogue, ListedInAscendingPlacesAndOnlyMidiToGateUnlisted)
{
    const auto& rows = BlockCatalogue::getRows();
    // Strictly ascending, so two rows may not share a place; gaps between places are allowed.
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LT (rows[i - 1].listOrder, rows[i].listOrder) << rows[i].typeName;
    for (auto& row : rows)
        EXPECT_NE (row.listOrder, BlockTypeInfo::unlisted) << row.typeName;

    // Has to stop the test when the table is empty, because front() on an empty container is
    // undefined.
    ASSERT_EQ (BlockCatalogue::getUnlistedRows().size(), 1u);
    EXPECT_EQ (juce::String (BlockCatalogue::getUnlistedRows().front().typeName), "MIDI->Gate");
}

} // namespace
} // namespace deduvave
