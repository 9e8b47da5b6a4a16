// Opening and saving a large project: N blocks and 2N wires.

#include "catalogue/IOPluginFormat.h"
#include "catalogue/InternalPluginFormat.h"
#include "document/GraphHolderDocument.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace deduvave;

/** A document on the block formats with settings in a temporary folder. */
struct BenchProject
{
    explicit BenchProject (int numBlocks)
    {
        folder.createDirectory();
        juce::PropertiesFile::Options options;
        options.applicationName = "DocumentBench";
        options.filenameSuffix = "settings";
        options.folderName = folder.getFullPathName();
        settings.setStorageParameters (options);
        formats.addFormat (new InternalPluginFormat (&settings));
        formats.addFormat (new IOPluginFormat (&settings));
        doc = std::make_unique<GraphHolderDocument> (formats, nullptr, settings);
        build (numBlocks);
        file = folder.getChildFile ("big.ndg");
        doc->saveDocument (file);
    }

    ~BenchProject()
    {
        doc.reset();
        settings.closeFiles();
        folder.deleteRecursively();
    }

    // Mergers with four MIDI inputs: block i feeds blocks i + 1 and i + 2 (and, for the
    // first three, i + 3), so N blocks carry 2N wires.
    void build (int numBlocks)
    {
        juce::Array<juce::PluginDescription> types;
        dynamic_cast<InternalPluginFormat*> (formats.getFormat (0))->getAllTypes (types);
        juce::PluginDescription merger;
        for (auto& d : types)
            if (d.name == "MIDI Merger 4x1")
                merger = d;

        juce::Array<GraphNodeID> ids;
        for (int i = 0; i < numBlocks; ++i)
        {
            juce::String error;
            GraphNodeID id;
            doc->addFilterCallback (formats.createPluginInstance (merger, 48000.0, 256, error), error,
                                    { (i % 20) * 120, (i / 20) * 80 }, id);
            ids.add (id);
        }

        auto& graph = doc->getGraph();
        const auto wire = [&] (int from, int to, int input)
        {
            if (to < numBlocks)
                graph.addConnection (GraphConnection ({ ids[from], 4096 }, { ids[to], 4096 + input }));
        };

        for (int i = 0; i < numBlocks; ++i)
        {
            wire (i, i + 1, 0);
            wire (i, i + 2, 1);
            if (i < 3)
                wire (i, i + 3, 2);
        }
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("deduvave-bench", "", false);
    juce::ApplicationProperties settings;
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<GraphHolderDocument> doc;
    juce::File file;
};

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
