// Undo, redo and preset recall of whole projects at scale, on a graph prepared as a running
// device leaves it: the undo of deleting N "Constant" blocks (N new blocks), its redo (N blocks
// go), and a preset recall that changes the value of every one of N blocks, at N = 500, 10,000
// and 50,000; and the same for N "Send" and N "Receive" blocks sharing a label, whose recall
// changes every block's pin kind (and with it the N x N hidden links). Each case runs with or
// without a canvas showing the project (the ":shown" argument): the canvas hands the blocks' pin
// changes to the graph as the application does. Targets as for the open: 10,000 within 20 times
// 500, 50,000 within 5 times 10,000.
//
// As in ProjectScaleBench, sizes compare fairly only from the same heap: run each size in a
// process of its own (bench/RestoreScaleBenchRounds.sh does, in alternating rounds).

#include "BenchMain.h"
#include "BenchProject.h"
#include "blocks/value/Const.h"
#include "engine/properties/NodeProperties.h"
#include "ui/structure/StructurePanel.h"
#include "ui/workspace/PresetRecall.h"

#include <malloc.h>
#include <limits>
#include <map>
#include <optional>

namespace
{
using namespace deduvave;
using bench::BenchProject;
using bench::deliverPosted;

void settle()   { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); }

std::map<int, std::unique_ptr<BenchProject>> made;

/** N "Constant" blocks on a grid, saved once per run. */
BenchProject& constants (int n)
{
    auto& project = made[n];
    if (project == nullptr)
        project = std::make_unique<BenchProject> ([n] (BenchProject& p) { p.addConstants (n); });
    return *project;
}

/** N "Send" and N "Receive" blocks of one label (MIDI, their first kind): N x N hidden links. */
BenchProject& sendsAndReceives (int n)
{
    auto& project = made[-n];
    if (project == nullptr)
        project = std::make_unique<BenchProject> ([n] (BenchProject& p)
        {
            const auto send = p.describe ("Send"), receive = p.describe ("Receive");
            for (int i = 0; i < n; ++i)
                for (const auto& d : { send, receive })
                    p.doc->getGraph().getNodeForId (p.add (d, { (i % 50) * 90, (i / 50) * 60 }))->setProperty ("displayName", "bus", false);
        });
    return *project;
}

/** The project opened in a document whose graph is prepared as a running device leaves it,
    with the undo manager and edits of a canvas showing it, or of none. */
struct Session
{
    Session (BenchProject& p, bool shown) : project (p)
    {
        doc = std::make_unique<GraphHolderDocument> (project.formats, nullptr, project.settings);
        doc->getGraph().setPlayConfigDetails (2, 2, 48000.0, 256);
        doc->getGraph().prepareToPlay (48000.0, 256);

        if (shown)
        {
            canvas = std::make_unique<StructurePanel> (*doc, known, project.settings.getUserSettings());
            canvas->getViewport().setSize (1280, 800);
        }
        else
        {
            ownEdits.emplace (*doc, ownUndo);
        }

        if (doc->loadFrom (project.file, false, false).wasOk())
            doc->load();
        if (canvas != nullptr)
            canvas->updateComponents (-1);
        deliverPosted();
    }

    ~Session()
    {
        canvas.reset();
        ownEdits.reset();
        doc->getGraph().releaseResources();
        doc.reset();
        settle();
    }

    StructureEdits& edits()            { return canvas != nullptr ? canvas->getEdits() : *ownEdits; }
    juce::UndoManager& undoManager()   { return canvas != nullptr ? canvas->getUndoManager() : ownUndo; }
    AudioProcessorGraph& graph()       { return doc->getGraph(); }

    /** Every node's id. */
    juce::Array<NodeID> allBlocks()
    {
        juce::Array<NodeID> ids;
        for (auto* n : graph().getNodes())
            ids.add (n->nodeID);
        return ids;
    }

    /** The graph's nodes are `n` blocks of the type, all shown when there is a canvas, and the
        graph has rebuilt after the last change. */
    bool holds (int n, const juce::String& type)
    {
        const auto& nodes = graph().getNodes();
        if (nodes.size() != n || graph().getPendingChangeCount() != 0)
            return false;
        for (auto* node : nodes)
            if (node->getProcessor()->getName() != type)
                return false;
        return canvas == nullptr || canvas->getBlocks().size() == n;
    }

    BenchProject& project;
    juce::KnownPluginList known;
    std::unique_ptr<GraphHolderDocument> doc;
    std::unique_ptr<StructurePanel> canvas;
    juce::UndoManager ownUndo;
    std::optional<StructureEdits> ownEdits;
};

/** Deletes every block as one step, then times its undo (the blocks come back) or its redo (they
    go again), the other one untimed between. */
void timeUndoOfDeletion (benchmark::State& state, Session& session, int numBlocks, const juce::String& type,
                         bool timeTheRedo)
{
    session.edits().deleteBlocks (session.allBlocks());
    deliverPosted();

    // A step with what it leaves for the message loop; whether the undo manager did it.
    const auto step = [&] (bool undo)
    {
        const bool done = undo ? session.undoManager().undo() : session.undoManager().redo();
        deliverPosted();
        return done;
    };
    const auto check = [&] (bool done, bool undo)
    {
        if (done && session.holds (undo ? numBlocks : 0, type))
            return true;
        state.SkipWithError (undo ? "the undo did not bring every block back" : "the redo did not delete every block");
        return false;
    };

    // Once untimed, so that every timed step reuses the memory the one before let go.
    if (! check (step (true), true) || ! check (step (false), false))
        return;

    for (auto _ : state)
    {
        if (timeTheRedo)
        {
            state.PauseTiming();
            if (! check (step (true), true))
                break;
            state.ResumeTiming();
        }

        const auto done = step (! timeTheRedo);

        state.PauseTiming();
        if (! check (done, ! timeTheRedo) || (! timeTheRedo && ! check (step (false), false)))
            break;
        state.ResumeTiming();
    }

    state.SetComplexityN (numBlocks);
}

void undoDeletedConstants (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    Session session (constants (n), state.range (1) != 0);
    timeUndoOfDeletion (state, session, n, "Constant", false);
}

void redoDeletedConstants (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    Session session (constants (n), state.range (1) != 0);
    timeUndoOfDeletion (state, session, n, "Constant", true);
}

/** Recalls two presets in turn, each changing every block of the project (`change` makes the
    project the second preset holds); `holdsPreset` says whether the graph is the preset's. */
void timeRecalls (benchmark::State& state, Session& session, const std::function<void (GraphNode&)>& change,
                  const std::function<bool (int preset)>& holdsPreset)
{
    PresetRecall recall (*session.doc);
    recall.savePreset ("first", -1, false);
    for (auto* node : session.graph().getNodes())
        change (*node);
    deliverPosted();
    recall.savePreset ("second", -1, false);

    const auto recallAndWait = [&] (int preset)
    {
        recall.loadPreset (preset);
        deliverPosted();
        while (recall.isWaitingForRebuild())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    };

    recallAndWait (0);
    recallAndWait (1);
    int preset = 0;

    for (auto _ : state)
    {
        recallAndWait (preset);

        state.PauseTiming();
        if (! holdsPreset (preset))
        {
            state.SkipWithError ("the recall did not give the preset's graph");
            break;
        }
        preset = 1 - preset;
        state.ResumeTiming();
    }
}

void recallConstants (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    Session session (constants (n), state.range (1) != 0);

    const auto valueOf = [] (GraphNode& node) { return dynamic_cast<Const&> (*node.getProcessor()).getValue(); };
    const auto first = session.graph().getNumNodes() > 0 ? valueOf (*session.graph().getNode (0)) : 0.0;

    timeRecalls (state, session, [] (GraphNode& node) { node.setProperty ("Value", 42.0, true); }, [&] (int preset)
    {
        if (! session.holds (n, "Constant"))
            return false;
        for (auto* node : session.graph().getNodes())
            if (valueOf (*node) != (preset == 0 ? first : 42.0))
                return false;
        return true;
    });
    state.SetComplexityN (n);
}

/** Whether every Send and Receive has the kind and its pins, and every Send is linked to every
    Receive when a canvas shows them (it makes the links): N x N hidden wires of that kind. */
bool linkedAs (Session& session, int n, SignalType kind)
{
    auto& graph = session.graph();
    if (graph.getNumNodes() != 2 * n || graph.getPendingChangeCount() != 0)
        return false;

    for (auto* node : graph.getNodes())
    {
        auto* block = node->getInternalPlugin();
        const auto pins = kind == audioSignal ? block->getNumAudioOuts() + block->getNumAudioIns()
                        : kind == midiSignal ? block->getNumMidiOuts() + block->getNumMidiIns()
                                             : block->getNumValueOuts() + block->getNumValueIns();
        if ((int) node->getProperty (NodeProperties::signalType, -1) != (int) kind || pins != 2)
            return false;
    }

    size_t links = 0;
    for (const auto& c : graph.getConnections())
        links += c.hidden && PinAddress::of (c.source.channelIndex).type == kind ? 1 : 0;
    return links == (session.canvas != nullptr ? (size_t) n * (size_t) n : 0);
}

void undoDeletedSendsAndReceives (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    Session session (sendsAndReceives (n), state.range (1) != 0);
    session.edits().deleteBlocks (session.allBlocks());
    deliverPosted();

    for (auto _ : state)
    {
        const bool undone = session.undoManager().undo();
        deliverPosted();

        state.PauseTiming();
        if (! undone || ! linkedAs (session, n, midiSignal))
        {
            state.SkipWithError ("the undo did not bring every block and link back");
            break;
        }
        session.undoManager().redo();
        deliverPosted();
        if (session.graph().getNumNodes() != 0)
        {
            state.SkipWithError ("the redo did not delete every block");
            break;
        }
        state.ResumeTiming();
    }

    state.counters["links"] = (double) n * n;
    state.SetComplexityN ((juce::int64) n * n);
}

void recallSendsAndReceives (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    Session session (sendsAndReceives (n), state.range (1) != 0);

    timeRecalls (state, session, [] (GraphNode& node) { node.setProperty (NodeProperties::signalType, (int) audioSignal, true); },
                 [&] (int preset) { return linkedAs (session, n, preset == 0 ? midiSignal : audioSignal); });
    state.counters["links"] = (double) n * n;
    state.SetComplexityN ((juce::int64) n * n);
}
}

BENCHMARK (undoDeletedConstants)->ArgsProduct ({ { 500, 10000, 50000 }, { 0, 1 } })->ArgNames ({ "", "shown" })->Unit (benchmark::kMillisecond);
BENCHMARK (redoDeletedConstants)->ArgsProduct ({ { 500, 10000, 50000 }, { 0, 1 } })->ArgNames ({ "", "shown" })->Unit (benchmark::kMillisecond);
BENCHMARK (recallConstants)->ArgsProduct ({ { 500, 10000, 50000 }, { 0, 1 } })->ArgNames ({ "", "shown" })->Unit (benchmark::kMillisecond);
BENCHMARK (undoDeletedSendsAndReceives)->ArgsProduct ({ { 100, 300 }, { 0, 1 } })->ArgNames ({ "", "shown" })->Unit (benchmark::kMillisecond);
BENCHMARK (recallSendsAndReceives)->ArgsProduct ({ { 100, 300 }, { 0, 1 } })->ArgNames ({ "", "shown" })->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    mallopt (M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    mallopt (M_MMAP_MAX, 0);

    juce::ScopedJuceInitialiser_GUI juceInit;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    made.clear();
    settle();
    return 0;
}
