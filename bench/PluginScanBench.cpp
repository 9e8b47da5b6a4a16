// How long the message thread takes to answer while the plug-in manager scans /usr/lib/vst3,
// from the user's "Scan" in the folder chooser (the manager already on the screen) through the
// progress window's opening to the end: a probe posts a message every 5 ms and measures how
// late each one is handled; the scan itself runs on the manager's worker with one child
// process per file. Needs a display
// (run under xvfb-run); the scan's children are this program (see main).
#include "app/BlocksManager.h"
#include "app/ExAudioPluginFormatManager.h"
#include "app/OutOfProcessScanner.h"
#include "app/PluginListWindow.h"
#include "app/PluginScanChild.h"
#include "app/PluginScanner.h"
#include "support/Display.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <juce_gui_basics/juce_gui_basics.h>

using namespace deduvave;

namespace
{
/** Posts a message every 5 ms and records how long after posting each is handled. */
struct AnswerProbe : private juce::Timer
{
    AnswerProbe()  { startTimer (5); }
    ~AnswerProbe() override { stopTimer(); }

    void timerCallback() override
    {
        const auto posted = juce::Time::getMillisecondCounterHiRes();
        juce::MessageManager::callAsync ([alive = std::weak_ptr<bool> (token), this, posted]
        {
            if (alive.lock() == nullptr)
                return;
            const auto late = juce::Time::getMillisecondCounterHiRes() - posted;
            if (late > worst)
            {
                worst = late;
                worstAt = posted - started;
            }
            ++answers;
        });
    }

    double worst = 0.0, worstAt = 0.0;
    const double started = juce::Time::getMillisecondCounterHiRes();
    int answers = 0;
    std::shared_ptr<bool> token = std::make_shared<bool> (true);
};

void BM_MessageThreadAnswersDuringVst3Scan (benchmark::State& state)
{
    if (! deduvave::test::hasDisplay())
    {
        state.SkipWithError ("needs a display: run under xvfb-run");
        return;
    }

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("deduvave-scan-bench-" + juce::Uuid().toString());
    folder.createDirectory();
    juce::ApplicationProperties settings;
    juce::PropertiesFile::Options options;
    options.applicationName = "Deduvave Veduroz";
    options.filenameSuffix = "settings";
    options.folderName = folder.getFullPathName();
    settings.setStorageParameters (options);

    ExAudioPluginFormatManager formats;
    formats.registerFormats (&settings);
    juce::AudioPluginFormat* vst3 = nullptr;
    for (auto* f : formats.getFormats())
        if (f->getName() == "VST3")
            vst3 = f;

    const int bundles = juce::File ("/usr/lib/vst3").getNumberOfChildFiles (juce::File::findDirectories, "*.vst3");
    double worstOverall = 0.0;
    int scans = 0;

    // What a running application has long done before it opens the manager: load the bold
    // face the table's rows use (the empty table has drawn no row yet).
    juce::Font (14.0f, juce::Font::bold).getStringWidthFloat ("ZamComp VST3 Damien Zammit");

    for (auto _ : state)
    {
        juce::KnownPluginList list;
        PluginListWindow window (formats, list, settings);
        auto& manager = window.getManager();

        manager.scanFor (*vst3);
        auto* scanner = manager.getScanner();
        scanner->getFolderList()->setPath (juce::FileSearchPath ("/usr/lib/vst3"));

        // The manager and its folder chooser are on the screen, as when the user reads them.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

        // From "Scan" on: the progress window opens and the worker tests the files.
        AnswerProbe probe;
        scanner->getPathChooser()->exitModalState (1);   // "Scan"

        while (manager.getScanner() != nullptr)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        if (list.getNumTypes() < bundles)
            state.SkipWithError ("the scan did not find every installed plug-in");

        worstOverall = juce::jmax (worstOverall, probe.worst);
        std::fprintf (stderr, "scan %d: worst answer %.1f ms, %.0f ms after the scan started, of %d answers over %.0f ms\n",
                      scans + 1, probe.worst, probe.worstAt, probe.answers, juce::Time::getMillisecondCounterHiRes() - probe.started);
        ++scans;
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    state.counters["worst_answer_ms"] = worstOverall;
    state.counters["plugins"] = bundles;
    state.counters["scans"] = scans;
    std::fprintf (stderr, "worst answer %.1f ms over %d scans of %d plug-ins\n", worstOverall, scans, bundles);
    if (worstOverall >= 50.0)
        state.SkipWithError ("the message thread took 50 ms or more to answer during a scan");

    folder.deleteRecursively();
}

BENCHMARK (BM_MessageThreadAnswersDuringVst3Scan)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
}

int main (int argc, char** argv)
{
    // The scan's child processes are this program.
    if (const auto exitCode = PluginScanChild::runIfAsked (argc, argv))
        return *exitCode;

    juce::ScopedJuceInitialiser_GUI juceInit;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
