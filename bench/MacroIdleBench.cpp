// The audio callback of a level nobody plays through: a macro of N value input ports, each fed
// through the Macro block's pin by one Constant outside (the canvas bench's macro level), rendered
// through the graph (float) at 256 samples / 48 kHz, the silent device's default (187.5 callbacks
// a second), with pin activity on, as while the canvas shows it. Run it on one core:
// `taskset -c 7 build-release/bench_MacroIdleBench`.
//
// Reported per case: the callback's CPU time (the benchmark's time per iteration) and what it
// makes of a core at 187.5 callbacks a second (cpu_pct_of_core). Checked, so that both sides do
// the same work: beside three of the ports (the first, the middle and the last) a tally, not part
// of the project, counts what leaves the port; the Constant's first values (one asked for by each
// wire attached, as many as its queue holds) reach each alike in the warm-up, the timed callbacks carry nothing, and a value set after them reaches each once, at
// the block's first sample. No timed callback allocates (operator new).

#include "BenchAllocations.h"
#include "BenchMain.h"
#include "BenchProject.h"
#include "BenchValueTally.h"
#include "blocks/value/Const.h"
#include "engine/graph/AudioProcessorGraph.h"
#include "engine/threads/ThreadChecks.h"

#include <benchmark/benchmark.h>
#include <array>
#include <ctime>
#include <vector>

namespace
{
using namespace deduvave;
using deduvave::bench::BenchProject;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int numWarmUpRenders = 8;

using deduvave::bench::ValueTally;   // beside a port: what leaves it

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

struct Rig
{
    explicit Rig (int numPorts)
        : project ([numPorts] (BenchProject& p) { p.addMacroOfPorts (numPorts); }),
          graph (project.doc->getGraph())
    {
        std::vector<AudioProcessorGraph::NodeID> ports;
        for (auto* node : graph.getNodes())
        {
            if (node->getProcessor()->getName() == "Macro Input (Value)")
                ports.push_back (node->nodeID);
            else if (auto* c = dynamic_cast<Const*> (node->getProcessor()))
                constant = c;
        }

        if (constant == nullptr || (int) ports.size() != numPorts)
            return;

        const std::array<size_t, 3> tallied { 0, ports.size() / 2, ports.size() - 1 };
        for (size_t t = 0; t < tallied.size(); ++t)
        {
            const auto node = graph.addNode (std::make_unique<ValueTally>());
            tallies[t] = dynamic_cast<ValueTally*> (node->getProcessor());
            graph.addConnection (GraphConnection ({ ports[tallied[t]], (int) valueSignal }, { node->nodeID, (int) valueSignal }));
        }

        graph.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        graph.prepareToPlay (sampleRate, blockSize);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        graph.rebuildNow();
        audio.setSize (2, blockSize);

        for (int i = 0; i < numWarmUpRenders; ++i)
            render();
    }

    ~Rig()   { graph.releaseResources(); }

    void render()
    {
        midi.clear();
        const ScopedAudioThread audioThread;
        graph.processBlock (audio, midi);
    }

    /** Every tally has received `count` events (0: as many as the first), the last of them
        `value` at sample `time` of its block. */
    bool talliesHave (long long count, double value, double time) const
    {
        for (auto* t : tallies)
            if (t == nullptr || t->received != (count > 0 ? count : tallies[0]->received) || t->received == 0
                 || t->lastValue != value || t->lastTime != time)
                return false;
        return true;
    }

    BenchProject project;
    AudioProcessorGraph& graph;
    Const* constant = nullptr;
    std::array<ValueTally*, 3> tallies {};
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};

void macroIdleCallback (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    Rig rig (n);

    // Each wire attached asked the Constant to send its value: a full queue's worth arrive, one a sample.
    if (rig.constant == nullptr || ! rig.talliesHave (0, 0.0, rig.tallies[0]->received - 1.0))
    {
        state.SkipWithError ("the Constant's first value did not reach the ports");
        return;
    }

    allocations = 0;
    const auto cpuStart = threadCpuSeconds();
    for (auto _ : state)
    {
        counting = true;
        rig.render();
        counting = false;
    }

    if (allocations.load() != 0)
        state.SkipWithError ("a callback allocated");

    const auto firstValues = rig.tallies[0]->received;

    if (! rig.talliesHave (firstValues, 0.0, firstValues - 1.0))
        state.SkipWithError ("a port passed on a value while nothing changed");

    rig.constant->setValue (0.75, false);
    rig.render();

    if (! rig.talliesHave (firstValues + 1, 0.75, 0.0))
        state.SkipWithError ("a value set after the idle callbacks did not reach the ports");

    state.counters["ports"] = n;
    state.counters["first_values"] = firstValues;
    state.counters["cpu_pct_of_core"] = 100.0 * (threadCpuSeconds() - cpuStart) / (double) state.iterations() * sampleRate / blockSize;
}

} // namespace

BENCHMARK (macroIdleCallback)->Arg (2000)->Arg (20000)->Unit (benchmark::kMicrosecond)->Iterations (2000);

DEDUVAVE_BENCHMARK_MAIN();
