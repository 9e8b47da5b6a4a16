// The audio callback while the user switches tabs on a 500-block project: the player runs the
// project on the silent device at 64 samples / 48 kHz (a 1.33 ms deadline, paced in real time
// by the device's own thread) while the message thread goes round the "Structure" tab (the
// canvas), a custom tab framing four editors and an editor tab, drawing the whole workspace
// after each switch as a window would. Reported per round: the worst, 99.9th-percentile and
// median callback durations, how many callbacks missed the deadline, how many callbacks an
// audio chain of the project (input -> Gain -> output, fed a constant) came out silent, and the
// time of a switch with its drawing. The rounds without switches run the message loop for as
// long as the round with switches before them, in alternation with them.

#include "BenchMain.h"
#include "BenchProject.h"
#include "BenchSilentDevice.h"
#include "devices/DeviceManager.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/structure/StructurePanel.h"
#include "ui/windows/PluginWindows.h"
#include "ui/workspace/MultiEditor.h"
#include "ui/workspace/UIRoot.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace
{
using namespace deduvave;
using deduvave::bench::BenchProject;
using TabClock = std::chrono::steady_clock;

constexpr double tabRate = 48000.0;
constexpr int tabBlockSize = 64;
constexpr int tabBlocks = 500;
constexpr int switchesPerRound = 60;
constexpr float tabShared = 0.5f, tabSharedOut = 0.25f;   // one Gain at 0.5

/** The project in the workspace with three tabs: "Structure", a custom tab framing the editors
    of four blocks, and the editor tab of a fifth. */
struct TabRig
{
    TabRig()
        : project ([this] (BenchProject& p)
          {
              p.build (tabBlocks);
              p.addGainChain (0.5, tabRate, tabBlockSize);

              const char* framed[] { "MIDI Ch Filter", "MIDI Velocity Amplifier", "MIDI Ch Filter", "MIDI Transposer Up" };
              for (int i = 0; i < 4; ++i)
                  editors.add (p.addBlock (framed[i], { 300 + 120 * i, 2200 }));
              editors.add (p.addBlock ("MIDI Ch Filter", { 800, 2200 }));
          })
    {
        windows = std::make_unique<PluginWindows> (*project.doc, project.settings, &commands);
        project.doc->setPluginWindowHost (windows.get());
        root = std::make_unique<UIRoot> (*project.doc, devices, project.formats, known, commands, project.settings);
        root->setSize (1280, 800);
        root->getStructurePanel().updateComponents (-1);
        settle (50);

        custom = root->addCustomTab();
        for (int i = 0; i < 4; ++i)
            root->addEditor (editors[i], { 200 + 300 * (i % 2), 150 + 200 * (i / 2) });
        settle (20);
        if (auto* block = root->getStructurePanel().findBlock (editors[4]))
            block->showEditor (false, true);
        settle (50);
    }

    ~TabRig()
    {
        root.reset();
        windows->closeAnyOpenPluginWindows (false);
        project.doc->setPluginWindowHost (nullptr);
        windows.reset();
        settle (20);
    }

    static void settle (int ms)   { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    /** Whether the rig has its three tabs, the custom one framing four editors. */
    bool isComplete() const
    {
        return root->getTabs().getNumTabs() == 3 && custom != nullptr && custom->shells.size() == 4
            && root->getTabs().getMultiEditor (1) == custom && root->findEditorTab (editors[4]) == 2;
    }

    /** Shows the tab and draws the workspace as its window would; false when the tab's content
        is not what shows. */
    bool switchTo (int index)
    {
        auto& tabs = root->getTabs();
        tabs.setCurrentTabIndex (index);
        juce::Graphics g (picture);
        root->paintEntireComponent (g, false);

        auto* content = tabs.getCurrentContentComponent();
        switch (index)
        {
            case 0:  return content == &root->getStructurePanel().getViewport() && content->isVisible();
            case 1:  return tabs.getCurrentMultiEditor() == custom && custom->shells[0]->getStatus() == MultiEditor::Shell::loaded;
            default: return windows->findDockedEditor (editors[4]) != nullptr && windows->findDockedEditor (editors[4])->isVisible();
        }
    }

    juce::Array<NodeID> editors;
    BenchProject project;
    DeviceManager devices;
    juce::KnownPluginList known;
    juce::ApplicationCommandManager commands;
    std::unique_ptr<PluginWindows> windows;
    std::unique_ptr<UIRoot> root;
    MultiEditor* custom = nullptr;
    juce::Image picture { juce::Image::ARGB, 1280, 800, true };
};

double lastSwitchingSeconds = 2.0;

void tabSwitching (benchmark::State& state)
{
    const bool withSwitches = state.range (0) != 0;
    TabRig rig;
    if (! rig.isComplete())
    {
        state.SkipWithError ("the workspace did not get its three tabs");
        return;
    }

    auto& doc = *rig.project.doc;
    doc.getPlayer().setProcessor (&doc.getGraph());
    deduvave::bench::TimedChainCallback callback (doc.getPlayer(), tabShared, tabSharedOut);
    deduvave::bench::SilentDevice device (tabRate, tabBlockSize, callback);

    if (device.error.isNotEmpty())
    {
        state.SkipWithError (device.error.toRawUTF8());
        return;
    }

    TabRig::settle (300);   // prepared and rendering

    double seconds = 0.0, switchSeconds = 0.0;
    bool allShown = true;
    int shownWrong = 0;

    for (auto _ : state)
    {
        callback.recording = true;
        const auto start = TabClock::now();

        if (withSwitches)
        {
            // Structure -> custom -> editor -> structure ...: every pair of tabs both ways.
            static constexpr int order[] { 1, 2, 0, 2, 1, 0 };
            for (int i = 0; i < switchesPerRound; ++i)
            {
                const auto switchStart = TabClock::now();
                if (! rig.switchTo (order[i % 6]))
                    ++shownWrong;
                switchSeconds += std::chrono::duration<double> (TabClock::now() - switchStart).count();
                TabRig::settle (5);
            }
            lastSwitchingSeconds = std::chrono::duration<double> (TabClock::now() - start).count();
        }
        else
        {
            TabRig::settle ((int) (lastSwitchingSeconds * 1000.0));
        }

        callback.recording = false;
        seconds += std::chrono::duration<double> (TabClock::now() - start).count();
    }

    allShown = shownWrong == 0;
    device.stop();
    doc.getPlayer().setProcessor (nullptr);

    auto d = callback.recorded();
    if (! allShown)
    {
        state.SkipWithError ("a switch did not show the tab's content");
        return;
    }
    if (! deduvave::bench::reportCallbackDurations (state, d, seconds, tabRate, tabBlockSize))
        return;

    const auto deadline = 1.0e6 * tabBlockSize / tabRate;
    state.counters["late"] = (double) std::count_if (d.begin(), d.end(), [deadline] (double x) { return x > deadline; });
    state.counters["silent_chain"] = callback.silentCount.load();
    state.counters["switch_ms"] = withSwitches ? 1000.0 * switchSeconds / switchesPerRound : 0.0;   // with its drawing

    if (callback.silentCount.load() >= (int) d.size())
        state.SkipWithError ("the audio chain never sounded");
    TabRig::settle (20);
}
}

// Alternating rounds: switches, none, switches, none, switches, none.
BENCHMARK (tabSwitching)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Name ("TabSwitch/switches:1/round:1");
BENCHMARK (tabSwitching)->Arg (0)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Name ("TabSwitch/switches:0/round:1");
BENCHMARK (tabSwitching)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Name ("TabSwitch/switches:1/round:2");
BENCHMARK (tabSwitching)->Arg (0)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Name ("TabSwitch/switches:0/round:2");
BENCHMARK (tabSwitching)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Name ("TabSwitch/switches:1/round:3");
BENCHMARK (tabSwitching)->Arg (0)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime()->Name ("TabSwitch/switches:0/round:3");

DEDUVAVE_BENCHMARK_MAIN()
