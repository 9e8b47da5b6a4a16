// Properties every type of the family must have in a running graph: the output does not depend on
// how the stream is cut into blocks or on the sample precision, a restored block behaves exactly as
// the one it was saved from, and nothing allocates once the graph is warm.
#include "MidiBlockRig.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <malloc.h>
#include "support/GraphHarness.h"

namespace deduvave::test
{
namespace
{

using Outputs = std::vector<std::vector<Event>>;

const char* const familyTypes[] {
    "MIDI Merger 2x1", "MIDI Merger 4x1", "MIDI Merger 8x1", "MIDI Splitter 1x2", "MIDI Splitter 1x4",
    "MIDI Splitter 1x8", "MIDI Transposer Up", "MIDI Transposer Down", "MIDI Ch Splitter", "MIDI Ch Filter",
    "MIDI Ch Remap", "MIDI Filter", "MIDI Notes Filter", "MIDI Velocity Amplifier", "MIDI Zones",
};

bool isMerger (const juce::String& type)  { return type.startsWith ("MIDI Merger"); }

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

Outputs render (MidiBlockRig& rig, const std::vector<Sent>& sent, int totalSamples, int samplesPerCallback)
{
    for (auto& s : sent)
        rig.send (s.input, s.bytes, s.time);

    rig.harness.run ((totalSamples + samplesPerCallback - 1) / samplesPerCallback, samplesPerCallback);

    Outputs outputs;
    for (int j = 0; j < rig.block->getNumMidiOuts(); ++j)
        outputs.push_back (rig.out (j));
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

TEST (MidiFamilyInGraph, OutputDoesNotDependOnBlockSizeCallbackSplitOrPrecision)
{
    struct Setup { GraphHarness::Options options; int callback; const char* name; };
    const Setup setups[] {
        { { 48000.0, 256, 2, 2, false }, 256, "256-sample blocks" },
        { { 44100.0, 64, 2, 2, false }, 64, "64-sample blocks" },
        { { 48000.0, 512, 2, 2, false }, 700, "700-sample callbacks cut into 512 + 188" },
        { { 96000.0, 1024, 2, 2, true }, 1024, "1024-sample blocks in double precision" },
        { { 48000.0, 128, 2, 2, false }, 37, "37-sample callbacks" },
    };

    for (const juce::String type : familyTypes)
    {
        if (isMerger (type))
            continue;   // a merger's shift is held at each block's end: covered by its own tests

        SCOPED_TRACE (type);
        Outputs reference;

        for (auto& setup : setups)
        {
            SCOPED_TRACE (setup.name);
            MidiBlockRig rig (type, setup.options);
            ASSERT_NE (rig.block, nullptr);
            scatterParameters (*rig.block, 7);
            const auto outputs = render (rig, mixture (rig.block->getNumMidiIns(), totalSamples, 300, 11), totalSamples, setup.callback);

            if (reference.empty())
            {
                reference = outputs;
                EXPECT_GT (countEvents (reference), 0u) << "the scattered settings let something through";
            }
            else
            {
                EXPECT_EQ (outputs, reference);
            }
        }
    }
}

TEST (MidiFamilyInGraph, EveryTypeRestoredFromItsStateBehavesAsTheSavedBlock)
{
    for (const juce::String type : familyTypes)
    {
        SCOPED_TRACE (type);
        const auto sent = mixture (8, totalSamples, 200, 23);
        const auto inputsOf = [&sent] (int numInputs)
        {
            std::vector<Sent> own;
            std::copy_if (sent.begin(), sent.end(), std::back_inserter (own), [numInputs] (const Sent& s) { return s.input < numInputs; });
            return own;
        };

        MidiBlockRig saved (type);
        ASSERT_NE (saved.block, nullptr);
        scatterParameters (*saved.block, 31);
        juce::MemoryBlock state;
        saved.block->getStateInformation (state);
        const auto expected = render (saved, inputsOf (saved.block->getNumMidiIns()), totalSamples, 256);

        MidiBlockRig restored (type);
        restored.block->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (render (restored, inputsOf (restored.block->getNumMidiIns()), totalSamples, 256), expected);

        // The saved settings matter: a block left at its defaults does something else.
        if (! saved.block->getParameters().isEmpty())
        {
            MidiBlockRig fresh (type);
            EXPECT_NE (render (fresh, inputsOf (fresh.block->getNumMidiIns()), totalSamples, 256), expected);
        }
    }
}

TEST (MidiFamilyInGraph, StateOfAnotherTypeOrNoXmlRestoresNothing)
{
    MidiBlockRig zones ("MIDI Zones");
    scatterParameters (*zones.block, 5);
    juce::MemoryBlock zonesState;
    zones.block->getStateInformation (zonesState);

    MidiBlockRig notes ("MIDI Notes Filter");   // same parameter IDs, another tag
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
    GraphHarness h ({ 48000.0, blockSize, 2, 2, false });
    InternalPluginFormat format (nullptr);

    auto& source = h.add<SourceBlock> (0, 8, 0);
    auto& sink = h.add<PassBlock> (0, 16, 0);
    std::vector<InternalPlugin*> blocks;

    for (auto* type : familyTypes)
    {
        auto instance = format.createInstance (type, {}, 48000.0, blockSize);
        auto* block = dynamic_cast<InternalPlugin*> (instance.get());
        ASSERT_NE (block, nullptr) << type;
        h.graph.addNode (std::move (instance));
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
