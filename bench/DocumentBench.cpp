// Opening and saving a large project: N blocks and 2N wires.

#include "BenchProject.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace deduvave;
using deduvave::bench::BenchProject;

void openProject (benchmark::State& state)
{
    BenchProject project ((int) state.range (0));
    auto reader = std::make_unique<GraphHolderDocument> (project.formats, nullptr, project.settings);

    for (auto _ : state)
    {
        if (reader->loadFrom (project.file, false, false).wasOk())
            reader->load();

        benchmark::DoNotOptimize (reader->getGraph().getNumNodes());

        // The wires' connect notifications and the change messages run on the message
        // loop afterwards, as they would in the application between two opens.
        state.PauseTiming();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        state.ResumeTiming();
    }

    state.counters["blocks"] = reader->getGraph().getNumNodes();
    state.counters["wires"] = (double) reader->getGraph().getConnections().size();
    state.SetComplexityN (state.range (0));
    reader.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

void saveProject (benchmark::State& state)
{
    BenchProject project ((int) state.range (0));
    const auto target = project.folder.getChildFile ("saved.ndg");

    for (auto _ : state)
        benchmark::DoNotOptimize (project.doc->saveDocument (target).wasOk());

    state.counters["bytes"] = (double) target.getSize();
    state.SetComplexityN (state.range (0));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

/** Undo on a big project: a snapshot of the graph restored in place (every node kept). */
void restoreSnapshot (benchmark::State& state)
{
    BenchProject project ((int) state.range (0));
    const auto snapshot = project.doc->createXml();

    for (auto _ : state)
    {
        project.doc->restoreFromXmlPreserving (*snapshot, {});

        state.PauseTiming();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        state.ResumeTiming();
    }

    state.SetComplexityN (state.range (0));
}
}

BENCHMARK (restoreSnapshot)->Arg (125)->Arg (250)->Arg (500)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (openProject)->Arg (125)->Arg (250)->Arg (500)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (saveProject)->Arg (125)->Arg (250)->Arg (500)->Unit (benchmark::kMillisecond)->Complexity();

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
