// The canvas on a large project (N blocks, 2N wires): first full paint, the synchronisation
// after one added block and wire, and a full repaint. Targets for 500 blocks: one edit's
// synchronisation under 2 ms, the first paint under 300 ms; all near-linear in N.

#include "BenchMain.h"
#include "BenchProject.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/structure/StructurePanel.h"

namespace
{
using namespace deduvave;
using bench::BenchProject;

struct CanvasBench
{
    explicit CanvasBench (int numBlocks) : project (numBlocks)
    {
        juce::Array<juce::PluginDescription> types;
        dynamic_cast<InternalPluginFormat*> (project.formats.getFormat (0))->getAllTypes (types);
        for (auto& d : types)
            if (d.name == "MIDI Merger 4x1")
                merger = d;
        canvas = std::make_unique<StructurePanel> (*project.doc, known, project.settings.getUserSettings());
        canvas->getViewport().setSize (1280, 800);
        settle();
    }

    ~CanvasBench()
    {
        canvas.reset();
        settle();
    }

    static void settle()   { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); }

    /** Draws what the window shows of the canvas (its viewport), as a first show or a full
        repaint does. */
    void paintAll()
    {
        auto& view = canvas->getViewport();
        juce::Graphics g (image);
        view.paintEntireComponent (g, false);
    }

    bool showsEverything() const
    {
        return canvas->getBlocks().size() == project.doc->getGraph().getNumNodes()
            && canvas->getWires().size() == (int) project.doc->getGraph().getConnections().size();
    }

    BenchProject project;
    juce::KnownPluginList known;
    juce::PluginDescription merger;
    std::unique_ptr<StructurePanel> canvas;
    juce::Image image { juce::Image::ARGB, 1280, 800, true };
};

void canvasFirstPaint (benchmark::State& state)
{
    CanvasBench bench ((int) state.range (0));

    for (auto _ : state)
    {
        state.PauseTiming();
        bench.canvas->cleanUp (true);
        state.ResumeTiming();

        bench.canvas->updateComponents (-1);
        bench.paintAll();
    }

    if (! bench.showsEverything())
        state.SkipWithError ("the canvas does not show every block and wire");
    state.counters["blocks"] = bench.canvas->getBlocks().size();
    state.counters["wires"] = bench.canvas->getWires().size();
    state.SetComplexityN (state.range (0));
}

/** One edit (a block and a wire to it) and the synchronisation that shows it. */
void canvasSyncOneEdit (benchmark::State& state)
{
    CanvasBench bench ((int) state.range (0));
    bench.canvas->updateComponents (-1);
    auto& graph = bench.project.doc->getGraph();
    const auto first = graph.getNode (0)->nodeID;

    for (auto _ : state)
    {
        state.PauseTiming();
        juce::String error;
        GraphNodeID added;
        bench.project.doc->addFilterCallback (bench.project.formats.createPluginInstance (bench.merger, 48000.0, 256, error),
                                              error, { 40, 40 }, added);
        graph.addConnection (GraphConnection ({ first, 4096 }, { added, 4096 + 3 }));
        state.ResumeTiming();

        bench.canvas->updateComponents (-1);

        state.PauseTiming();
        if (bench.canvas->findBlock (added) == nullptr || ! bench.showsEverything())
            state.SkipWithError ("the edit did not reach the canvas");
        graph.removeNode (added);
        bench.canvas->updateComponents (-1);
        CanvasBench::settle();
        state.ResumeTiming();
    }

    state.SetComplexityN (state.range (0));
}

void canvasRepaint (benchmark::State& state)
{
    CanvasBench bench ((int) state.range (0));
    bench.canvas->updateComponents (-1);

    for (auto _ : state)
        bench.paintAll();

    if (! bench.showsEverything())
        state.SkipWithError ("the canvas does not show every block and wire");
    state.SetComplexityN (state.range (0));
}
}

BENCHMARK (canvasFirstPaint)->Arg (125)->Arg (250)->Arg (500)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (canvasSyncOneEdit)->Arg (125)->Arg (250)->Arg (500)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (canvasRepaint)->Arg (125)->Arg (250)->Arg (500)->Unit (benchmark::kMillisecond)->Complexity();

DEDUVAVE_BENCHMARK_MAIN()
