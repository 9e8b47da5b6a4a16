// Properties every type of the family must have in a running graph: the output does not depend on
// how the stream is cut into blocks or on the sample precision, a restored block behaves exactly as
// the one it was saved from, and nothing allocates once the graph is warm.
#include "blocks/macro/MacroBlocks.h"
#include "blocks/midi/MidiBlocks.h"
#include "support/AllocationCounter.h"
#include "support/FamilyRig.h"

#include <algorithm>
#include <malloc.h>
#include "support/GraphHarness.h"

namespace deduvave::test
{
namespace
{

using Outputs = std::vector<Events>;

juce::StringArray familyTypes()
{
    const auto types = FamilyRig::typesOf ({ MidiBlocks::registerTypes, MacroBlocks::registerTypes });
    EXPECT_FALSE (types.isEmpty());
    return types;
}

bool isMerger (const juce::String& type)  { return type.startsWith ("MIDI Merger"); }

// The gate and the switches act on whole audio blocks, as they are meant to: their own tests
// cover them over the rates and splits with events that no split can part.
bool actsOnWholeBlocks (const juce::String& type)  { return type == "Gate" || type.startsWith ("Switch "); }

// Macros and the audio and value ports carry no MIDI: the macro tests cover them.
bool producesMidi (const juce::String& type)
{
    InternalPluginFormat format (nullptr);
    const auto block = format.createInstance (type, {}, 48000.0, 256);
    return block != nullptr && block->producesMidi();
}

struct Sent
{
    int input;
    juce::int64 time;
    std::vector<juce::uint8> bytes;
};

/** A reproducible stream of every kind of message, on random channels and positions, for each input. */
std::vector<Sent> mixture (int numInputs, int totalSamples, int eventsPerInput, juce::int64 seed)
{
    juce::Random random (seed);
    const auto byte = [&random] { return (juce::uint8) random.nextInt (128); };
    std::vector<Sent> sent;

    for (int input = 0; input < numInputs; ++input)
    {
        for (int k = 0; k < eventsPerInput; ++k)
        {
            const auto channel = (juce::uint8) random.nextInt (16);
            std::vector<juce::uint8> m;
            switch (random.nextInt (13))
            {
                case 0:  m = { (juce::uint8) (0x90 | channel), byte(), byte() }; break;
                case 1:  m = { (juce::uint8) (0x90 | channel), byte(), 0 }; break;
                case 2:  m = { (juce::uint8) (0x80 | channel), byte(), byte() }; break;
                case 3:  m = { (juce::uint8) (0xA0 | channel), byte(), byte() }; break;
                case 4:  m = { (juce::uint8) (0xB0 | channel), byte(), byte() }; break;
                case 5:  m = { (juce::uint8) (0xC0 | channel), byte() }; break;
                case 6:  m = { (juce::uint8) (0xD0 | channel), byte() }; break;
                case 7:  m = { (juce::uint8) (0xE0 | channel), byte(), byte() }; break;
                case 8:  m = { 0xF0, 0x7D, byte(), byte(), 0xF7 }; break;
                case 9:  m = { 0xF0, 0x7F, 0x7F, 0x06, byte(), 0xF7 }; break;
                case 10: m = { 0xF2, byte(), byte() }; break;
                case 11: m = { 0xF8 }; break;
                default: m = { (juce::uint8) (0x90 | channel), byte(), byte() }; break;
            }
            sent.push_back ({ input, (juce::int64) random.nextInt (totalSamples), std::move (m) });
        }
    }

    std::stable_sort (sent.begin(), sent.end(), [] (const Sent& a, const Sent& b) { return a.time < b.time; });
    return sent;
}

/** Moves every parameter to a reproducible random place in its range. */
void scatterParameters (InternalPlugin& block, juce::int64 seed)
{
    juce::Random random (seed);
    for (auto* p : block.getParameters())
        p->setValueNotifyingHost (random.nextFloat());
}

Outputs render (FamilyRig& rig, const std::vector<Sent>& sent, int totalSamples)
{
    for (auto& s : sent)
        rig.sendMidi (s.input, s.bytes, s.time);

    rig.render (totalSamples);

    Outputs outputs;
    for (int j = 0; j < rig.block->getNumMidiOuts(); ++j)
        outputs.push_back (rig.midiOut (j));
    return outputs;
}

size_t countEvents (const Outputs& outputs)
{
    size_t n = 0;
    for (auto& o : outputs)
        n += o.size();
    return n;
}

constexpr int totalSamples = 4096;

TEST (MidiFamilyInGraph, OutputDoesNotDependOnRateCallbackSplitOrPrecision)
{
    for (const auto& type : familyTypes())
    {
        if (isMerger (type) || actsOnWholeBlocks (type) || ! producesMidi (type))
            continue;   // a merger's shift is held at each callback's end: covered by its own tests

        SCOPED_TRACE (type.toStdString());
        Outputs reference;

        forEachSetup (RunSetup::matrix(), [&] (const RunSetup& setup)
        {
            FamilyRig rig (type, setup);
            ASSERT_NE (rig.block, nullptr);
            scatterParameters (*rig.block, 7);
            const auto outputs = render (rig, mixture (rig.block->getNumMidiIns(), totalSamples, 300, 11), totalSamples);

            if (reference.empty())
            {
                reference = outputs;
                EXPECT_GT (countEvents (reference), 0u) << "the scattered settings let something through";
                return;
            }

            ASSERT_EQ (outputs.size(), reference.size());
            for (size_t j = 0; j < outputs.size(); ++j)
                EXPECT_EVENTS (reference[j], outputs[j]) << "output " << j << ", against " << RunSetup::matrix().front();
        });
    }
}

TEST (MidiFamilyInGraph, EveryTypeRestoredFromItsStateBehavesAsTheSavedBlock)
{
    for (const auto& type : familyTypes())
    {
        SCOPED_TRACE (type.toStdString());
        const auto sent = mixture (8, totalSamples, 200, 23);
        const auto inputsOf = [&sent] (int numInputs)
        {
            std::vector<Sent> own;
            std::copy_if (sent.begin(), sent.end(), std::back_inserter (own), [numInputs] (const Sent& s) { return s.input < numInputs; });
            return own;
        };

        FamilyRig saved (type);
        ASSERT_NE (saved.block, nullptr);
        scatterParameters (*saved.block, 31);
        juce::MemoryBlock state;
        saved.block->getStateInformation (state);
        const auto expected = render (saved, inputsOf (saved.block->getNumMidiIns()), totalSamples);

        FamilyRig restored (type);
        restored.block->setStateInformation (state.getData(), (int) state.getSize());
        const auto got = render (restored, inputsOf (restored.block->getNumMidiIns()), totalSamples);
        ASSERT_EQ (got.size(), expected.size());
        for (size_t j = 0; j < got.size(); ++j)
            EXPECT_EVENTS (expected[j], got[j]) << "output " << j;

        // The saved settings matter: a block left at its defaults does something else. (A random
        // stream seldom ends a switch's block on a control message that moves it: the switch
        // tests restore conditions that a stream made for them tells apart.)
        if (! saved.block->getParameters().isEmpty() && ! type.startsWith ("Switch "))
        {
            FamilyRig fresh (type);
            EXPECT_NE (render (fresh, inputsOf (fresh.block->getNumMidiIns()), totalSamples), expected);
        }
    }
}

TEST (MidiFamilyInGraph, StateOfAnotherTypeOrNoXmlRestoresNothing)
{
    FamilyRig zones ("MIDI Zones");
    scatterParameters (*zones.block, 5);
    juce::MemoryBlock zonesState;
    zones.block->getStateInformation (zonesState);

    FamilyRig notes ("MIDI Notes Filter");   // same parameter IDs, another tag
    const juce::uint8 garbage[] { 0x00, 0x42, 0xFF, 0x13 };
    notes.block->setStateInformation (zonesState.getData(), (int) zonesState.getSize());
    notes.block->setStateInformation (garbage, (int) sizeof (garbage));
    notes.block->setStateInformation (nullptr, 0);

    for (auto* p : notes.block->getParameters())
        EXPECT_EQ (p->getValue(), p->getDefaultValue()) << p->getName (50);
}

TEST (MidiFamilyInGraph, NoTypeAllocatesOnTheAudioThreadOnceWarm)
{
    constexpr int blockSize = 64, warmUp = 50, counted = 250;
    FamilyRig h ({ 48000.0, blockSize, false, 1 });

    auto& source = h.add<SourceBlock> (0, 8, 0);
    auto& sink = h.add<PassBlock> (0, 16, 0);
    std::vector<InternalPlugin*> blocks;

    for (const auto& type : familyTypes())
    {
        auto* block = &h.make (type);
        blocks.push_back (block);

        for (int i = 0; i < block->getNumMidiIns(); ++i)
            ASSERT_TRUE (h.connect (source, GraphHarness::midi (i), *block, GraphHarness::midi (i)));
        for (int j = 0; j < block->getNumMidiOuts(); ++j)
            ASSERT_TRUE (h.connect (*block, GraphHarness::midi (j), sink, GraphHarness::midi (j)));
    }

    // Settings that let much through and fan out: every zone on, "All but" mode on.
    for (auto* block : blocks)
        for (auto* p : block->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr
                  && (ranged->getParameterID().endsWith ("Active") || ranged->getParameterID() == "AllButMode"))
                p->setValueNotifyingHost (1.0f);

    // About 20 events per input in every block, all kinds mixed, some at the block's last sample.
    for (auto& s : mixture (8, (warmUp + counted) * blockSize, 20 * (warmUp + counted), 3))
        source.scheduleMidi (s.input, juce::MidiMessage (s.bytes.data(), (int) s.bytes.size()), s.time);
    for (int b = 0; b < warmUp + counted; ++b)
        source.scheduleMidi (b % 8, juce::MidiMessage (0x93, 60, 1), (juce::int64) b * blockSize + blockSize - 1);

    h.prepare();

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer hostMidi;
    for (int b = 0; b < warmUp; ++b)
        deduvave::test::GraphHarness::render (h.graph, audio, hostMidi);

    // The captured input buffers must keep the storage they were given when prepared.
    struct Storage { const void* data; size_t size; };
    const auto storageOf = [&blocks]
    {
        std::vector<Storage> all;
        for (auto* block : blocks)
            for (int i = 0; i < block->getNumInternalMidiBuffers(); ++i)
            {
                auto* data = block->getInternalMidiBuffer (i)->data.getRawDataPointer();
                all.push_back ({ data, data != nullptr ? malloc_usable_size (data) : 0 });
            }
        return all;
    };
    const auto before = storageOf();

    {
        const ScopedAllocationCounter allocations;
        for (int b = 0; b < counted; ++b)
            deduvave::test::GraphHarness::render (h.graph, audio, hostMidi);
        EXPECT_EQ (allocations.getCount(), 0u);
    }

    const auto after = storageOf();
    ASSERT_EQ (after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ (after[i].data, before[i].data) << "captured buffer " << i << " was moved";
        EXPECT_EQ (after[i].size, before[i].size) << "captured buffer " << i << " was regrown";
        EXPECT_GT (after[i].size, 0u) << "captured buffer " << i << " has no storage reserved";
    }
    EXPECT_EQ (source.samplesDone, (juce::int64) (warmUp + counted) * blockSize);
}

} // namespace
} // namespace deduvave::test
