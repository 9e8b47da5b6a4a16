#include <gtest/gtest.h>

#include "blocks/midi/MIDISplitter.h"
#include "blocks/value/PinChangingBlock.h"
#include "catalogue/BlockCatalogue.h"
#include "catalogue/BlockFamilies.h"
#include "engine/BlockTypeRegistry.h"
#include "engine/InternalPlugin.h"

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

} // namespace
} // namespace deduvave
