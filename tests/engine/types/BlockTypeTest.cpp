#include <gtest/gtest.h>

#include "blocks/midi/MIDISplitter.h"
#include "blocks/midi/MIDITransposer.h"
#include "blocks/value/UnpackMIDI.h"
#include "blocks/value/PinChangingBlock.h"
#include "catalogue/BlockCatalogue.h"
#include "catalogue/BlockFamilies.h"
#include "engine/types/BlockTypeRegistry.h"
#include "engine/block/InternalPlugin.h"
#include "support/GraphHarness.h"

namespace deduvave
{
namespace
{

juce::String xmlOf (const juce::PluginDescription& description)
{
    return description.createXml()->toString();
}

// Projects store the description a block reports: every field of it must be the catalogue's
// entry for the type, for every type the families build.
TEST (BlockType, EveryBuiltTypeDescribesItselfExactlyAsTheCatalogueDoes)
{
    const auto registry = BlockFamilies::makeRegistry();

    const auto names = registry.getTypeNames();
    ASSERT_GE (names.size(), 42);

    for (const auto& name : names)
    {
        const auto* row = BlockCatalogue::findRow (name);
        ASSERT_NE (row, nullptr) << name;
        const auto expected = xmlOf (BlockCatalogue::describe (*row));

        auto block = registry.create (name);
        ASSERT_NE (block, nullptr) << name;
        EXPECT_EQ (block->getName(), name);
        EXPECT_EQ (xmlOf (block->getPluginDescriptionX()), expected) << name;

        juce::PluginDescription filled;
        block->fillInPluginDescription (filled);
        EXPECT_EQ (xmlOf (filled), expected) << name;
    }
}

TEST (BlockType, TheStaticDescriptionIsTheInstancesAndTheRegistryUsesTheClassName)
{
    BlockTypeRegistry registry;
    registry.add<MIDISplitter4>();

    EXPECT_EQ (registry.getTypeNames(), juce::StringArray ("MIDI Splitter 1x4"));
    auto block = registry.create (MIDISplitter4::typeName);
    ASSERT_NE (dynamic_cast<MIDISplitter4*> (block.get()), nullptr);
    EXPECT_EQ (xmlOf (MIDISplitter4::getPluginDescription()), xmlOf (block->getPluginDescriptionX()));
}

// A block whose pins turn to MIDI keeps describing itself as its type: the category, the
// instrument flag and the uid that a saved project holds do not follow the pins.
TEST (BlockType, ABlockWhosePinsChangeKindKeepsItsTypesDescription)
{
    const auto registry = BlockFamilies::makeRegistry();

    for (const char* name : { "Conditional Gate", "Distributor", "Selector" })
    {
        auto block = registry.create (name);
        auto* changing = dynamic_cast<PinChangingBlock*> (block.get());
        ASSERT_NE (changing, nullptr) << name;
        const auto before = xmlOf (block->getPluginDescriptionX());

        block->setProperty ("SignalType", (int) midiSignal, true);   // as the inspector sets it
        changing->refreshPorts ({});
        ASSERT_GT (block->getNumMidiIns() + block->getNumMidiOuts(), 0) << name << " did not take MIDI pins";

        EXPECT_EQ (xmlOf (block->getPluginDescriptionX()), before) << name;
        EXPECT_FALSE (block->getPluginDescriptionX().isInstrument) << name;
    }
}

// The render calls a type's hook by name, not through the vtable. A class derived from a type,
// which is not the type the pass names, must still have its own hook called.
TEST (BlockType, ABlockRunsTheHookOfTheClassItWasMadeAsInAGraph)
{
    struct CountingUnpack : UnpackMIDI
    {
        int runs = 0;
        void process (juce::AudioBuffer<float>& a, MidiBuffers& m, ValueBuffers& v) override
        {
            ++runs;
            UnpackMIDI::process (a, m, v);
        }
    };

    test::GraphHarness h ({ 48000.0, 256 });
    auto& source = h.add<test::SourceBlock> (0, 1, 0);
    auto& transposer = h.add<MIDITransposerUp>();
    auto& unpack = h.add<UnpackMIDI>();
    auto& counting = h.add<CountingUnpack>();
    auto& sink = h.add<test::SinkBlock> (0, 1, 2);
    using H = test::GraphHarness;
    ASSERT_TRUE (h.connect (source, H::midi (0), transposer, H::midi (0)));
    ASSERT_TRUE (h.connect (transposer, H::midi (0), sink, H::midi (0)));
    ASSERT_TRUE (h.connect (source, H::midi (0), unpack, H::midi (0)));
    ASSERT_TRUE (h.connect (source, H::midi (0), counting, H::midi (0)));
    ASSERT_TRUE (h.connect (unpack, H::value (2), sink, H::value (0)));      // the note number
    ASSERT_TRUE (h.connect (counting, H::value (2), sink, H::value (1)));
    h.prepare();

    EXPECT_FALSE (InternalPlugin::readsVtable (transposer.getPasses().single));
    EXPECT_FALSE (InternalPlugin::readsVtable (unpack.getPasses().single));
    EXPECT_TRUE (InternalPlugin::readsVtable (counting.getPasses().single));

    source.scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, 0.5f), 10);
    h.run (2);

    EXPECT_EQ (counting.runs, 1);
    ASSERT_EQ (sink.midi[0].size(), 1u);
    EXPECT_EQ (sink.midi[0][0].message.getNoteNumber(), 61);   // output 0: a semitone up
    for (int pin : { 0, 1 })
    {
        ASSERT_FALSE (sink.values[(size_t) pin].empty()) << pin;
        EXPECT_EQ (sink.values[(size_t) pin].back().value, 60.0) << pin;
    }
}

} // namespace
} // namespace deduvave
