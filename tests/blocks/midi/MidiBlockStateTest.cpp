/*
 * Saves each block type's parameters with getStateInformation and loads the bytes into a fresh
 * block made by the same factory, so nothing but the state can carry the settings across. The
 * first two tests walk the types that the MIDI and macro registrations yield, once with sound
 * state and once with cut or rewritten state. The last two pin single blocks: the stored form of a
 * remap target, and the MIDI that a restored zones block lets through.
 */
#include "blocks/macro/MacroBlocks.h"
#include "blocks/midi/MidiBlocks.h"
#include "support/FamilyRig.h"

namespace deduvave::test
{
namespace
{

// Ownership moves from the instance to the returned pointer; when the factory makes nothing, the
// result is null.
std::unique_ptr<InternalPlugin> make (InternalPluginFormat& format, const juce::String& type)
{
    auto instance = format.createInstance (type, {}, 48000.0, 256);
    return std::unique_ptr<InternalPlugin> (dynamic_cast<InternalPlugin*> (instance.release()));
}

TEST (MidiBlockState, EveryTypeRoundTripsItsParameters)
{
    InternalPluginFormat format (nullptr);

    const auto family = FamilyRig::typesOf ({ MidiBlocks::registerTypes, MacroBlocks::registerTypes });
    ASSERT_FALSE (family.isEmpty());
    for (auto& type : family)
    {
        SCOPED_TRACE (type.toStdString());
        auto original = make (format, type);
        ASSERT_NE (original, nullptr);

        // Move every parameter to the other half of its range, each to a different value.
        auto& parameters = original->getParameters();
        for (int i = 0; i < parameters.size(); ++i)
        {
            // step cycles through 0 to 0.4, so the value lands in 0.6 to 1 for a default below
            // 0.5, and in 0 to 0.4 otherwise. With i = 3 and a default of 0 it is 0.7. Neighbours
            // differ, so a mix-up between adjacent parameters shows.
            const auto step = 0.1f * (float) (i % 5);
            parameters[i]->setValueNotifyingHost (parameters[i]->getDefaultValue() < 0.5f ? 1.0f - step : step);
        }

        juce::MemoryBlock state;
        original->getStateInformation (state);

        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), original->getStateTag());
        // One attribute for each parameter and nothing more on the root element.
        EXPECT_EQ (xml->getNumAttributes(), parameters.size());

        auto restored = make (format, type);
        restored->setStateInformation (state.getData(), (int) state.getSize());
        for (int i = 0; i < parameters.size(); ++i)
        {
            EXPECT_FLOAT_EQ (restored->getParameters()[i]->getValue(), parameters[i]->getValue()) << "parameter " << i;
            // A parameter still at its default would match in a fresh block even if nothing had
            // been restored.
            EXPECT_NE (parameters[i]->getValue(), parameters[i]->getDefaultValue()) << "parameter " << i << " left at default";
        }
    }
}

TEST (MidiBlockState, DamagedOrOutOfRangeStateNeverLeavesARangeOrHalfRestoresABlock)
{
    InternalPluginFormat format (nullptr);

    for (auto& type : FamilyRig::typesOf ({ MidiBlocks::registerTypes, MacroBlocks::registerTypes }))
    {
        SCOPED_TRACE (type.toStdString());
        auto original = make (format, type);
        // The end of the range away from the default, so that even one parameter taken from the
        // cut state would show up below.
        for (auto* p : original->getParameters())
            p->setValueNotifyingHost (p->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
        juce::MemoryBlock state;
        original->getStateInformation (state);

        // Cut short: refused whole, the block keeps its defaults and its pins.
        auto damaged = make (format, type);
        const auto pinsBefore = damaged->getNumMidiIns() + damaged->getNumValueIns() + damaged->getNumAudioIns();
        damaged->setStateInformation (state.getData(), (int) state.getSize() / 2);
        for (auto* p : damaged->getParameters())
            EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue());
        EXPECT_EQ (damaged->getNumMidiIns() + damaged->getNumValueIns() + damaged->getNumAudioIns(), pinsBefore);

        // Every value far out of range or no number: each parameter ends inside its range.
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        // Attributes take turns: 0, 3, 6 get 7.5, then 1, 4, 7 get -3, and 2, 5, 8 get nan. Stored
        // values are normalised, so both numbers lie outside 0 to 1.
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            xml->setAttribute (xml->getAttributeName (i), i % 3 == 0 ? "7.5" : i % 3 == 1 ? "-3" : "nan");
        juce::MemoryBlock wild;
        juce::AudioProcessor::copyXmlToBinary (*xml, wild);
        auto clamped = make (format, type);
        clamped->setStateInformation (wild.getData(), (int) wild.getSize());
        // Comparisons with NaN are false, so a NaN that got through fails here as well.
        for (auto* p : clamped->getParameters())
            EXPECT_TRUE (p->getValue() >= 0.0f && p->getValue() <= 1.0f);
    }
}

TEST (MidiBlockState, RemapStoresTheTargetNormalised)
{
    FamilyRig rig ("MIDI Ch Remap");
    rig.set ("Channel3", 10.0f);

    juce::MemoryBlock state;
    rig.block->getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PLUGINSETTINGSMIDIChRemap");
    // Targets run from 1 to 16, so 10 is stored as (10 - 1) / 15 = 0.6. The untouched Channel16
    // stays at 16, which is 1.0.
    EXPECT_NEAR (xml->getDoubleAttribute ("Channel3"), 0.6, 1e-6);
    EXPECT_NEAR (xml->getDoubleAttribute ("Channel16"), 1.0, 1e-6);
}

TEST (MidiBlockState, ARestoredBlockBehavesAsTheSavedOne)
{
    juce::MemoryBlock state;
    {
        FamilyRig saved ("MIDI Zones");
        saved.set ("Ch1Active", 0);
        saved.set ("Ch4Active", 1);
        saved.set ("Ch4Min", 40);
        saved.block->getStateInformation (state);
    }

    forEachSetup (RunSetup::matrix(), [&state] (const RunSetup& s)
    {
        FamilyRig rig ("MIDI Zones", s);
        rig.block->setStateInformation (state.getData(), (int) state.getSize());
        rig.sendMidi (0, { 0x90, 39, 100 }, s.ms (1));
        rig.sendMidi (0, { 0x90, 40, 100 }, s.ms (2));
        rig.render (s.ms (3));
        // Both notes arrive on channel 1 (0x90). Note 39 lies below Ch4Min and is dropped; note 40
        // equals it and leaves on channel 4 (0x93), so the minimum is inclusive. No copy on
        // channel 1 is expected, as Ch1Active was saved as off.
        EXPECT_EVENTS ((Events { event (s.ms (2), { 0x93, 40, 100 }) }), rig.midiOut (0));
    });
}

} // namespace
} // namespace deduvave::test
