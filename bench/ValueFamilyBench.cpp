// A graph of 200 value blocks at 64-sample blocks: a clock and an event feeder into a head block,
// eight chains of 23 arithmetic blocks (second operands fanned out from one Constant), a fan-in
// tree of Add blocks, five Abs blocks and a Readout. Reports the time per audio block, per value
// block and per value event handled, and the heap allocations (and heap growth) made while
// rendering after warm-up.
#include <benchmark/benchmark.h>
#include "BenchMain.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

#include "blocks/value/Clock.h"
#include "blocks/value/Const.h"
#include "blocks/value/Readout.h"
#include "blocks/value/TwoInputArithmetic.h"
#include "blocks/value/ValueAbs.h"
#include "engine/graph/AudioProcessorGraph.h"
#include "engine/threads/ThreadChecks.h"

#include "BenchAllocations.h"

namespace
{
    using namespace deduvave;

    // Buffers that grow by realloc escape the operator new count above; this sees them.
    size_t heapBytesInUse()
    {
        const auto info = mallinfo2();
        return info.uordblks + info.hblkhd;
    }

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 64;
    constexpr int numChains = 8, chainLength = 23, numAbs = 5;

    /** Emits a fixed number of value events per block, evenly spread (the stand-in for busy inputs). */
    struct Feeder final : InternalPlugin
    {
        explicit Feeder (int perBlock) : InternalPlugin ("Feeder", 0, 0, 0, 1, {}, { "Out" }, {}, { "Out" }, BusesProperties()),
                                         eventsPerBlock (perBlock) {}
        int getNumValueOuts() const override { return 1; }
        using InternalPlugin::processBlockInternal;
        void processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers&, ValueBuffers& values) override
        {
            const auto step = audio.getNumSamples() / eventsPerBlock;
            for (int i = 0; i < eventsPerBlock; ++i)
                values.getUnchecked (0)->addEvent (1.0 + i, (double) (i * step));
        }
        const int eventsPerBlock;
    };

    struct Rig
    {
        using Graph = AudioProcessorGraph;

        explicit Rig (int eventsPerBlock)
        {
            graph.setPlayConfigDetails (0, 2, sampleRate, blockSize);

            const auto add = [this] (std::unique_ptr<juce::AudioProcessor> p, bool valueBlock = true)
            {
                numValueBlocks += valueBlock ? 1 : 0;
                return graph.addNode (std::move (p))->nodeID;
            };
            const auto wire = [this] (Graph::NodeID s, int sp, Graph::NodeID d, int dp)
            {
                graph.addConnection ({ { s, valueSignal + sp }, { d, valueSignal + dp } });
            };

            auto clock = std::make_unique<Clock>();
            Clock::writeParameter (clock->getMasterClockParameter(), 0.0f);
            Clock::writeParameter (clock->getFrequencyParameter(), 160.0f);
            const auto clockId = add (std::move (clock));
            const auto feeder = add (std::make_unique<Feeder> (eventsPerBlock), false);
            const auto constant = add (std::make_unique<Const>());
            const auto head = add (std::make_unique<Sum>());
            wire (feeder, 0, head, 0);
            wire (clockId, 0, head, 1);

            std::vector<Graph::NodeID> ends;
            for (int c = 0; c < numChains; ++c)
            {
                auto previous = head;
                for (int k = 0; k < chainLength; ++k)
                {
                    std::unique_ptr<juce::AudioProcessor> block;
                    switch (k % 4)
                    {
                        case 0:  block = std::make_unique<Sum>(); break;
                        case 1:  block = std::make_unique<Subtract>(); break;
                        case 2:  block = std::make_unique<Multiply>(); break;
                        default: block = std::make_unique<Divide>(); break;
                    }
                    const auto id = add (std::move (block));
                    wire (previous, 0, id, 0);
                    wire (constant, 0, id, 1);
                    previous = id;
                }
                ends.push_back (previous);
            }

            while (ends.size() > 1)
            {
                std::vector<Graph::NodeID> next;
                for (size_t i = 0; i + 1 < ends.size(); i += 2)
                {
                    const auto id = add (std::make_unique<Sum>());
                    wire (ends[i], 0, id, 0);
                    wire (ends[i + 1], 0, id, 1);
                    next.push_back (id);
                }
                ends = next;
            }

            auto previous = ends.front();
            for (int i = 0; i < numAbs; ++i)
            {
                const auto id = add (std::make_unique<ValueAbs>());
                wire (previous, 0, id, 0);
                previous = id;
            }
            wire (previous, 0, add (std::make_unique<Readout>()), 0);

            graph.prepareToPlay (sampleRate, blockSize);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            graph.rebuildNow();

            // Events handled per audio block: each event of the feeder passes the head, one block of
            // each chain, the fan-in tree (two inputs each), the Abs blocks and the Readout.
            eventsHandledPerBlock = eventsPerBlock * (1 + numChains * chainLength + 2 * (numChains - 1) + numAbs + 1);
        }

        void render() { const deduvave::ScopedAudioThread audioThread; graph.processBlock (buffer, midi); }

        Graph graph;
        juce::AudioBuffer<float> buffer { 2, blockSize };
        juce::MidiBuffer midi;
        int numValueBlocks = 0;
        int eventsHandledPerBlock = 0;
    };

    void BM_ValueFamilyGraph (benchmark::State& state)
    {
        Rig rig ((int) state.range (0));
        for (int i = 0; i < 200; ++i)   // warm-up: buffers reach their working size
            rig.render();

        allocations = 0;
        const auto heapBefore = heapBytesInUse();
        counting = true;
        for (auto _ : state)
            rig.render();
        counting = false;
        const auto heapAfter = heapBytesInUse();

        const auto blocks = (double) state.iterations();
        state.counters["value_blocks"] = rig.numValueBlocks;
        state.counters["ns_per_block_per_value_block"] = benchmark::Counter (blocks * rig.numValueBlocks,
                                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["ns_per_value_event"] = benchmark::Counter (blocks * rig.eventsHandledPerBlock,
                                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["allocations"] = (double) allocations.load();
        state.counters["heap_growth_bytes"] = (double) heapAfter - (double) heapBefore;
    }
}

BENCHMARK (BM_ValueFamilyGraph)->Arg (1)->Arg (4)->Arg (16)->Unit (benchmark::kMicrosecond);

DEDUVAVE_BENCHMARK_MAIN()
