#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "support/AllocationCounter.h"
#include "support/GraphHarness.h"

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
