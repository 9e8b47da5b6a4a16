#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/MainHostWindow.h"
#include "ui/windows/PluginWindows.h"

namespace deduvave
{

/** The application object: names the application, sets up the settings file, builds the
    main window, restores the audio device and opens the start-up project; quits in order.

    Command line: the first argument naming an existing file is the start-up project.
    "--quit-after-ms=N" makes the application quit by itself N ms after start-up (for
    automated runs); it prints one line saying what it ran (project, blocks, wires, device,
    audio callbacks, blocks left out, editor windows open). */
class PluginHostApp : public juce::JUCEApplication,
                      private juce::AsyncUpdater,
                      private juce::Timer
{
public:
    PluginHostApp() = default;

    const juce::String getApplicationName() override    { return MainHostWindow::getApplicationName(); }
    const juce::String getApplicationVersion() override { return "1.5.3"; }
    bool moreThanOneInstanceAllowed() override          { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void suspended() override {}

    /** The value of "--quit-after-ms=N" among the arguments, or -1. */
    static int findQuitAfterMs (const juce::StringArray& arguments);

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void reportRun();
    void installLooks();
    void releaseLooks();

    std::unique_ptr<juce::ApplicationProperties> settings;
    std::unique_ptr<MainHostWindow> mainWindow;
    std::unique_ptr<PluginWindows> pluginWindows;   // the nodes' editor windows
    juce::File startupProject;
};

} // namespace deduvave
