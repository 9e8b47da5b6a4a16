// What a musician does with a large project once it is open, through the workspace's canvas:
// select all (a band over the whole canvas), copy, delete, undo, redo, move the selection, paste, collapse the selection into
// a macro and expand it again, recall a preset, and close the project. Each step is timed with
// every message it leaves delivered (the user waits for those too) and its result checked.
// Projects: N "MIDI Merger 4x1" blocks with 2N wires, N blocks each feeding two inputs of every
// later one (N (N - 1) wires), and a macro of N value ports fed by one Constant.
// Target: every step within a few times the open's time, and growing no faster than the project.

#include "BenchMain.h"
#include "BenchProject.h"
#include "devices/DeviceManager.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/structure/StructurePanel.h"
#include "ui/workspace/PresetRecall.h"
#include "ui/workspace/UIRoot.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <string>

namespace
{
using namespace deduvave;
using bench::BenchProject;
using bench::deliverPosted;
using Clock = std::chrono::steady_clock;

void settle (int ms)   { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** The project open in the workspace, as a window of 1280 x 800 shows it. */
struct EditRig
{
    explicit EditRig (const std::function<void (BenchProject&)>& builder) : project (builder)
    {
        root = std::make_unique<UIRoot> (*project.doc, devices, project.formats, known, commands, project.settings);
        root->setSize (1280, 800);
        settle (20);
    }

    ~EditRig()
    {
        root.reset();
        settle (5);
    }

    StructurePanel& canvas()         { return root->getStructurePanel(); }
    AudioProcessorGraph& graph()     { return project.doc->getGraph(); }

    /** A canvas command as its key runs it, every message it leaves delivered. */
    void command (int id)
    {
        canvas().perform (juce::ApplicationCommandTarget::InvocationInfo (id));
        deliverPosted();
    }

    /** Opens the saved project as File > Open does. */
    bool open()
    {
        canvas().cleanUp (true);
        if (project.doc->loadFrom (project.file, false, false).failed())
            return false;
        project.doc->load();
        canvas().updateComponents (-1);
        deliverPosted();
        return true;
    }

    int nodes()                       { return graph().getNumNodes(); }
    size_t wires()                    { return graph().getConnections().size(); }

    int macros()
    {
        int n = 0;
        for (auto* node : graph().getNodes())
            n += node->getProcessor()->getName() == "Macro" ? 1 : 0;
        return n;
    }

    /** Selects every block of the level shown as the user does: a band dragged over the
        whole canvas. */
    int selectAll()
    {
        auto& c = canvas();
        c.getBlocks();   // the press makes every block waiting for its component
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> from (1.0f, 1.0f), to ((float) c.getWidth() - 1.0f, (float) c.getHeight() - 1.0f);
        const auto event = [&] (juce::Point<float> at, bool dragged)
        {
            return juce::MouseEvent (source, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f,
                                     0.0f, 0.0f, &c, &c, now, from, now, 1, dragged);
        };
        c.mouseDown (event (from, false));
        c.mouseDrag (event (to, true));
        c.mouseUp (event (to, true));
        deliverPosted();
        return c.getSelectedNodes().size();
    }

    BenchProject project;
    DeviceManager devices;
    juce::KnownPluginList known;
    juce::ApplicationCommandManager commands;
    std::unique_ptr<UIRoot> root;
};

/** Profiles one step alone: with BENCH_PROFILE_STEP naming the step and BENCH_PERF_CTL and
    BENCH_PERF_ACK the control and acknowledgement FIFOs of `perf record -D -1 --control
    fifo:CTL,ACK`, the events are enabled for that step only. */
struct StepProfiler
{
    explicit StepProfiler (const char* name)
    {
        const auto* wanted = std::getenv ("BENCH_PROFILE_STEP");
        const auto* ctl = std::getenv ("BENCH_PERF_CTL");
        const auto* ack = std::getenv ("BENCH_PERF_ACK");
        if (wanted != nullptr && ctl != nullptr && ack != nullptr && std::strcmp (wanted, name) == 0)
        {
            control = { ctl, ack };
            tell ("enable");
        }
    }

    ~StepProfiler()
    {
        if (control.first != nullptr)
            tell ("disable");
    }

    void tell (const char* command) const
    {
        // Each command waits for perf's answer, so no sample of the step is lost or added.
        if (auto* out = std::fopen (control.first, "w"))
        {
            std::fprintf (out, "%s\n", command);
            std::fclose (out);
        }
        if (auto* in = std::fopen (control.second, "r"))
        {
            char answer[8] = {};
            (void) std::fgets (answer, sizeof (answer), in);
            std::fclose (in);
        }
    }

    std::pair<const char*, const char*> control { nullptr, nullptr };
};

/** Bytes the heap holds in use (small pieces and large ones alike). */
double heapInUse()
{
    const auto info = mallinfo2();
    return (double) info.uordblks + (double) info.hblkhd;
}

/** Times one step and records it in milliseconds under its name; false (and the bench
    skipped) when the check after it fails. */
struct Steps
{
    benchmark::State& state;
    bool ok = true;

    bool run (const char* name, const std::function<void()>& step, const std::function<bool()>& check)
    {
        if (! ok)
            return false;
        const auto heapBefore = heapInUse();
        const auto start = Clock::now();
        const auto startCpu = std::clock();
        {
            const StepProfiler profiler (name);
            step();
        }
        state.counters[name] = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        // The processor time too: on a busy machine the wall clock counts the other programs.
        state.counters[std::string (name) + "_cpu"] = 1000.0 * double (std::clock() - startCpu) / CLOCKS_PER_SEC;
        // What the step left held (the undo history's snapshots, made blocks), in megabytes.
        state.counters[std::string (name) + "_heap_mb"] = (heapInUse() - heapBefore) / (1024.0 * 1024.0);
        if (! check())
        {
            state.SkipWithError ((juce::String ("wrong result after ") + name).toRawUTF8());
            ok = false;
        }
        return ok;
    }
};

void editPath (benchmark::State& state, const std::function<void (BenchProject&)>& builder)
{
    EditRig rig (builder);
    using P = StructurePanel;

    for (auto _ : state)
    {
        Steps steps { state };
        int n0 = 0;
        size_t w0 = 0;

        steps.run ("open", [&] { rig.open(); }, [&] { n0 = rig.nodes(); w0 = rig.wires(); return n0 > 0; });
        rig.root->getPresetRecall().savePreset ("All", -1, false);
        settle (5);

        int shown = 0;   // blocks on the top level
        steps.run ("select_all", [&] { shown = rig.selectAll(); }, [&] { return shown > 0; });
        steps.run ("copy", [&] { rig.command (P::copyCommand); },
                   [&] { return rig.canvas().getEdits().getClipboard() != nullptr; });
        steps.run ("delete", [&] { rig.command (P::deleteCommand); }, [&] { return rig.nodes() == 0 && rig.wires() == 0; });
        steps.run ("undo", [&] { rig.command (P::undoCommand); }, [&] { return rig.nodes() == n0 && rig.wires() == w0; });
        steps.run ("redo", [&] { rig.command (P::redoCommand); }, [&] { return rig.nodes() == 0; });
        rig.command (P::undoCommand);

        rig.selectAll();
        const auto first = rig.graph().getNode (0)->nodeID;
        const auto before = rig.project.doc->getNodePosition (first);
        steps.run ("move", [&] { rig.canvas().keyPressed (juce::KeyPress (juce::KeyPress::rightKey)); deliverPosted(); },
                   [&] { return rig.project.doc->getNodePosition (first) == before + juce::Point<int> (P::gridSize, 0); });

        steps.run ("paste", [&] { rig.command (P::pasteCommand); },
                   [&] { return rig.nodes() == 2 * n0 && rig.wires() == 2 * w0 && rig.canvas().getSelectedNodes().size() == shown; });
        rig.command (P::undoCommand);

        rig.selectAll();
        steps.run ("collapse", [&] { rig.command (P::toggleMacroCommand); },
                   [&] { return rig.nodes() > n0 && rig.macros() > 0 && rig.selectAll() == 1; });
        steps.run ("expand", [&] { rig.command (P::toggleMacroCommand); },
                   [&] { return rig.nodes() == n0 && rig.wires() == w0; });

        rig.selectAll();
        rig.command (P::deleteCommand);
        steps.run ("recall", [&]
        {
            rig.root->getPresetRecall().loadPreset (0);
            while (rig.root->getPresetRecall().isWaitingForRebuild() || rig.graph().getPendingChangeCount() != 0)
                settle (1);
            deliverPosted();
        }, [&] { return rig.nodes() == n0 && rig.wires() == w0 && rig.canvas().getBlocks().size() == n0; });

        steps.run ("close", [&]
        {
            rig.canvas().cleanUp (false);
            rig.project.doc->startNewProject();
            rig.canvas().updateComponents (-1);
            deliverPosted();
        }, [&] { return rig.nodes() == 0 && rig.canvas().getBlocks().isEmpty(); });

        state.counters["blocks"] = n0;
        state.counters["wires"] = (double) w0;
    }

    state.SetComplexityN (state.range (0));
}

/** N mergers, block i feeding blocks i + 1 and i + 2: 2N wires. */
void chainOfMergers (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    editPath (state, [n] (BenchProject& p) { p.build (n); });
}

/** N mergers, each feeding two inputs of every later one: N (N - 1) wires. */
void denseWires (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    editPath (state, [n] (BenchProject& p) { p.addDenseMergers (n); });
}

/** A macro of N value input ports, each fed through the Macro block's pin by one Constant. */
void macroOfPorts (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    editPath (state, [n] (BenchProject& p) { p.addMacroOfPorts (n); });
}
}

BENCHMARK (chainOfMergers)->Arg (2500)->Arg (5000)->Arg (10000)->Arg (50000)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (denseWires)->Arg (150)->Arg (212)->Arg (300)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (macroOfPorts)->Arg (5000)->Arg (10000)->Arg (20000)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();

DEDUVAVE_BENCHMARK_MAIN()
