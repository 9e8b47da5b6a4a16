#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/events/EventCapacity.h"
#include "engine/events/MidiBufferWriter.h"
#include "support/AllocationCounter.h"
#include "support/GraphHarness.h"
#include "support/InputRoom.h"
#include "support/TestBlock.h"

using namespace deduvave;
using namespace deduvave::test;
using H = GraphHarness;
using IO = AudioGraphIOProcessor;

TEST (GraphAllocation, FiftyBlocksRenderAThousandCallbacksWithoutAllocating)
{
    constexpr int blockSize = 256;
    H h ({ 48000.0, blockSize, 2, 2 });

    auto& audioIn = h.addDevice (IO::audioInputNode);
    auto& audioOut = h.addDevice (IO::audioOutputNode);
    auto& midiOut = h.addDevice (IO::midiOutputNode, "Port");
    juce::ReferenceCountedObjectPtr<RecordingMidiSink> port (new RecordingMidiSink());
    midiOut.setMidiOutput (port);

    // 1 source, 10 fanned out from it, 10 each merging two of those, a chain of 28 fed by all ten
    // (a ten-way merge), one with latency, and the last: 50 blocks, plus a hosted plug-in.
    auto& src = h.add<SourceBlock> (2, 1, 1);
    std::vector<juce::AudioProcessor*> layerA, layerB;
    for (int i = 0; i < 10; ++i)
    {
        auto& p = h.add<PassBlock> (2, 1, 1);
        for (int c : { 0, 1, H::midi (0), H::value (0) })
            h.connect (src, c, p, c);
        h.connect (audioIn, 0, p, 0);
        layerA.push_back (&p);
    }
    for (int i = 0; i < 10; ++i)
    {
        auto& p = h.add<PassBlock> (2, 1, 1);
        for (int c : { 0, 1, H::midi (0), H::value (0) })
        {
            h.connect (*layerA[(size_t) i], c, p, c);
            h.connect (*layerA[(size_t) (i + 1) % 10], c, p, c);
        }
        layerB.push_back (&p);
    }
    juce::AudioProcessor* prev = nullptr;
    for (int i = 0; i < 28; ++i)
    {
        auto& p = h.add<PassBlock> (2, 1, 1, i == 13 ? 32 : 0);
        if (prev == nullptr)
            for (auto* b : layerB)
                for (int c : { 0, 1, H::midi (0), H::value (0) })
                    h.connect (*b, c, p, c);
        else
            for (int c : { 0, 1, H::midi (0), H::value (0) })
                h.connect (*prev, c, p, c);
        prev = &p;
    }
    auto& last = h.add<PassBlock> (2, 1, 1);
    for (int c : { 0, 1, H::midi (0), H::value (0) })
        h.connect (*prev, c, last, c);
    h.connect (last, 0, audioOut, 0);
    h.connect (last, 1, audioOut, 1);
    h.connect (src, 0, audioOut, 0);   // a shorter path, delayed to match the latency
    h.connect (last, H::midi (0), midiOut, H::midi (0));

    auto& plugin = h.add<FakeHostedPlugin> (4, 2, 2, 0, false, false);
    h.connect (src, H::value (0), plugin, H::value (1));
    h.connect (last, 0, plugin, 0);

    ASSERT_EQ (h.graph.getNumNodes(), 54);

    // Events every 16 samples on MIDI and values, over warm-up and the measured run.
    constexpr int warmUp = 20, measured = 1000;
    for (juce::int64 t = 0; t < (juce::int64) (warmUp + measured) * blockSize; t += 16)
    {
        src.scheduleMidi (0, juce::MidiMessage::controllerEvent (1, 1, (int) (t / 16) % 128), t);
        src.scheduleValue (0, (double) (t % 100) / 100.0, (double) t);
    }
    src.setLevel (0, 0.1f);
    src.setLevel (1, 0.2f);
    h.input = [] (int c, juce::int64 i) { return (float) ((i + c) % 13) / 13.0f; };
    h.prepare();

    juce::AudioBuffer<float> in (2, blockSize), out (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            in.setSample (c, i, (float) (i % 13) / 13.0f);

    auto callback = [&]
    {
        h.player.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, blockSize, {});
    };

    for (int i = 0; i < warmUp; ++i)
        callback();

    port->messages.clear();   // keeps its reserved storage
    size_t allocations = 0;
    {
        const ScopedAllocationCounter counter;
        for (int i = 0; i < measured; ++i)
            callback();
        allocations = counter.getCount();
    }

    EXPECT_EQ (allocations, 0u);

    // The counter sees what it must: JUCE's containers growing through malloc and realloc.
    if (ScopedAllocationCounter::seesMalloc())
    {
        const ScopedAllocationCounter check;
        juce::MidiBuffer grows;
        grows.addEvent (juce::MidiMessage::noteOn (1, 1, 0.5f), 0);
        grows.ensureSize (4096);
        EXPECT_GE (check.getCount(), 2u);
    }

    // It did render: MIDI reached the port (ten-way merges of a copy each) and audio the output.
    EXPECT_GT (port->messages.size(), 1000u);
    EXPECT_GT (std::abs (out.getSample (0, 100)), 0.0f);
}

// Blocks that take their inputs get a whole block's MIDI handed over (buffers trade storage)
// where the rooms allow, and copied where not (a block given more input room): chains and a
// merge of both kinds render without allocating or refusing, and every event arrives in order.
TEST (GraphAllocation, BlocksTakingTheirInputsRenderWithoutAllocatingWhetherHandedOverOrCopied)
{
    constexpr int blockSize = 128;
    H h ({ 48000.0, blockSize, 0, 0 });

    auto& midiOut = h.addDevice (IO::midiOutputNode, "Port");
    juce::ReferenceCountedObjectPtr<RecordingMidiSink> port (new RecordingMidiSink());
    midiOut.setMidiOutput (port);

    // Two chains of eight from one source, one block in each with a larger input room, merged
    // into a last block before the port.
    auto& src = h.add<SourceBlock> (0, 1, 1);
    std::vector<TestBlock*> ends;
    for (int chain = 0; chain < 2; ++chain)
    {
        juce::AudioProcessor* prev = &src;
        for (int i = 0; i < 8; ++i)
        {
            auto& b = h.add<TestBlock>();
            if (i == 3 + chain)
                b.reserveInputRoom (3 * EventCapacity::midiBytes, 3 * EventCapacity::valueDoubles);
            h.connect (*prev, H::midi (0), b, H::midi (0));
            h.connect (*prev, H::value (0), b, H::value (0));
            prev = &b;
        }
        ends.push_back (static_cast<TestBlock*> (prev));
    }
    auto& last = h.add<TestBlock>();
    for (auto* e : ends)
        h.connect (*e, H::midi (0), last, H::midi (0));
    h.connect (last, H::midi (0), midiOut, H::midi (0));

    // A note every 16 samples, and a value every 32, over warm-up and the measured run.
    constexpr int warmUp = 20, measured = 400, perBlock = blockSize / 16;
    for (juce::int64 t = 0; t < (juce::int64) (warmUp + measured) * blockSize; t += 16)
    {
        src.scheduleMidi (0, juce::MidiMessage::noteOn (1, (int) (t / 16) % 128, 0.5f), t);
        if (t % 32 == 0)
            src.scheduleValue (0, (double) (t % 100), (double) t);
    }
    h.prepare();

    juce::AudioBuffer<float> out (1, blockSize);
    auto callback = [&] { h.player.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 1, blockSize, {}); };

    for (int i = 0; i < warmUp; ++i)
        callback();

    port->messages.clear();   // keeps its reserved storage
    const auto refusedBefore = EventCapacity::getTotalRefused();
    size_t allocations = 0;
    {
        const ScopedAllocationCounter counter;
        for (int i = 0; i < measured; ++i)
            callback();
        allocations = counter.getCount();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (EventCapacity::getTotalRefused() - refusedBefore, 0u);

    // Each note twice (once down each chain), both copies together, in time order.
    ASSERT_EQ (port->messages.size(), (size_t) (2 * perBlock * measured));
    for (size_t i = 0; i < port->messages.size(); ++i)
        EXPECT_EQ (port->messages[i].getNoteNumber(), (int) ((warmUp * perBlock + (int) i / 2) % 128)) << i;
}

// From 32 channels up the library's buffer view keeps its channel table on the heap: a node that
// wide, and a device that wide, must still render without allocating, in either precision, with
// callbacks shorter than the prepared size and longer ones cut into pieces.
template <typename FloatType>
void wideNodesRenderWithoutAllocating()
{
    constexpr int blockSize = 64, wide = 34;
    H h ({ 48000.0, blockSize, wide, wide, std::is_same_v<FloatType, double> });

    auto& audioIn = h.addDevice (IO::audioInputNode);
    auto& audioOut = h.addDevice (IO::audioOutputNode);
    auto& pass = h.add<PassBlock> (wide, 0, 0);
    auto& plugin = h.add<FakeHostedPlugin> (0, 0, wide, 0, false, false);   // single precision only
    plugin.gain = 0.5f;
    for (int c = 0; c < wide; ++c)
    {
        h.connect (audioIn, c, pass, c);
        h.connect (pass, c, plugin, c);
        h.connect (plugin, c, audioOut, c);
    }
    h.prepare();

    juce::AudioBuffer<FloatType> buffer (wide, 3 * blockSize);
    juce::MidiBuffer midi;
    const int sizes[] { blockSize, 17, 3 * blockSize, 1, blockSize - 1, 2 * blockSize + 5 };
    auto input = [] (int c, int i) { return (FloatType) ((c + 1) * 0.01 + (i % 7) * 0.001); };
    int wrong = 0;

    auto callback = [&] (int n)
    {
        buffer.setSize (wide, n, false, false, true);   // within what it holds: no allocation
        for (int c = 0; c < wide; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, input (c, i));

        H::render (h.graph, buffer, midi);

        for (int c = 0; c < wide; ++c)
            for (int i = 0; i < n; ++i)
                wrong += std::abs (buffer.getSample (c, i) - input (c, i) * (FloatType) 0.5) > (FloatType) 1.0e-6 ? 1 : 0;
    };

    for (int b = 0; b < 12; ++b)
        callback (sizes[b % 6]);

    size_t allocations = 0;
    {
        const ScopedAllocationCounter counter;
        for (int b = 0; b < 600; ++b)
            callback (sizes[b % 6]);
        allocations = counter.getCount();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (wrong, 0);   // every channel went through both wide nodes, in every piece
    EXPECT_GE (plugin.runs, 612);
}

TEST (GraphAllocation, WideNodesRenderWithoutAllocating)
{
    wideNodesRenderWithoutAllocating<float>();
}

TEST (GraphAllocation, WideNodesRenderWithoutAllocatingInDoublePrecision)
{
    wideNodesRenderWithoutAllocating<double>();
}

namespace handOver
{
    /** Sends `notes` controller messages a block, in time order inside the block, their values
        counting up; with `late`, one more just past the block's end. */
    class Source : public InternalPlugin
    {
    public:
        Source (int numNotes, bool lateOne)
            : InternalPlugin ("Source", 0, 1, 0, 0, {}, {}, {}, {}, BusesProperties()), notes (numNotes), late (lateOne) {}

        int getNumMidiOuts() const override  { return 1; }

        using InternalPlugin::processBlockInternal;
        void processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers&) override
        {
            const auto n = audio.getNumSamples();
            MidiBufferWriter writer (*midi[0]);
            for (int i = 0; i < notes; ++i)
            {
                const juce::uint8 cc[] { 0xb0, 7, (juce::uint8) (i % 128) };
                writer.add (cc, 3, (int) ((juce::int64) i * n / notes));
            }
            if (late)
            {
                const juce::uint8 cc[] { 0xb0, 8, 0 };
                writer.add (cc, 3, n + 3);
            }
        }

        const int notes;
        const bool late;
    };

    /** Takes its input as the blocks do and passes what arrived in the block on; counts the
        blocks whose input was handed over (its buffer's storage traded) and those copied. */
    class Taker : public InternalPlugin
    {
    public:
        Taker() : InternalPlugin ("Taker", 1, 1, 0, 0, {}, {}, {}, {}, BusesProperties()) {}

        int getNumMidiIns() const override   { return 1; }
        int getNumMidiOuts() const override  { return 1; }

        using InternalPlugin::processBlockInternal;
        void processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers& values) override
        {
            const auto* own = getInternalMidiBuffer (0)->data.begin();
            takeInputs (audio, midi, values);
            const auto& taken = *getInternalMidiBuffer (0);

            // Handed over, the port holds what was the block's storage; copied, the block holds
            // the storage the render lends, or else its own.
            if (! taken.isEmpty())
                ++(midi[0]->data.begin() == own ? handedOver : taken.data.begin() != own ? copied : copiedIntoOwn);

            MidiBufferWriter writer (*midi[0]);
            for (const auto e : taken)
                writer.add (e);
        }

        int handedOver = 0, copied = 0, copiedIntoOwn = 0;
    };

    /** Checks each block's events: the count inside the block and their values in order. */
    class Sink : public InternalPlugin
    {
    public:
        Sink() : InternalPlugin ("Sink", 1, 0, 0, 0, {}, {}, {}, {}, BusesProperties()) {}

        int getNumMidiIns() const override   { return 1; }

        using InternalPlugin::processBlockInternal;
        void processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers&) override
        {
            int count = 0, lastTime = -1;
            for (const auto e : *midi[0])
            {
                if (e.samplePosition >= audio.getNumSamples())
                    continue;
                inOrder = inOrder && e.samplePosition >= lastTime;
                lastTime = e.samplePosition;
                ++count;
            }
            MidiBufferWriter::removeWindow (*midi[0], 0, audio.getNumSamples());
            lastCount = count;
        }

        int lastCount = -1;
        bool inOrder = true;
    };
}

// A block's whole window of MIDI is handed over (the pool's buffer and the block's trade
// storage) where the render sequence allowed it, and copied otherwise, into the storage the
// render lends every block in turn, never into the block's own. Whatever storage a
// trade passes on, every buffer keeps the room it may be written to: nothing allocates on the
// audio thread (the source fills its buffer to the room it was given), nothing is refused,
// every event arrives in order, and each block's own buffers still take their whole room.
// Three blocks in a chain share one pool buffer: a block whose room differs from the others'
// copies while they trade; blocks with more room than the buffer trade with it all the same.
TEST (GraphAllocation, WholeWindowsAreHandedOverAndEveryBufferKeepsItsRoom)
{
    using namespace handOver;

    struct Case
    {
        const char* name;
        int notes;
        bool late;          // an event past the block: the window is part of what arrived
        bool flood;         // more than a buffer holds: refused, until the graph gives more room
        const char* roomy;  // per block of the chain: r given three times the room
        bool rebuild;       // a second source wired into the middle block while playing
        const char* handedOver;   // per block of the chain: y handed over, n copied, - nothing arrived
    };
    const Case cases[] {
        { "whole window",                    20,   false, false, "---", false, "yyy" },
        { "part window",                     20,   true,  false, "---", false, "nnn" },
        { "nothing arrives",                 0,    false, false, "---", false, "---" },
        { "one block with more room",        20,   false, false, "-r-", false, "yny" },
        { "every block with more room",      20,   false, false, "rrr", false, "yyy" },
        { "refused, then given more room",   1000, false, true,  "---", false, "yyy" },
        // The merge is made in the first block's buffer, which then has more room than that block.
        { "rebuilt while playing",           20,   false, false, "---", true,  "nyy" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        constexpr int blockSize = 256;
        H h ({ 48000.0, blockSize, 0, 0 });

        auto& source = h.add<Source> (c.notes, c.late);
        std::vector<Taker*> chain;
        for (int i = 0; i < 3; ++i)
        {
            chain.push_back (&h.add<Taker>());
            if (c.roomy[i] == 'r')
                chain.back()->reserveInputRoom (3 * EventCapacity::midiBytes, 3 * EventCapacity::valueDoubles);
            h.connect (i == 0 ? static_cast<juce::AudioProcessor&> (source) : *chain[(size_t) i - 1], H::midi (0),
                       *chain.back(), H::midi (0));
        }
        auto& sink = h.add<Sink>();
        h.connect (*chain.back(), H::midi (0), sink, H::midi (0));
        h.prepare();

        juce::AudioBuffer<float> out (1, blockSize);
        auto callback = [&] { h.player.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 1, blockSize, {}); };

        for (int i = 0; i < 5; ++i)
            callback();

        int expected = c.notes;

        if (c.flood)
        {
            // Each look that finds refusals doubles the room where they arose, in the next sequence.
            ASSERT_LT (sink.lastCount, c.notes);
            for (int look = 0; look < 3; ++look)
            {
                h.graph.reportRefusals();
                h.settle();
                callback();
            }
        }

        if (c.rebuild)
        {
            auto& second = h.add<Source> (c.notes, false);
            h.connect (second, H::midi (0), *chain[1], H::midi (0));
            h.settle();
            for (int i = 0; i < 3; ++i)
                callback();
            expected += c.notes;
        }

        for (auto* t : chain)
            t->handedOver = t->copied = t->copiedIntoOwn = 0;

        constexpr int measured = 100;
        const auto refusedBefore = EventCapacity::getTotalRefused();
        size_t allocations = 0;
        {
            const ScopedAllocationCounter counter;
            for (int i = 0; i < measured; ++i)
                callback();
            allocations = counter.getCount();
        }

        EXPECT_EQ (allocations, 0u);
        EXPECT_EQ (EventCapacity::getTotalRefused() - refusedBefore, 0u);
        EXPECT_EQ (sink.lastCount, expected);
        EXPECT_TRUE (sink.inOrder);

        for (size_t i = 0; i < chain.size(); ++i)
        {
            SCOPED_TRACE ("block " + std::to_string (i));
            EXPECT_EQ (chain[i]->handedOver, c.handedOver[i] == 'y' ? measured : 0);
            EXPECT_EQ (chain[i]->copied, c.handedOver[i] == 'n' ? measured : 0);
            EXPECT_EQ (chain[i]->copiedIntoOwn, 0);
            if (c.handedOver[i] != 'y')
            {
                EXPECT_TRUE (chain[i]->getInternalMidiBuffer (0)->isEmpty());   // the lent storage went back with the events
            EXPECT_TRUE (takesItsWholeInputRoom (*chain[i]));
            }
        }
    }
}
