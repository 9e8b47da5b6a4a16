/*
 * Tests the format that builds the program's internal blocks from their type names. The fixture
 * holds one settings object and one format for each test and offers two ways in: create calls
 * createInstance directly and hands back a typed block, while createThroughCallback goes the way a
 * JUCE format manager does and also returns the error text. The tests compare what the format
 * builds with the catalogue's rows, then check the refusal of unknown names, the context given to
 * new blocks, routing through a manager and the drawing of a tile.
 */
#include "catalogue/BlockCatalogue.h"
#include "catalogue/InternalPluginFormat.h"
#include "engine/block/InternalPlugin.h"
#include "scripting/expression/WithScriptGlobals.h"

#include <gtest/gtest.h>
#include <set>

namespace deduvave
{
namespace
{

// Reaches the format manager's entry point directly, to see the callback run in place.
struct ExposedFormat : InternalPluginFormat
{
    using InternalPluginFormat::InternalPluginFormat;
    using InternalPluginFormat::createPluginInstance;
};

// settings stands before format because the format is handed its address: members are destroyed in
// reverse order, so the settings outlive the format.
struct FormatFixture : ::testing::Test
{
    juce::ApplicationProperties settings;
    ExposedFormat format { &settings };

    std::unique_ptr<InternalPlugin> create (const juce::String& name, const juce::String& category = {},
                                            double rate = 44100.0, int block = 512)
    {
        // An unknown name gives null on both sides of the comparison below, so it passes through
        // as null without failing here, and the callers check for it.
        auto instance = format.createInstance (name, category, rate, block);
        auto* block_ = dynamic_cast<InternalPlugin*> (instance.get());
        EXPECT_EQ (block_ != nullptr, instance != nullptr) << "every internal block is an InternalPlugin";
        // Ownership moves from the base-class pointer to the typed one; without the release both
        // would delete the same block.
        instance.release();
        return std::unique_ptr<InternalPlugin> (block_);
    }

    // Creation through the format's own entry, as the format manager calls it.
    std::pair<std::unique_ptr<juce::AudioPluginInstance>, juce::String> createThroughCallback (const juce::String& name,
                                                                                               const juce::String& category)
    {
        juce::PluginDescription d;
        d.name = name;
        d.category = category;
        d.pluginFormatName = "Internal";

        std::pair<std::unique_ptr<juce::AudioPluginInstance>, juce::String> result;
        // Tells a callback that did not run from a failed creation, since both leave a null
        // instance in result. The lambda captures these locals by reference, which works only
        // because it runs before this method returns.
        bool called = false;
        format.createPluginInstance (d, 48000.0, 256, [&] (std::unique_ptr<juce::AudioPluginInstance> p, const juce::String& e)
        {
            called = true;
            result = { std::move (p), e };
        });
        EXPECT_TRUE (called) << "the callback runs before creation returns";
        return result;
    }
};

TEST_F (FormatFixture, WalksTheCatalogueAndMakesExactlyTheBuiltTypes)
{
    juce::StringArray names;
    for (auto& row : BlockCatalogue::getRows())          names.add (row.typeName);
    for (auto& row : BlockCatalogue::getUnlistedRows())  names.add (row.typeName);
    ASSERT_EQ (names.size(), 99);

    std::set<juce::String> made;
    for (auto& name : names)
    {
        SCOPED_TRACE (name.toStdString());
        auto [instance, error] = createThroughCallback (name, "Events");

        if (instance != nullptr)
        {
            made.insert (name);
            EXPECT_TRUE (error.isEmpty());
            EXPECT_EQ (instance->getName(), name);
            EXPECT_TRUE (format.canCreate (name));
        }
        else
        {
            // Catalogued but not built yet: a clear message naming the type, not the unknown-name text.
            EXPECT_TRUE (error.contains ("\"" + name + "\"")) << error;
            EXPECT_NE (error, InternalPluginFormat::invalidNameError);
            EXPECT_FALSE (format.canCreate (name));
        }
    }

    // The registry's list is the one docs/blocks.md is checked against: it must be what the
    // factory really makes, and hold nothing the catalogue does not list.
    const auto built = format.getBuiltTypeNames();
    EXPECT_FALSE (built.isEmpty());
    // Equality works both ways: a type made but missing from the registry fails, and so does one
    // registered but not made or not in the catalogue, since made holds catalogue names only.
    EXPECT_EQ (made, std::set<juce::String> (built.begin(), built.end()));
}

TEST_F (FormatFixture, UnknownNamesYieldNullAndTheInvalidNameText)
{
    // Names must match exactly: a change of case, a space at either end, or a name with two
    // backslashes or with none is refused. The last five name audio and MIDI ends, which are not
    // blocks of this format.
    const char* const unknown[] {
        "midi map", "MIDI Map ", "MIDI", "midi ch filter", "MIDI Ch Filter ", " MIDI Ch Filter", "",
        "MIDI Store\\\\Recall", "MIDI StoreRecall", "Monitor\\\\Debugger",
        "Audio Input", "Audio Output", "MIDI Input (aggregated)", "MIDI Output (aggregated)", "USB Keys (in)",
    };
    for (auto* name : unknown)
    {
        EXPECT_EQ (format.createInstance (name, {}, 44100.0, 512), nullptr) << name;
        auto [instance, error] = createThroughCallback (name, "MIDI Transformer");
        EXPECT_EQ (instance, nullptr) << name;
        EXPECT_EQ (error, "Invalid internal filter name") << name;
    }
}

TEST_F (FormatFixture, BlocksKnowTheirContextBeforeBeingPrepared)
{
    auto a = create ("MIDI Ch Filter", "MIDI Transformer", 96000.0, 64);
    auto b = create ("MIDI Zones", "", 22050.0, 2048);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    // Nothing here calls prepareToPlay, so these figures must come from creation. The two blocks
    // differ in both, which rules out a fixed default.
    EXPECT_EQ (a->getSampleRate(), 96000.0);
    EXPECT_EQ (a->getBlockSize(), 64);
    EXPECT_EQ (b->getSampleRate(), 22050.0);
    EXPECT_EQ (b->getBlockSize(), 2048);

    EXPECT_EQ (a->getAppProperties(), &settings);
    EXPECT_EQ (b->getAppProperties(), &settings);

    // The script globals go to the blocks that read them, the format's one store to each.
    EXPECT_EQ (dynamic_cast<WithScriptGlobals*> (a.get()), nullptr);
    for (auto* type : { "Expression", "Script", "MIDI Script", "Write Variable", "Read Variable" })
    {
        auto block = create (type);
        ASSERT_NE (block, nullptr) << type;
        EXPECT_EQ (block->getAppProperties(), &settings) << type;
        auto* reader = dynamic_cast<WithScriptGlobals*> (block.get());
        ASSERT_NE (reader, nullptr) << type;
        // Comparing addresses shows that the blocks share one store, not copies with equal
        // contents.
        EXPECT_EQ (reader->getGlobalVariables(), &format.getGlobalVariables()) << type;
    }
}

TEST_F (FormatFixture, CategoryPlaysNoPartInWhichBlockIsBuilt)
{
    for (auto* category : { "", "Audio", "MIDI Input", "MIDI Generator" })
    {
        auto block = create ("MIDI Filter", category);
        ASSERT_NE (block, nullptr) << category;
        EXPECT_EQ (block->getName(), "MIDI Filter");
    }
}

TEST_F (FormatFixture, InstancesDescribeThemselvesAsTheirRow)
{
    for (auto& name : format.getBuiltTypeNames())
    {
        auto block = create (name);
        ASSERT_NE (block, nullptr);

        juce::PluginDescription own;
        block->fillInPluginDescription (own);
        // findRow has a row for each built name because built names are catalogue names, as the
        // walk test asserts. isDuplicateOf compares identifiers alone, so the category and the
        // instrument flag are checked separately.
        const auto row = BlockCatalogue::describe (*BlockCatalogue::findRow (name));
        EXPECT_TRUE (own.isDuplicateOf (row)) << name;
        EXPECT_EQ (own.category, row.category) << name;
        EXPECT_EQ (own.isInstrument, row.isInstrument) << name;
    }
}

TEST_F (FormatFixture, ScanningQueriesHaveFixedAnswers)
{
    juce::PluginDescription anything;
    anything.name = "whatever";
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, "/tmp/a.so");

    EXPECT_EQ (format.getName(), "Internal");
    EXPECT_TRUE (found.isEmpty());
    // The JUCE manager asks this before it creates, so a false answer would keep internal
    // descriptions from being built.
    EXPECT_TRUE (format.fileMightContainThisPluginType ("x"));
    EXPECT_EQ (format.getNameOfPluginFromIdentifier ("MIDI Zones"), "MIDI Zones");
    EXPECT_FALSE (format.pluginNeedsRescanning (anything));
    EXPECT_TRUE (format.doesPluginStillExist (anything));
    EXPECT_FALSE (format.canScanForPlugins());
    EXPECT_TRUE (format.isTrivialToScan());
    EXPECT_TRUE (format.searchPathsForPlugins (juce::FileSearchPath ("/tmp"), true, false).isEmpty());
    EXPECT_EQ (format.getDefaultLocationsToSearch().getNumPaths(), 0);
    EXPECT_FALSE (format.requiresUnblockedMessageThreadDuringCreation (anything));

    juce::Array<juce::PluginDescription> types;
    format.getAllTypes (types);
    EXPECT_EQ (types.size(), 98);
    EXPECT_EQ (InternalPluginFormat::getHelp ("Gain", "MIDI Input"), "MIDI Input");
}

TEST_F (FormatFixture, FormatManagerRoutesInternalDescriptionsHere)
{
    juce::AudioPluginFormatManager manager;
    manager.addFormat (new InternalPluginFormat (&settings));

    juce::Array<juce::PluginDescription> types;
    format.getAllTypes (types);

    juce::String error;
    auto instance = manager.createPluginInstance (types[0], 44100.0, 512, error);   // "MIDI Ch Filter"
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_EQ (instance->getName(), "MIDI Ch Filter");
    EXPECT_TRUE (error.isEmpty());

    juce::PluginDescription unknown = types[0];
    // The copy keeps the unique id of the real block, so its refusal shows that the name decides,
    // not the id.
    unknown.name = "midi ch filter";
    EXPECT_EQ (manager.createPluginInstance (unknown, 44100.0, 512, error), nullptr);
    EXPECT_EQ (error, "Invalid internal filter name");
}

TEST (InternalPluginFormatTile, PaintsTheTileWithinItsBounds)
{
    // A tile ending at the right edge of a 300-wide strip: nothing is painted left of it.
    juce::Image image (juce::Image::ARGB, 300, 40, true);
    {
        // The Graphics object goes out of scope before the pixels are read, so the drawing is
        // finished by then.
        juce::Graphics g (image);
        InternalPluginFormat::paintNew (g, "MIDI Zones", { 0, 0, 300, 40 }, "MIDI Transformer", false);
    }

    // Starts as an empty range: if nothing is painted, right stays -1 and the check below stops
    // the test. The image begins transparent, so an alpha above 0 marks a painted pixel.
    int left = image.getWidth(), right = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }

    ASSERT_GE (right, 0) << "something was painted";
    EXPECT_GE (right, 290);
    // left must fall in 101 to 267, so the tile reaches more than 32 pixels in from the right edge
    // without filling the strip.
    EXPECT_GT (left, 100);
    EXPECT_LT (left, 300 - 32);
}

} // namespace
} // namespace deduvave
