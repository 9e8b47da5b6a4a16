#include "app/PluginHostApp.h"
#include "app/AppSettings.h"
#include "app/DeviceRestore.h"
#include "app/DisplayCheck.h"
#include "app/StartupDefaults.h"
#include "catalogue/BlockFamilies.h"
#include "engine/threads/HandOverPoll.h"
#include "engine/gui_seams/SettlingTimer.h"
#include "engine/threads/ThreadChecks.h"
#include "look/ColourTheme.h"
#include "look/CustomLookAndFeel.h"
#include "look/IconFactory.h"

#include <atomic>
#include <csignal>
#include <cstdio>

namespace deduvave
{

namespace
{
    /** Waits until the start-up project's graph runs (rebuilt, nothing pending) or no device
        could run it, then signals the start-up event. */
    struct ProjectWaiter : public juce::Thread
    {
        ProjectWaiter (AudioProcessorGraph& g, DeviceManager& d, juce::WaitableEvent& e, std::function<void()> done)
            : juce::Thread ("start-up project"), graph (g), devices (d), event (e), onDone (std::move (done)) {}

        void run() override
        {
            while (! threadShouldExit())
            {
                if ((graph.isPreparedToRender() && graph.getPendingChangeCount() <= 0)
                     || devices.getCurrentAudioDevice() == nullptr)
                    break;

                wait (22);
                juce::Thread::yield();
            }

            onDone();
            event.signal();
        }

        AudioProcessorGraph& graph;
        DeviceManager& devices;
        juce::WaitableEvent& event;
        std::function<void()> onDone;
    };
}

namespace
{
    std::atomic<double> programStartedAt { 0.0 };
}

void PluginHostApp::noteProgramStart() noexcept
{
    programStartedAt = juce::Time::getMillisecondCounterHiRes();
}

void PluginHostApp::ignoreBrokenPipes() noexcept
{
    std::signal (SIGPIPE, SIG_IGN);
}

int PluginHostApp::findQuitAfterMs (const juce::StringArray& arguments)
{
    for (auto& argument : arguments)
        if (argument.startsWith ("--quit-after-ms="))
            return juce::jmax (0, argument.fromFirstOccurrenceOf ("=", false, false).getIntValue());

    return -1;
}

void PluginHostApp::initialise (const juce::String&)
{
    startedAt = programStartedAt > 0.0 ? programStartedAt.load() : juce::Time::getMillisecondCounterHiRes();

    // Held until the windows have their own connection (see HeldConnection).
    DisplayCheck::HeldConnection display;

    if (! display.isOpen())
    {
        std::fputs ((DisplayCheck::missingDisplayMessage() + "\n").toRawUTF8(), stderr);
        std::fflush (stderr);
        setApplicationReturnValue (1);
        quit();
        return;
    }

    settings = std::make_unique<juce::ApplicationProperties>();
    settings->setStorageParameters (AppSettings::makeOptions());
    installLooks();

    // The audio device opens and runs the graph as soon as the project document exists; what
    // need not come before the first audio callback comes after it (the settings file's first
    // save, the known plug-ins, their thumbnails, the splash).
    mainWindow = std::make_unique<MainHostWindow> (*settings, MainHostWindow::AudioStart::atOnce);
    display.close();

    // Before any project opens: a project reopens the editor windows it saved open.
    pluginWindows = std::make_unique<PluginWindows> (*mainWindow->getDocument(), *settings, &mainWindow->getCommandManager());
    mainWindow->joinPluginWindows (*pluginWindows);

    splash = new LoadingSplashScreen ("Loading " + getApplicationName(), startupEvent);
    launchStep (1);
}

//==============================================================================
void PluginHostApp::launchStep (int step)
{
    const juce::ScopedLock sl (steps.getLock());

    if (stopping)
        return;

    steps.add (new StepThread (step, [this, step] (StepThread& t) { runStep (step, t); }))->startThread();
}

void PluginHostApp::post (std::function<void()> work)
{
    juce::MessageManager::callAsync ([this, work = std::move (work)]
    {
        if (! stopping && mainWindow != nullptr && ! mainWindow->isQuitting())
            work();
    });
}

void PluginHostApp::progress (const juce::String& line)
{
    {
        const juce::ScopedLock sl (progressLock);
        progressLines.add (line);
        progressTimes.add (juce::String (juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - startedAt)));
    }

    if (ThreadChecks::isMessageThread())
    {
        if (auto* s = shownSplash())
            s->reportProgress (line);
        return;
    }

    // A step's thread never reaches the splash, which deletes itself on the message thread when
    // its time is up: the line goes over as a message, and the step waits for the paint that
    // shows it (as long as the splash would hold it).
    juce::MessageManager::callAsync ([this, line]
    {
        if (auto* s = shownSplash())
            s->addLine (line);
    });
    startupEvent.wait (LoadingSplashScreen::waitLimitMs);
}

LoadingSplashScreen* PluginHostApp::shownSplash() const
{
    // A SafePointer is read safely only where its component is deleted: on the message thread.
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    return splash.getComponent();
}

void PluginHostApp::runStep (int step, StepThread& thread)
{
    if (thread.threadShouldExit())
        return;

    switch (step)
    {
        case 1:
            progress ("Initialising " + getApplicationName() + " v" + getApplicationVersion());
            progress ("Configuring audio/MIDI engine...");
            post ([this]
            {
                mainWindow->setPermissions();   // done already when the window started the audio
                std::fputs ((describeAudioDevice (mainWindow->getDeviceManager()) + "\n").toRawUTF8(), stderr);
                // The first start's defaults, written before the window shows.
                settings->saveIfNeeded();
            });
            launchStep (2);
            break;

        case 2:
            progress ("Creating objects...");
            post ([this] { mainWindow->attachWorkspace(); launchStep (3); });
            break;

        case 3:
            progress ("Loading plugins...");
            post ([this] { mainWindow->loadPlugins(); launchStep (4); });
            break;

        case 4:
            progress ("Setting global properties...");
            post ([this] { mainWindow->loadProperties(); });
            launchStep (5);
            break;

        case 5:
            progress ("Loading plugin thumbs...");
            post ([this] { mainWindow->getKnownPluginList().sendSynchronousChangeMessage(); });
            launchStep (6);
            break;

        case 6:
            progress ("Loading last project...");
            post ([this]
            {
                // Before the project opens: a look changed later reaches every block and wire
                // of a huge project and draws the whole canvas again.
                mainWindow->setLookAndFeel (&CustomLookAndFeel::getSharedInstance());
                mainWindow->setVisible (true);
                mainWindow->createStatusIcon();
                if (auto* canvas = mainWindow->getCanvas())
                    canvas->setMainWindow (mainWindow.get());
            });
            launchStep (7);
            break;

        case 7:
            triggerAsyncUpdate();
            // Timed: a project that never gets going must not hold the start-up for ever.
            startupEvent.wait (5000);
            post ([this] { finishStartup(); });
            break;

        default:
            break;
    }
}

void PluginHostApp::handleAsyncUpdate()
{
    if (mainWindow == nullptr || stopping)
        return;

    const auto arguments = getCommandLineParameterArray();
    startupProject = mainWindow->loadLastProject (arguments);

    if (startupProject == juce::File())
    {
        startupEvent.signal();
    }
    else
    {
        projectWaiter = std::make_unique<ProjectWaiter> (mainWindow->getDocument()->getGraph(), mainWindow->getDeviceManager(),
                                                         startupEvent, [this] { projectRunningAt = juce::Time::getMillisecondCounterHiRes(); });
        projectWaiter->startThread();
    }

    const auto quitAfter = findQuitAfterMs (arguments);

    if (quitAfter >= 0)
        startTimer (juce::jmax (1, quitAfter));
}

void PluginHostApp::finishStartup()
{
    if (auto* s = shownSplash())
        s->deleteAfterDelay (juce::RelativeTime::seconds (10.0), false);

    mainWindow->rebuildBlocksMenu();

    // The right side panel (the block picker) shows unless the user closed it last time.
    if (auto* workspace = mainWindow->getWorkspace())
        workspace->restoreSidePanel();

    mainWindow->setAudio();
    progress ("Done");
}

void PluginHostApp::timerCallback()
{
    stopTimer();

    // An automated run ends as told: no question, nothing saved.
    if (mainWindow != nullptr)
    {
        reportRun();
        mainWindow->saveAndClose();
    }
    else
    {
        quit();
    }
}

void PluginHostApp::reportRun()
{
    if (mainWindow == nullptr || mainWindow->getDocument() == nullptr)
        return;

    auto& graph = mainWindow->getDocument()->getGraph();
    auto* device = mainWindow->getDeviceManager().getCurrentAudioDevice();
    const auto firstCallback = mainWindow->getFirstCallbackTime();
    const auto since = [this] (double t) { return t > 0.0 ? juce::String (juce::roundToInt (t - startedAt)) + " ms" : juce::String ("never"); };

    juce::StringArray lines, times;
    {
        const juce::ScopedLock sl (progressLock);
        lines = progressLines;
        times = progressTimes;
    }

    const auto line = "Deduvave Veduroz: project \"" + (startupProject == juce::File() ? juce::String ("none")
                                                                                      : startupProject.getFullPathName())
                    + "\", " + juce::String (graph.getNodes().size()) + " blocks, "
                    + juce::String ((int) graph.getConnections().size()) + " wires; audio device \""
                    + (device != nullptr ? device->getName() : juce::String ("none")) + "\", "
                    + juce::String (mainWindow->getAudioCallbackCount()) + " audio callbacks; "
                    + juce::String (mainWindow->getDocument()->getLastLoadProblems().size()) + " left out; "
                    + juce::String (pluginWindows != nullptr ? pluginWindows->getNumWindows() : 0) + " editor windows open; "
                    + "first audio callback after " + since (firstCallback) + ", project running after " + since (projectRunningAt.load())
                    + "\nIdle: " + describeDesktopWindows() + "; " + juce::String (SettlingTimer::countTicking()) + " display polls ticking, "
                    + juce::String (SettlingTimer::countUnsettled()) + " of them faster than at rest; hand-over poll "
                    + (HandOverPoll::isOnFrames() ? "on the window's frames" : HandOverPoll::isTimerRunning() ? "on its own timer" : "stopped")
                    + "\nStart-up lines: " + lines.joinIntoString (" | ") + "\n"
                    + "Start-up lines written at (ms): " + times.joinIntoString (", ") + "\n";
    std::fputs (line.toRawUTF8(), stdout);
    std::fflush (stdout);
}

juce::String PluginHostApp::describeDesktopWindows()
{
    // Every window JUCE keeps on the desktop repaints through a timer of its own, shown or not.
    juce::StringArray hidden;
    const auto count = juce::ComponentPeer::getNumPeers();

    for (int i = 0; i < count; ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i); peer != nullptr && ! peer->getComponent().isShowing())
            hidden.add ("\"" + peer->getComponent().getName() + "\"");

    return juce::String (count) + (count == 1 ? " window" : " windows") + " on the desktop, "
         + (hidden.isEmpty() ? juce::String ("none hidden") : juce::String (hidden.size()) + " hidden (" + hidden.joinIntoString (", ") + ")");
}

void PluginHostApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        mainWindow->requestQuit();
    else
        quit();
}

void PluginHostApp::shutdown()
{
    if (settings == nullptr)
        return;   // it never started: no display

    // The workers end first: none posts or waits any more.
    {
        const juce::ScopedLock sl (steps.getLock());
        stopping = true;   // from here on no step starts another
    }
    stopTimer();
    cancelPendingUpdate();
    for (auto* step : steps)
    {
        step->signalThreadShouldExit();
        startupEvent.signal();
        step->stopThread (2000);
    }
    if (projectWaiter != nullptr)
        projectWaiter->stopThread (2000);
    // What a worker did where it must not is written before the program goes.
    ThreadChecks::flushLog();

    if (mainWindow != nullptr)
        mainWindow->tryToQuitApplication (false);

    if (mainWindow != nullptr && pluginWindows != nullptr)
        mainWindow->getDocument()->setPluginWindowHost (nullptr);

    if (auto* s = shownSplash())
        delete s;

    pluginWindows.reset();
    mainWindow.reset();
    releaseLooks();
    settings.reset();   // writes pending settings now, whatever the save delay
}

void PluginHostApp::installLooks()
{
    // The shared looks exist before any window; the theme comes from the settings. The first
    // start stores the default custom theme and syntax colours (saved in step 1).
    if (auto* user = settings->getUserSettings())
        StartupDefaults::storeAbsentDefaults (*user);
    const auto themeId = ColourTheme::readThemeId (*settings);

    CustomLookAndFeel::create();
    CustomLookAndFeel::getSharedInstance().setTheme (themeId, *settings);
    BlockFamilies::installSharedLooks (themeId, *settings);
    juce::LookAndFeel::setDefaultLookAndFeel (&CustomLookAndFeel::getSharedInstance());
}

void PluginHostApp::releaseLooks()
{
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    BlockFamilies::releaseSharedLooks();
    IconFactory::release();
    CustomLookAndFeel::releaseSharedInstance();
}

} // namespace deduvave
