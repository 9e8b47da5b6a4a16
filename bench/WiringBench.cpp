// Making N identical wires between two device nodes (as a hostile or careless project, or a script,
// adds them straight to the graph) and letting the message thread tell the nodes' neighbours.
// Linear means the time per wire stays flat from 5,000 to 40,000 wires; the quadratic notifier
// took about 5 s for 40,000. Rounds of the sizes alternate, so drift on the machine hits all alike.
// Beside it, the notices for N wires told one by one (as each wire used to post its own) and as
// one notice with a count, in alternating rounds on the same graph.
#include <benchmark/benchmark.h>
#include "BenchMain.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <chrono>
#include <memory>

#include "engine/graph/AudioGraphIOProcessor.h"
#include "engine/graph/AudioProcessorGraph.h"
#include "engine/graph/GraphWiringNotifier.h"
#include "engine/graph/SignalType.h"

namespace
{
    using Graph = deduvave::AudioProcessorGraph;
    using IO = deduvave::AudioGraphIOProcessor;

    /** Runs the message loop until everything posted before this call has run. */
    void deliverPosted()
    {
        auto done = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        while (! done->load())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    /** Seconds to add `numWires` identical wires and deliver their notices; checks the result. */
    double addDuplicateWires (int numWires, benchmark::State& state)
    {
        Graph graph;
        const auto in = graph.addNode (std::make_unique<IO> (IO::midiInputNode, "Keys"));
        const auto out = graph.addNode (std::make_unique<IO> (IO::midiOutputNode, "Port"));
        const Graph::Connection wire ({ in->nodeID, (int) deduvave::midiSignal }, { out->nodeID, (int) deduvave::midiSignal });
        deliverPosted();

        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < numWires; ++i)
            if (! graph.addConnection (wire))
                state.SkipWithError ("a wire was refused");
        deliverPosted();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

        if ((int) out->inputs.size() != numWires || (int) in->outputs.size() != numWires
            || graph.getConnections().size() != 1)
            state.SkipWithError ("the graph does not hold the wires it was given");

        graph.clear();
        deliverPosted();
        return took.count();
    }

    constexpr std::array<int, 4> sizes { 5000, 10000, 20000, 40000 };

    void BM_DuplicateDeviceWires (benchmark::State& state)
    {
        std::array<double, sizes.size()> total {};
        int rounds = 0;

        for (auto _ : state)
        {
            // Alternate the order each round.
            for (size_t k = 0; k < sizes.size(); ++k)
            {
                const auto index = rounds % 2 == 0 ? k : sizes.size() - 1 - k;
                total[index] += addDuplicateWires (sizes[index], state);
            }
            ++rounds;
        }

        for (size_t k = 0; k < sizes.size(); ++k)
        {
            const auto label = std::to_string (sizes[k] / 1000) + "k";
            state.counters[label + "_ms"] = total[k] / rounds * 1e3;
            state.counters[label + "_ns_per_wire"] = total[k] / rounds / sizes[k] * 1e9;
        }
        state.counters["40k_over_5k"] = total[3] / total[0];
    }

    /** The notices for N identical wires told one by one (as each wire used to post its own)
        beside one notice with the count, on the same graph, in alternating rounds. */
    void BM_NoticesOneByOneBesideMerged (benchmark::State& state)
    {
        const auto numWires = (int) state.range (0);
        Graph graph;
        const auto in = graph.addNode (std::make_unique<IO> (IO::midiInputNode, "Keys"));
        const auto out = graph.addNode (std::make_unique<IO> (IO::midiOutputNode, "Port"));
        const auto pin = (int) deduvave::midiSignal;
        for (int i = 0; i < numWires; ++i)
            graph.addConnection ({ { in->nodeID, pin }, { out->nodeID, pin } });
        deliverPosted();

        double oneByOne = 0.0, merged = 0.0;
        int rounds = 0;

        for (auto _ : state)
        {
            for (int side = 0; side < 2; ++side)
            {
                const bool mergedSide = (side + rounds) % 2 == 0;
                const auto start = std::chrono::steady_clock::now();

                if (mergedSide)
                    deduvave::GraphWiringNotifier::notifyConnected (*in, pin, *out, pin, numWires);
                else
                    for (int i = 0; i < numWires; ++i)
                        deduvave::GraphWiringNotifier::notifyConnected (*in, pin, *out, pin, 1);

                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                (mergedSide ? merged : oneByOne) += took.count();
            }
            ++rounds;
        }

        if ((int) out->inputs.size() != numWires)
            state.SkipWithError ("the wires changed");

        state.counters["one_by_one_ms"] = oneByOne / rounds * 1e3;
        state.counters["merged_ms"] = merged / rounds * 1e3;
        graph.clear();
        deliverPosted();
    }
}

BENCHMARK (BM_NoticesOneByOneBesideMerged)->Arg (2500)->Arg (5000)->Arg (10000)->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DuplicateDeviceWires)->Iterations (3)->Unit (benchmark::kMillisecond);

DEDUVAVE_BENCHMARK_MAIN()
