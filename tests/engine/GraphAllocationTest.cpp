#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "support/AllocationCounter.h"
#include "support/GraphHarness.h"

// JUCE's containers allocate through malloc and realloc, not operator new, so this test counts at
// the malloc level. The hooks forward to the C library and count only on a thread that armed them.
#if defined (__SANITIZE_THREAD__) || defined (__SANITIZE_ADDRESS__)
 #define DEDUVAVE_COUNT_MALLOC 0   // the sanitizers own malloc
#else
 #define DEDUVAVE_COUNT_MALLOC 1
#endif

namespace
{
    thread_local bool mallocCountingArmed = false;
    thread_local size_t mallocCalls = 0;
}

#if DEDUVAVE_COUNT_MALLOC
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);

extern "C" void* malloc (size_t size)
{
    if (mallocCountingArmed) ++mallocCalls;
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t n, size_t size)
{
    if (mallocCountingArmed) ++mallocCalls;
    return __libc_calloc (n, size);
}

extern "C" void* realloc (void* p, size_t size)
{
    if (mallocCountingArmed) ++mallocCalls;
    return __libc_realloc (p, size);
}
#endif

using namespace deduvave;
using namespace deduvave::test;
using H = GraphHarness;
using IO = AudioGraphIOProcessor;

namespace
{
    struct ScopedMallocCounter
    {
        ScopedMallocCounter() : start (mallocCalls)  { mallocCountingArmed = true; }
        ~ScopedMallocCounter()                        { mallocCountingArmed = false; }
        size_t count() const                          { return mallocCalls - start; }
        size_t start;
    };
}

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
    size_t allocations = 0, newCalls = 0;
    {
        const ScopedAllocationCounter newCounter;
        const ScopedMallocCounter mallocCounter;
        for (int i = 0; i < measured; ++i)
            callback();
        allocations = mallocCounter.count();
        newCalls = newCounter.getCount();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (newCalls, 0u);

    // The counters see what they must: a JUCE heap block (malloc) and a MIDI buffer that grows.
    if (DEDUVAVE_COUNT_MALLOC)
    {
        const ScopedMallocCounter check;
        juce::HeapBlock<char> block (100);
        juce::MidiBuffer grows;
        grows.addEvent (juce::MidiMessage::noteOn (1, 1, 0.5f), 0);
        EXPECT_GE (check.count(), 2u);
    }

    // It did render: MIDI reached the port (ten-way merges of a copy each) and audio the output.
    EXPECT_GT (port->messages.size(), 1000u);
    EXPECT_GT (std::abs (out.getSample (0, 100)), 0.0f);
}
