#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/ProcessClock.h"
#include "app/DeviceNodeBinder.h"
#include "devices/DeviceManager.h"
#include "ui/windows/PluginWindows.h"
#include "document/GraphHolderDocument.h"
#include "look/DocumentWindow.h"
#include "ui/structure/StructurePanel.h"

namespace deduvave
{

class IOPluginFormat;

/** The application's main window. For now it owns what a running project needs: the
    plug-in formats, the device manager and the project document, whose player runs the
    graph on the audio device; its title follows the project file.
    Message thread. */
class MainHostWindow : public DocumentWindow,
                       public juce::ChangeListener,
                       public juce::ApplicationCommandTarget
{
public:
    /** The settings must outlive the window. */
    explicit MainHostWindow (juce::ApplicationProperties& settings);
    ~MainHostWindow() override;

    /** Restores the audio device and MIDI ports from the settings and starts the player. */
    void setPermissions();

    /** Opens the start-up project chosen from the arguments (after the program name) and
        the settings. Returns the file opened, or none. */
    juce::File loadLastProject (const juce::StringArray& arguments);

    /** Opens a project as the Open command does: parse, then rebuild the graph. A failure
        leaves the current project and, when asked, shows the load's alert. */
    juce::Result openProject (const juce::File& file, bool showMessageOnFailure);

    /** Installs the editor windows as the document's window host and joins them to the
        canvas. The windows must outlive the window or be joined again. */
    void joinPluginWindows (PluginWindows& windows);

    /** Quits without saving the project: closes windows, detaches audio and MIDI, then
        releases the graph. Retries every 500 ms while plug-in windows are still open. */
    void saveAndClose();
    void tryToQuitApplication (bool quitAfter);

    void closeButtonPressed() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void resized() override;
    void moved() override;
    /** Nothing: the window uses the native title bar, whose buttons need no focus dimming. */
    void activeWindowStatusChanged() override {}

    GraphHolderDocument* getDocument() noexcept                { return document.get(); }
    /** The canvas shown in the window (null after quitting). */
    StructurePanel* getCanvas() noexcept                        { return canvas.get(); }
    DeviceManager& getDeviceManager() noexcept                 { return deviceManager; }
    juce::AudioPluginFormatManager& getFormatManager() noexcept { return formatManager; }

    /** Audio callbacks the device has made since the player started; any thread. */
    juce::int64 getAudioCallbackCount() const noexcept         { return callbackCounter.count.load(); }
    /** Milliseconds from the process's start to the first audio callback; -1 before it. */
    double getFirstAudioCallbackMs() const noexcept            { return callbackCounter.firstCallbackMs.load(); }

    static juce::String getApplicationName();

    /** The window's commands and the canvas's, with their keys. */
    juce::ApplicationCommandManager& getCommandManager() noexcept { return commandManager; }
    /** Saves the project (ctrl+S); an untitled one asks for a file. */
    static constexpr juce::CommandID saveCommand = 0x30001;

    juce::ApplicationCommandTarget* getNextCommandTarget() override  { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

private:
    /** Counts the device's callbacks, so a run can show that audio really flowed, and notes how
        long after the process started the first one came. */
    struct CallbackCounter : public juce::AudioIODeviceCallback
    {
        std::atomic<juce::int64> count { 0 };
        std::atomic<double> firstCallbackMs { -1.0 };
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            juce::ignoreUnused (outputs, numOutputs, numSamples);
            if (count.fetch_add (1, std::memory_order_relaxed) == 0)
                firstCallbackMs.store (ProcessClock::msSinceStart(), std::memory_order_relaxed);   // once: a file read
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}
    };

    void storeWindowBounds();
    void updateTitle();

    juce::ApplicationProperties& settings;
    juce::ApplicationCommandManager commandManager;   // before the document and canvas, which use it
    juce::AudioPluginFormatManager formatManager;
    juce::KnownPluginList knownPlugins;
    DeviceManager deviceManager;
    std::unique_ptr<GraphHolderDocument> document;
    std::unique_ptr<DeviceNodeBinder> deviceNodes;
    IOPluginFormat* deviceFormat = nullptr;
    std::unique_ptr<StructurePanel> canvas;   // after the document: it watches it
    CallbackCounter callbackCounter;
    bool playerAttached = false, quitting = false, quitDone = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainHostWindow)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainHostWindow)
};

} // namespace deduvave
