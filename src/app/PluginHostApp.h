#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/windows/LoadingSplashScreen.h"
#include "app/MainHostWindow.h"
#include "ui/windows/PluginWindows.h"

namespace deduvave
{

/** The application object: names the application, sets up the settings file and its first
    defaults, builds the main window and the splash, and starts in seven steps, each on a
    worker thread that writes its progress line on the splash and hands its work to the
    message thread: devices, workspace, plug-ins, settings, plug-in list, window shown,
    start-up project. Quits in order.

    Command line: the first argument naming an existing file is the start-up project.
    "--quit-after-ms=N" makes the application quit by itself N ms after start-up (for
    automated runs; it asks nothing and saves nothing); it prints one line saying what it ran
    (project, blocks, wires, device, audio callbacks, blocks left out, editor windows open,
    start-up times) and the splash's progress lines. */
class PluginHostApp : public juce::JUCEApplication,
                      private juce::AsyncUpdater,
                      private juce::Timer
{
public:
    PluginHostApp() = default;

    const juce::String getApplicationName() override    { return MainHostWindow::getApplicationName(); }
    const juce::String getApplicationVersion() override { return MainHostWindow::getApplicationVersion(); }
    bool moreThanOneInstanceAllowed() override          { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    /** The user's quit: asks about unsaved changes first (see MainHostWindow::requestQuit). */
    void systemRequestedQuit() override;
    void suspended() override {}

    /** The value of "--quit-after-ms=N" among the arguments, or -1. */
    static int findQuitAfterMs (const juce::StringArray& arguments);

    /** Called first thing in main: the run's start-up times count from here (without it,
        from initialise). */
    static void noteProgramStart() noexcept;

    /** The windows on the desktop and those of them not showing, e.g. "1 window on the desktop,
        none hidden" (the automated run's summary prints it). Message thread. */
    static juce::String describeDesktopWindows();

    /** Called first thing in main, the tests' too: a write to a pipe or socket whose reader is
        gone (the X server's, the message loop's own at shutdown, a child process's, the JACK
        server's, a web server's) fails with an error the writer handles, instead of a SIGPIPE
        that ends the whole program on stage. */
    static void ignoreBrokenPipes() noexcept;

private:
    /** One start-up step's worker: runs its function once, then ends. */
    struct StepThread : public juce::Thread
    {
        StepThread (int step, std::function<void (StepThread&)> f)
            : juce::Thread ("start-up step " + juce::String (step)), work (std::move (f)) {}
        void run() override { work (*this); }
        std::function<void (StepThread&)> work;
    };

    void launchStep (int step);
    void runStep (int step, StepThread& thread);
    void progress (const juce::String& line);
    /** The splash while it shows, else null; the thread checks hold every reader to the message thread. */
    LoadingSplashScreen* shownSplash() const;
    /** Runs on the message thread unless the application is shutting down by then. */
    void post (std::function<void()> work);
    void finishStartup();

    void handleAsyncUpdate() override;
    void timerCallback() override;
    void reportRun();
    void installLooks();
    void releaseLooks();

    std::unique_ptr<juce::ApplicationProperties> settings;
    std::unique_ptr<MainHostWindow> mainWindow;
    std::unique_ptr<PluginWindows> pluginWindows;   // the nodes' editor windows
    juce::Component::SafePointer<LoadingSplashScreen> splash;   // message thread only: through shownSplash()
    juce::WaitableEvent startupEvent;               // automatic reset
    juce::OwnedArray<StepThread, juce::CriticalSection> steps;
    std::unique_ptr<juce::Thread> projectWaiter;
    std::atomic<bool> stopping { false };
    juce::CriticalSection progressLock;
    juce::StringArray progressLines, progressTimes; // what the splash showed and when, for the run's report
    juce::File startupProject;
    double startedAt = 0.0;
    std::atomic<double> projectRunningAt { 0.0 };   // written by the project waiter
};

} // namespace deduvave
