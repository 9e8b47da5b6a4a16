// The canvas on a large project (N blocks, 2N wires) in a 1280 x 800 window: the first paint
// (the blocks near the window and their wires made, then drawn; and with the making of all
// the others after it), the synchronisation after one added block and wire,
// a full repaint of the window, and the repaint after one block moved (its wires with it).
// Targets for 500 blocks: first paint under 100 ms, one edit's synchronisation under 1 ms, a
// repaint within a frame (16 ms); all near-linear in N.
// The huge shapes, at a quarter, a half and the whole: a Macro of 20,000 ports fed from one
// block, 300 mergers each feeding every later one (89,700 wires), 50,000 "Constant" blocks;
// their first showing (made, drawn, and the rest made) well under 2 s, linear in the size.

#include "BenchMain.h"
#include "BenchProject.h"
#include "ui/structure/ConnectorComponent.h"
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
        show();
    }

    explicit CanvasBench (const std::function<void (BenchProject&)>& builder) : project (builder)
    {
        show();
    }

    void show()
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

    /** Every block and wire made: the canvas as it is once the first showing is over. */
    void showEverything()
    {
        canvas->updateComponents (-1);
        canvas->getBlocks();
    }

    /** Draws what the window shows of the canvas (its viewport), as a first show or a full
        repaint does. */
    void paintAll()
    {
        auto& view = canvas->getViewport();
        juce::Graphics g (image);
        view.paintEntireComponent (g, false);
    }

    /** Whether the picture shows the blocks: the middle of every block in the window differs
        from the empty canvas's corner. */
    bool pictureShowsBlocks() const
    {
        const auto view = canvas->getViewport().getViewArea();
        const auto empty = image.getPixelAt (image.getWidth() - 1, image.getHeight() - 1);
        int seen = 0;
        for (auto* block : canvas->getBlocks())
        {
            const auto centre = block->getBounds().getCentre();
            if (! block->isVisible() || ! view.contains (centre))   // (a port block shows on its Macro's level)
                continue;
            const auto p = centre - view.getPosition();
            if (image.getPixelAt (p.x, p.y) == empty)
                return false;
            ++seen;
        }
        return seen > 0;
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

/** CPU time of this thread in milliseconds: the wall time on a shared machine includes the
    time spent waiting for a core. */
double threadCpuMs()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec * 1e3 + (double) ts.tv_nsec / 1e6;
}

/** The first showing of the project: the blocks near the window and their wires made, then
    drawn; with `thenEverything`, also the making of every other block and wire that the
    message loop does after the first picture. */
void canvasFirstPaint (benchmark::State& state, bool thenEverything)
{
    CanvasBench bench ((int) state.range (0));
    // The application has drawn before a project opens: fonts and glyphs are loaded once.
    bench.showEverything();
    bench.paintAll();
    double syncMs = 0, paintMs = 0, restMs = 0;
    int rounds = 0, madeFirst = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        bench.canvas->cleanUp (true);
        if (auto* kept = bench.canvas->getCachedComponentImage())
            kept->releaseResources();   // a first paint makes its picture too
        state.ResumeTiming();

        const auto t0 = threadCpuMs();
        bench.canvas->updateComponents (-1);
        const auto t1 = threadCpuMs();
        bench.paintAll();
        const auto t2 = threadCpuMs();
        if (thenEverything)
            bench.canvas->getBlocks();
        const auto t3 = threadCpuMs();

        state.PauseTiming();
        syncMs += t1 - t0;
        paintMs += t2 - t1;
        restMs += t3 - t2;
        ++rounds;
        madeFirst = 0;
        for (auto* child : bench.canvas->getChildren())
            madeFirst += dynamic_cast<ProcessingBlockComponent*> (child) != nullptr ? 1 : 0;
        state.ResumeTiming();
    }

    // The picture was drawn before the others were made: each block in the window is in it.
    if (! bench.showsEverything() || ! bench.pictureShowsBlocks())
        state.SkipWithError ("the canvas does not show every block and wire");
    state.counters["syncCpu"] = syncMs / juce::jmax (1, rounds);
    state.counters["paintCpu"] = paintMs / juce::jmax (1, rounds);
    if (thenEverything)
        state.counters["restCpu"] = restMs / juce::jmax (1, rounds);
    state.counters["madeFirst"] = madeFirst;
    state.counters["blocks"] = bench.canvas->getBlocks().size();
    state.counters["wires"] = bench.canvas->getWires().size();
    state.SetComplexityN (state.range (0));
}

/** One edit (a block and a wire to it) and the synchronisation that shows it: the one the
    graph's change message runs (the nodes the edit touched), or the full walk over every
    block and wire that the canvas's own edits and a level change run. */
void canvasSyncOneEdit (benchmark::State& state, bool fullWalk)
{
    CanvasBench bench ((int) state.range (0));
    bench.showEverything();
    auto& graph = bench.project.doc->getGraph();
    const auto first = graph.getNode (0)->nodeID;

    for (auto _ : state)
    {
        state.PauseTiming();
        juce::String error;
        NodeID added;
        bench.project.doc->addFilterCallback (bench.project.formats.createPluginInstance (bench.merger, 48000.0, 256, error),
                                              error, { 40, 40 }, added);
        graph.addConnection (GraphConnection ({ first, 4096 }, { added, 4096 + 3 }));
        state.ResumeTiming();

        if (fullWalk)
            bench.canvas->updateComponents (-1);
        else
            bench.canvas->changeListenerCallback (&graph);

        state.PauseTiming();
        const auto* wire = bench.canvas->getWires().getLast();
        if (bench.canvas->findBlock (added) == nullptr || ! bench.showsEverything()
            || ! bench.canvas->findBlock (added)->isVisible() || ! wire->isVisible()
            || wire->getConnection().destination.nodeID != added)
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
    bench.showEverything();

    for (auto _ : state)
        bench.paintAll();

    if (! bench.showsEverything() || ! bench.pictureShowsBlocks())
        state.SkipWithError ("the canvas does not show every block and wire");
    state.SetComplexityN (state.range (0));
}

/** A block in the window moves by a grid step and back, as a drag does; each move is shown
    and drawn. */
void canvasRepaintAfterMove (benchmark::State& state)
{
    CanvasBench bench ((int) state.range (0));
    bench.showEverything();
    bench.paintAll();
    auto& graph = bench.project.doc->getGraph();
    const auto moved = graph.getNode (21)->nodeID;   // second row: wires above and below it
    const auto home = bench.project.doc->getNodePosition (moved);
    int step = 0;

    for (auto _ : state)
    {
        bench.project.doc->setNodePosition (moved, home + juce::Point<int> ((++step % 2) * 32, 0));
        bench.canvas->updateComponents ((juce::int64) moved.uid);
        bench.paintAll();
    }

    const auto* block = bench.canvas->findBlock (moved);
    if (block == nullptr || block->getPosition().x < home.x || ! bench.pictureShowsBlocks())
        state.SkipWithError ("the moved block is not where the picture shows it");
    state.SetComplexityN (state.range (0));
}

enum class Shape { macroOfPorts, denseWires, constants };

std::function<void (BenchProject&)> hugeShape (Shape shape, int size)
{
    return [shape, size] (BenchProject& p)
    {
        if (shape == Shape::macroOfPorts)
            p.addMacroOfPorts (size);
        else if (shape == Shape::denseWires)
            p.addDenseMergers (size);
        else
            p.addConstants (size);
    };
}

/** The first showing of a huge shape, as a project opening shows it: the blocks near the
    window made and drawn, then every other block and wire made. */
void canvasFirstShowingOf (benchmark::State& state, Shape shape)
{
    const auto size = (int) state.range (0);
    CanvasBench bench (hugeShape (shape, size));
    bench.showEverything();
    bench.paintAll();

    for (auto _ : state)
    {
        state.PauseTiming();
        bench.canvas->cleanUp (true);
        if (auto* kept = bench.canvas->getCachedComponentImage())
            kept->releaseResources();
        state.ResumeTiming();

        bench.canvas->updateComponents (-1);
        bench.paintAll();
        bench.canvas->getBlocks();
    }

    if (! bench.showsEverything() || ! bench.pictureShowsBlocks())
        state.SkipWithError ("the canvas does not show every block and wire");
    state.counters["blocks"] = bench.canvas->getBlocks().size();
    state.counters["wires"] = bench.canvas->getWires().size();
    state.SetComplexityN (state.range (0));
}

/** What the window draws of a huge shape once it is shown, as the program's start goes on:
    the canvas grows as the side panel opens beside it and is drawn again, then a block's area
    is repainted (a pointer over it, a pin lighting up) and drawn again. */
void canvasShownThenPanelOpens (benchmark::State& state, Shape shape)
{
    const auto size = (int) state.range (0);
    CanvasBench bench (hugeShape (shape, size));
    bench.showEverything();
    bench.paintAll();
    auto* block = bench.canvas->getBlocks().getFirst();

    for (auto _ : state)
    {
        state.PauseTiming();
        bench.canvas->setCoveredOnRight (0);
        if (auto* kept = bench.canvas->getCachedComponentImage())
            kept->releaseResources();
        bench.paintAll();   // shown
        state.ResumeTiming();

        bench.canvas->setCoveredOnRight (300);
        bench.paintAll();
        block->repaint();
        bench.paintAll();
    }

    if (! bench.showsEverything() || ! bench.pictureShowsBlocks())
        state.SkipWithError ("the canvas does not show every block and wire");
    state.counters["wires"] = bench.canvas->getWires().size();
    state.SetComplexityN (state.range (0));
}

/** A huge shape's level closed as another project opens over it: every block and wire goes
    at once, after the canvas showed them all. */
void canvasClosedAfterShowing (benchmark::State& state, Shape shape)
{
    const auto size = (int) state.range (0);
    CanvasBench bench (hugeShape (shape, size));

    for (auto _ : state)
    {
        state.PauseTiming();
        bench.showEverything();
        bench.paintAll();
        if (! bench.showsEverything())
            state.SkipWithError ("the canvas does not show every block and wire");
        state.ResumeTiming();

        bench.canvas->cleanUp (true);
    }

    int left = 0;
    for (auto* child : bench.canvas->getChildren())
        left += dynamic_cast<ProcessingBlockComponent*> (child) != nullptr || dynamic_cast<ConnectorComponent*> (child) != nullptr ? 1 : 0;
    if (left != 0 || ! bench.canvas->getBlocks().isEmpty() || ! bench.canvas->getWires().isEmpty())
        state.SkipWithError ("the closed canvas kept components");
    state.SetComplexityN (state.range (0));
}
}

BENCHMARK_CAPTURE (canvasFirstPaint, window, false)->Arg (125)->Arg (250)->Arg (500)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK_CAPTURE (canvasFirstPaint, thenEverything, true)->Arg (125)->Arg (250)->Arg (500)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK_CAPTURE (canvasSyncOneEdit, touched, false)->Arg (125)->Arg (250)->Arg (500)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK_CAPTURE (canvasSyncOneEdit, fullWalk, true)->Arg (125)->Arg (250)->Arg (500)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (canvasRepaint)->Arg (125)->Arg (250)->Arg (500)->Unit (benchmark::kMillisecond)->Complexity();
BENCHMARK (canvasRepaintAfterMove)->Arg (125)->Arg (250)->Arg (500)->Unit (benchmark::kMillisecond)->Complexity();

BENCHMARK_CAPTURE (canvasFirstShowingOf, macroOfPorts, Shape::macroOfPorts)->Arg (5000)->Arg (10000)->Arg (20000)->Unit (benchmark::kMillisecond)->Iterations (2)->Complexity();
BENCHMARK_CAPTURE (canvasFirstShowingOf, denseWires, Shape::denseWires)->Arg (150)->Arg (212)->Arg (300)->Unit (benchmark::kMillisecond)->Iterations (2)->Complexity();
BENCHMARK_CAPTURE (canvasFirstShowingOf, constants, Shape::constants)->Arg (12500)->Arg (25000)->Arg (50000)->Unit (benchmark::kMillisecond)->Iterations (2)->Complexity();

BENCHMARK_CAPTURE (canvasShownThenPanelOpens, macroOfPorts, Shape::macroOfPorts)->Arg (5000)->Arg (10000)->Arg (20000)->Unit (benchmark::kMillisecond)->Iterations (2)->Complexity();
BENCHMARK_CAPTURE (canvasShownThenPanelOpens, denseWires, Shape::denseWires)->Arg (150)->Arg (212)->Arg (300)->Unit (benchmark::kMillisecond)->Iterations (2)->Complexity();

BENCHMARK_CAPTURE (canvasClosedAfterShowing, macroOfPorts, Shape::macroOfPorts)->Arg (5000)->Arg (10000)->Arg (20000)->Unit (benchmark::kMillisecond)->Iterations (2)->Complexity();
BENCHMARK_CAPTURE (canvasClosedAfterShowing, denseWires, Shape::denseWires)->Arg (150)->Arg (212)->Arg (300)->Unit (benchmark::kMillisecond)->Iterations (2)->Complexity();

DEDUVAVE_BENCHMARK_MAIN()
