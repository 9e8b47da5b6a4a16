// The audio callback while the workspace recalls presets of a 500-block project: the player
// runs the project on the silent device at 256 samples / 48 kHz (a 5.33 ms deadline) while the
// message thread recalls two presets in turn through the workspace (graph, canvas, tabs), each
// recall followed until the graph runs the recalled project and the canvas shows it. Reported
// per round: the worst, 99.9th-percentile and median callback durations, how many callbacks
// missed the deadline, and how many callbacks an audio chain both presets share (input -> Gain
// -> output, fed a constant) came out silent. The rounds without recalls last as long as the
// round with recalls before them, in alternation with them.

#include "BenchMain.h"
#include "BenchProject.h"
#include "BenchSilentDevice.h"
#include "devices/DeviceManager.h"
#include "ui/structure/StructurePanel.h"
#include "ui/workspace/PresetRecall.h"
#include "ui/workspace/UIRoot.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace
{
using namespace deduvave;
using deduvave::bench::BenchProject;
using RecallClock = std::chrono::steady_clock;

constexpr double recallRate = 48000.0;
constexpr int recallBlockSize = 256;
constexpr int recallBlocks = 500;
constexpr int recallsPerRound = 10;
constexpr float shared = 0.5f, sharedOut = 0.25f;   // one Gain at 0.5

/** The project in the workspace, with two presets: the 500 blocks as built, and the same with
    every fifth merger gone and 60 others in new places and wires. */
struct RecallRig
{
    RecallRig()
        : project ([] (BenchProject& p)
          {
              p.build (recallBlocks);
              p.addGainChain (0.5, recallRate, recallBlockSize);
          })
    {
        root = std::make_unique<UIRoot> (*project.doc, devices, project.formats, known, commands, project.settings);
        root->setSize (1280, 800);
        settle (50);

        auto& recall = root->getPresetRecall();
        recall.savePreset ("As built", -1, false);
        counts.add (project.doc->getGraph().getNumNodes());

        auto& graph = project.doc->getGraph();
        juce::Array<NodeID> mergers;
        for (auto* n : graph.getNodes())
            if (n->getProcessor()->getName() == "MIDI Merger 4x1")
                mergers.add (n->nodeID);
        for (int i = 0; i < mergers.size(); i += 5)
            graph.removeNode (mergers[i]);
        for (int i = 0; i < 60; ++i)
        {
            const auto added = project.addMerger ({ 40 * i, 2400 });
            graph.addConnection (GraphConnection ({ mergers[1 + 5 * i], 4096 }, { added, 4096 }));
        }
        settle (50);
        recall.savePreset ("Thinned", -1, false);
        counts.add (graph.getNumNodes());
    }

    static void settle (int ms)   { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    /** Recalls the preset and waits until the graph runs it and the canvas shows it; false when
        it did not get there within ten seconds. */
    bool recall (int index)
    {
        auto& graph = project.doc->getGraph();
        root->getPresetRecall().loadPreset (index);
        for (int i = 0; i < 10000; ++i)
        {
            settle (1);
            if (! root->getPresetRecall().isWaitingForRebuild() && graph.getPendingChangeCount() == 0
                 && graph.getNumNodes() == counts[index]
                 && root->getStructurePanel().getBlocks().size() == counts[index])
                return true;
        }
        return false;
    }

    BenchProject project;
    DeviceManager devices;
    juce::KnownPluginList known;
    juce::ApplicationCommandManager commands;
    std::unique_ptr<UIRoot> root;
    juce::Array<int> counts;   // nodes of each preset
};

double lastRecallSeconds = 5.0;

void presetRecallTiming (benchmark::State& state)
{
    const bool withRecalls = state.range (0) != 0;
    RecallRig rig;
    auto& doc = *rig.project.doc;
    doc.getPlayer().setProcessor (&doc.getGraph());
    deduvave::bench::TimedChainCallback callback (doc.getPlayer(), shared, sharedOut);
    deduvave::bench::SilentDevice device (recallRate, recallBlockSize, callback);

    if (device.error.isNotEmpty())
    {
        state.SkipWithError (device.error.toRawUTF8());
        return;
    }

    RecallRig::settle (300);   // prepared and rendering

    double seconds = 0.0;
    bool allArrived = true;

    for (auto _ : state)
    {
        callback.recording = true;
        const auto start = RecallClock::now();

        if (withRecalls)
        {
            for (int i = 0; i < recallsPerRound; ++i)
                allArrived = rig.recall (i % 2) && allArrived;
            lastRecallSeconds = std::chrono::duration<double> (RecallClock::now() - start).count();
        }
        else
        {
            RecallRig::settle ((int) (lastRecallSeconds * 1000.0));
        }

        callback.recording = false;
        seconds += std::chrono::duration<double> (RecallClock::now() - start).count();
    }

    device.stop();
    doc.getPlayer().setProcessor (nullptr);

    auto d = callback.recorded();
    if (! allArrived)
    {
        state.SkipWithError ("a recalled preset never reached the graph and the canvas");
        return;
    }
    if (! deduvave::bench::reportCallbackDurations (state, d, seconds, recallRate, recallBlockSize))
        return;

    const auto deadline = 1.0e6 * recallBlockSize / recallRate;
    state.counters["late"] = (double) std::count_if (d.begin(), d.end(), [deadline] (double x) { return x > deadline; });
    state.counters["silent_shared"] = callback.silentCount.load();
    state.counters["recall_ms"] = withRecalls ? 1000.0 * lastRecallSeconds / recallsPerRound : 0.0;

    if (callback.silentCount.load() >= (int) d.size())
        state.SkipWithError ("the shared chain never sounded");
    RecallRig::settle (20);
}
}

// Alternating rounds: recalls, none, recalls, none, recalls, none.
BENCHMARK (presetRecallTiming)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Name ("PresetRecall/recalls:1/round:1");
BENCHMARK (presetRecallTiming)->Arg (0)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Name ("PresetRecall/recalls:0/round:1");
BENCHMARK (presetRecallTiming)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Name ("PresetRecall/recalls:1/round:2");
BENCHMARK (presetRecallTiming)->Arg (0)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Name ("PresetRecall/recalls:0/round:2");
BENCHMARK (presetRecallTiming)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Name ("PresetRecall/recalls:1/round:3");
BENCHMARK (presetRecallTiming)->Arg (0)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Name ("PresetRecall/recalls:0/round:3");

DEDUVAVE_BENCHMARK_MAIN()
