#include "blocks/value/ValueBlocks.h"
#include "support/FamilyRig.h"

#include "blocks/value/Clock.h"
#include "blocks/value/Const.h"
#include "blocks/value/Readout.h"
#include "support/AllocationCounter.h"

#include <malloc.h>
#include <set>
#include <thread>

namespace deduvave::test
{
namespace
{

// Bytes in use on this thread's heap: buffers that grow by realloc (ValueBuffer, JUCE's
// HeapBlock) escape the operator new counter but not this.
size_t heapBytesInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;   // small blocks, and the large ones mapped on their own
}

TEST (ValueBlocksSteadyState, EveryTypeRendersWithoutAllocatingOnceWarm)
{
    // Counted over callbacks of 64 samples, where the events below are placed.
    forEachSetup (RunSetup::atCallbackSize (64), [] (const RunSetup& s)
    {
        FamilyRig g (s);
        auto& source = g.add<SourceBlock> (1, 1, 8);
        source.setLevel (0, 0.5f);
        auto& sink = g.add<PassBlock> (2, 1, 8);

        const auto allTypes = FamilyRig::typesOf (ValueBlocks::registerTypes);
        ASSERT_EQ (allTypes.size(), 27);
        for (const auto& name : allTypes)
        {
            auto& block = g.make (name);
            if (name == "Clock")
                block.getParameters()[Clock::masterClockIndex]->setValueNotifyingHost (0.0f);
            g.wireEach (source, block, std::min (1, block.getNumAudioIns()), std::min (1, block.getNumMidiIns()), std::min (8, block.getNumValueIns()));
            g.wireEach (block, sink, std::min (1, block.getNumAudioOuts()), std::min (1, block.getNumMidiOuts()), std::min (8, block.getNumValueOuts()));
        }
        g.prepare();

        // busy inputs: a note on and off, and values on every pin, every block (pin 0 changes the
        // Clock's tempo and pin 1 its frequency in every pass, so parameters are written here too)
        constexpr int blocks = 400;
        for (juce::int64 b = 0; b < blocks; ++b)
        {
            source.scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, 0.5f), b * 64 + 3);
            source.scheduleMidi (0, juce::MidiMessage::noteOff (1, 60), b * 64 + 40);
            for (int pin = 0; pin < 8; ++pin)
                source.scheduleValue (pin, (pin == 0 ? 100.0 : 1.0) + (double) ((b + pin) % 5), b * 64 + 5 * pin);
        }

        g.run (100);   // warm-up: buffers reach their working size
        juce::AudioBuffer<float> buffer (2, 64);
        juce::AudioBuffer<double> doubleBuffer (2, 64);
        juce::MidiBuffer midi;
        const auto heapBefore = heapBytesInUse();
        {
            const ScopedAllocationCounter allocations;
            for (int b = 100; b < blocks; ++b)
            {
                if (s.doublePrecision)
                    GraphHarness::render (g.graph, doubleBuffer, midi);
                else
                    GraphHarness::render (g.graph, buffer, midi);
            }
            EXPECT_EQ (allocations.getCount(), 0u);
        }
        // no buffer grew (the room is for the odd timer message another thread posts meanwhile;
        // a buffer that grows adds kilobytes)
        EXPECT_LE (heapBytesInUse(), heapBefore + 1024);
    });
}

TEST (ValueBlocksSteadyState, ConstantHandsValuesOverWhileTheAudioThreadRuns)
{
    // Nothing here is timed: one rate and precision (the audio thread renders floats).
    FamilyRig g ({ 48000.0, 64, false, 1 });
    auto& constant = g.make<Const> ("Constant");
    auto& sink = g.add<SinkBlock> (0, 0, 1);
    g.wire (constant, GraphHarness::value (0), sink, GraphHarness::value (0));
    g.prepare();
    g.run (1);
    sink.values[0].clear();

    std::atomic<bool> done { false };
    std::atomic<int> blocksRun { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        while (! done.load())
        {
            GraphHarness::render (g.graph, buffer, midi);
            ++blocksRun;
        }
        GraphHarness::render (g.graph, buffer, midi);
    });

    // Bursts of 100 (well inside the queue), each followed by a couple of audio blocks: on a
    // loaded machine the audio thread may not run for a while, and this is not a test of that.
    const auto letTheAudioThreadRun = [&]
    {
        const auto target = blocksRun.load() + 2;
        while (blocksRun.load() < target)
            juce::Thread::sleep (1);
    };

    for (int i = 1; i <= 2000; ++i)
    {
        constant.setValue (i, false);
        if (i % 100 == 0)
            letTheAudioThreadRun();
    }
    letTheAudioThreadRun();
    done = true;
    audio.join();

    // every value in order; none lost unless the queue was full, and then counted (the newest
    // refused value is sent after the queue, and may come once more if it was queued as well)
    const auto received = valuesOf (sink.values[0]);
    ASSERT_FALSE (received.empty());
    for (size_t k = 1; k < received.size(); ++k)
        EXPECT_LE (received[k - 1], received[k]);
    const std::set<double> distinct (received.begin(), received.end());
    if (constant.getNumDroppedValues() == 0)
    {
        EXPECT_EQ (distinct.size(), received.size());
    }
    EXPECT_GE ((int) distinct.size() + constant.getNumDroppedValues(), 2000);
    EXPECT_LE ((int) distinct.size(), 2000);
    EXPECT_EQ (received.back(), 2000.0);
}

TEST (ValueBlocksSteadyState, AConstantsFirstValueReachesTheRunningAudioThreadWithoutAllocatingThere)
{
    // A Constant makes its hand-over queue only when it first sends a value (as it is wired, or
    // changed): here while the audio thread runs it, which finds no queue until then and must
    // never make one itself. Every block here renders without allocating.
    FamilyRig g ({ 48000.0, 64, false, 1 });
    auto& constant = g.make<Const> ("Constant");
    auto& readout = g.make<Readout> ("Readout");
    g.prepare();
    g.run (1);

    std::atomic<bool> done { false };
    std::atomic<int> blocksRun { 0 };
    std::size_t audioThreadAllocations = 0;
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        GraphHarness::render (g.graph, buffer, midi);
        const ScopedAllocationCounter allocations;
        while (! done.load())
        {
            GraphHarness::render (g.graph, buffer, midi);
            ++blocksRun;
        }
        audioThreadAllocations = allocations.getCount();
    });

    const auto letTheAudioThreadRun = [&]
    {
        const auto target = blocksRun.load() + 2;
        while (blocksRun.load() < target)
            juce::Thread::sleep (1);
    };

    letTheAudioThreadRun();
    constant.setValue (3, false);   // unwired: sent all the same, through the queue made here
    letTheAudioThreadRun();
    g.wire (constant, GraphHarness::value (0), readout, GraphHarness::value (0));
    letTheAudioThreadRun();
    constant.setValue (7, false);
    letTheAudioThreadRun();
    readout.syncDisplay();
    const auto shown = readout.getShownValue();
    done = true;
    audio.join();

    EXPECT_EQ (shown, 7.0);
    EXPECT_EQ (constant.getNumDroppedValues(), 0);
    EXPECT_EQ (audioThreadAllocations, 0u);
}

} // namespace
} // namespace deduvave::test
