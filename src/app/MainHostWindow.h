#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "app/DeviceNodeBinder.h"
#include "app/DeviceNoticeBar.h"
#include "app/ExAudioPluginFormatManager.h"
#include "app/HandOverFrameDriver.h"
#include "app/PluginListWindow.h"
#include "app/UnsavedChangesQuestion.h"
#include "devices/DeviceManager.h"
#include "ui/structure/BlocksMenu.h"
#include "ui/windows/PluginWindows.h"
#include "document/GraphHolderDocument.h"
#include "look/DocumentWindow.h"
#include "ui/structure/StructurePanel.h"
#include "ui/workspace/UIRoot.h"

#include <map>

namespace deduvave
{

class IOPluginFormat;

/** The application's main window: the menu bar in the window, the window's own commands
    and keys, the plug-in formats, the device manager and the project document, whose
    player runs the graph on the audio device; the canvas is its content. Its title follows
    the project file and shows unsaved changes; quitting, New and opening another project
    ask first whether to save them.

    Message thread, except createPlugin (any thread). */
class MainHostWindow : public DocumentWindow,
                       public juce::MenuBarModel,
                       public juce::ApplicationCommandTarget,
                       public juce::ChangeListener,
                       public juce::FileDragAndDropTarget
{
public:
    /** The window's own commands, in the order getAllCommands lists them. */
    enum CommandIDs
    {
        newCommand = 0x30003, openCommand = 0x30000, saveCommand = 0x30001, saveAsCommand = 0x30002,
        pluginManagerCommand = 0x30100, devicesCommand = 0x30200, doublePrecisionCommand = 0x30500,
        aboutCommand = 0x30300,
        cyanThemeCommand = 0x35000, violetThemeCommand = 0x35001, greyThemeCommand = 0x35002, customThemeCommand = 0x35999,
        alwaysOnTopCommand = 0x36000, pluginWindowsOnTopCommand = 0x37000, updateCheckCommand = 0x38000,
        splashOptionCommand = 0x32200,
        quitCommand = juce::StandardApplicationCommandIDs::quit
    };

    /** Plain menu items (every other id in the menus is a command). */
    static constexpr int recentItemBase = 100, sampleItemBase = 300, blockItemBase = StructurePanel::blockMenuBase;
    static constexpr int menuBarHeight = 24;

    /** When the audio device opens: later, by the start-up (setPermissions, attachWorkspace),
        or at once, as soon as the project document exists, so the device runs the graph
        while the rest of the window is made (the application's start). */
    enum class AudioStart { later, atOnce };

    /** The settings must outlive the window. */
    explicit MainHostWindow (juce::ApplicationProperties& settings, AudioStart audioStart = AudioStart::later);
    ~MainHostWindow() override;

    static juce::String getApplicationName();
    static juce::String getApplicationVersion()     { return "1.5.3"; }

    //==============================================================================
    // Start-up
    /** Restores the audio device and MIDI ports from the settings; once in the window's life. */
    void setPermissions();
    /** Puts the window's icon in the desktop's status area, where a tray host runs. */
    void createStatusIcon();
    /** Starts the player on the device (unless it runs already) and binds the device nodes. */
    void attachWorkspace();
    /** Adds the player (and the callback count) to the device's callbacks, once. */
    void startAudio();
    /** Restores the known-plug-in list from "pluginList" and reconciles it with the catalogue
        and the enabled MIDI ports (ExAudioPluginFormatManager::loadPlugins, whose new blocks
        get thumbnails); the Blocks menu then offers them all. */
    void loadPlugins();
    /** Window, engine and canvas settings. */
    void loadProperties();
    /** Opens the start-up project chosen from the arguments (after the program name) and
        the settings. Returns the file opened, or none. */
    juce::File loadLastProject (const juce::StringArray& arguments);
    /** Warns when no audio device is open; the warning's button opens the devices dialog. */
    void setAudio();

    static constexpr const char* noDeviceTitle = "Audio device has not been set up!";
    static constexpr const char* noDeviceMessage =
        "Veduroz does its processing (even MIDI only) on audio thread, so selecting an audio device (even if you are not "
        "using any audio features) is mandatory in order to get things working as expected.";

    //==============================================================================
    // Projects
    /** Opens a project: parse, then (only on success) rebuild the graph. A failure leaves
        the current project, and, when asked, shows the load's alert. No question here. */
    juce::Result openProject (const juce::File& file, bool showMessageOnFailure);

    /** New, Open, a recent or sample project, a dropped project: each asks first about
        unsaved changes (see UnsavedChangesQuestion). */
    void newProject();
    void openProjectFromChooser();
    void openProjectAsked (const juce::File& file, bool asSample);

    /** The question about unsaved changes (for the tests: its open window). */
    UnsavedChangesQuestion& getSaveQuestion() noexcept          { return saveQuestion; }

    /** Installs the editor windows as the document's window host and joins them to the
        canvas. The windows must outlive the window or be joined again. */
    void joinPluginWindows (PluginWindows& windows);

    //==============================================================================
    // Quit
    /** The user's quit (close button, ctrl+Q, the status icon's Quit, the system): asks
        about unsaved changes, then saveAndClose. */
    void requestQuit();
    /** Records the tabs and quits without a question: windows close, audio and MIDI detach,
        the graph is released. Retries every 500 ms while plug-in windows or modal dialogs
        are still open. */
    void saveAndClose();
    void tryToQuitApplication (bool quitAfter);
    bool isQuitting() const noexcept                          { return quitting; }
    bool hasQuitDone() const noexcept                         { return quitDone; }

    /** What ends the application once the teardown ran; tests replace it. Default: the
        framework's quit. */
    std::function<void()> quitApplication;

    //==============================================================================
    // Windows and dialogs
    /** Opens the modal "MIDI/Audio Devices" dialog (returns at once). Each choice in it is
        stored as it is made; closing it removes wires the pins no longer allow. */
    void showAudioSettings();
    static constexpr const char* devicesDialogTitle = "MIDI/Audio Devices";

    /** "Available Plugins" while it is open, else null. */
    PluginListWindow* getPluginListWindow() noexcept          { return pluginListWindow.get(); }

    /** The commands another part of the application provides (the plug-in manager, the
        update check): while unset they show disabled. */
    std::function<void()> showPluginManager, checkForUpdate;

    /** Adds a block of the catalogue's type name at a canvas point, inside the macro the
        canvas shows; a name that is no type does nothing. Any thread: the work runs on the
        message thread (a script may call it from the audio thread). */
    void createPlugin (const juce::String& typeName, juce::Point<int> position);

    //==============================================================================
    // Window
    void closeButtonPressed() override;
    /** Hides the window when a status icon can bring it back, else minimises it. */
    void minimiseButtonPressed() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void resized() override;
    void moved() override;
    void visibilityChanged() override;
    /** Nothing: the window uses the native title bar, whose buttons need no focus dimming. */
    void activeWindowStatusChanged() override {}
    bool keyPressed (const juce::KeyPress& key) override;

    bool isInterestedInFileDrag (const juce::StringArray&) override   { return true; }
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    /** The window's content below the menu bar: tabs, command bar, side panels (null after quitting). */
    UIRoot* getWorkspace() noexcept                             { return workspace.get(); }

    //==============================================================================
    // Menus
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;
    void menuBarActivated (bool) override {}

    /** Builds the cached Blocks menu afresh (see BlocksMenu; the empty canvas offers the same
        menu); sorts the block-type list. */
    void addPluginsToMenu();
    /** Builds the cached Blocks menu afresh, then refreshes the menu bar. */
    void rebuildBlocksMenu();

    /** Where "Sample projects" comes from: "Resources/Examples" beside the executable's folder. */
    void setSampleProjectsFolder (const juce::File& folder)   { sampleProjectsFolder = folder; }
    const juce::File& getSampleProjectsFolder() const noexcept { return sampleProjectsFolder; }

    juce::MenuBarComponent& getMenuBar() noexcept             { return menuBar; }
    const juce::Array<juce::PluginDescription>& getBlockTypes() const noexcept { return blockTypes; }

    //==============================================================================
    // Commands
    juce::ApplicationCommandTarget* getNextCommandTarget() override  { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    /** The window's commands and the canvas's, with their keys. */
    juce::ApplicationCommandManager& getCommandManager() noexcept { return commandManager; }

    //==============================================================================
    GraphHolderDocument* getDocument() noexcept                { return document.get(); }
    /** The canvas of the workspace's structure tab (null after quitting). */
    StructurePanel* getCanvas() noexcept                        { return workspace != nullptr ? &workspace->getStructurePanel() : nullptr; }
    DeviceManager& getDeviceManager() noexcept                 { return deviceManager; }
    ExAudioPluginFormatManager& getFormatManager() noexcept     { return formatManager; }
    juce::KnownPluginList& getKnownPluginList() noexcept       { return knownPlugins; }
    juce::ApplicationProperties& getSettings() noexcept        { return settings; }

    /** Audio callbacks the device has made since the player started; any thread. */
    juce::int64 getAudioCallbackCount() const noexcept         { return deviceManager.getNumAudioCallbacks(); }
    /** When the first of them came (Time::getMillisecondCounterHiRes), 0 before. */
    double getFirstCallbackTime() const noexcept               { return deviceManager.getFirstAudioCallbackTime(); }

    /** Whether a status icon can show the window again (a tray host runs). */
    bool hasStatusIcon() const noexcept                        { return taskbar != nullptr; }

    class TaskbarComponent;

private:
    /** The menu bar above the canvas. */
    struct Content : public juce::Component
    {
        Content (juce::MenuBarComponent& bar, DeviceManager& devices)
            : menuBar (bar), deviceNotice (devices)  { addAndMakeVisible (menuBar); addChildComponent (deviceNotice); }
        void setWorkspace (juce::Component* c);
        void resized() override;
        juce::MenuBarComponent& menuBar;
        DeviceNoticeBar deviceNotice;   // under the menu bar, while another audio device runs than the one chosen
        juce::Component* workspace = nullptr;
    };

    /** The block types the Blocks menu offers: the catalogue's and the device nodes'. */
    void collectBlockTypes();
    void storeWindowBounds();
    void updateTitle();
    void startNewProjectNow();
    void placeBlockFromMenu (const juce::PluginDescription& description);
    /** What the canvas shows beside the open side panels, in the canvas's coordinates. */
    juce::Rectangle<int> visibleCanvasArea();
    void refreshDeviceBlockTypes();
    bool toggleSetting (const char* key, bool defaultValue);
    void showThemeChange (int themeId);

    juce::ApplicationProperties& settings;
    juce::ApplicationCommandManager commandManager;   // before the document and canvas, which use it
    ExAudioPluginFormatManager formatManager;
    BlocksMenu blocksMenu;                             // the cached Blocks menu, with the lists it was built from
    juce::KnownPluginList knownPlugins;
    DeviceManager deviceManager;
    std::unique_ptr<GraphHolderDocument> document;
    std::unique_ptr<DeviceNodeBinder> deviceNodes;
    IOPluginFormat* deviceFormat = nullptr;
    juce::Array<juce::PluginDescription> blockTypes;
    std::unique_ptr<UIRoot> workspace;   // after the document: it watches it
    juce::MenuBarComponent menuBar;
    Content content { menuBar, deviceManager };
    UnsavedChangesQuestion saveQuestion;
    std::map<int, juce::File> sampleProjects;
    juce::File sampleProjectsFolder;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<TaskbarComponent> taskbar;
    std::unique_ptr<PluginListWindow> pluginListWindow;   // "Available Plugins", while open
    bool devicesRestored = false, playerAttached = false, quitting = false, quitDone = false, tabsStored = false;
    bool pluginListLoaded = false;   // the known list has been read from the settings (loadPlugins)

    // What the audio thread leaves for the message thread is looked at on this window's
    // frames, which JUCE ticks anyway: no timer of its own while the window is on the desktop.
    HandOverFrameDriver handOverFrames { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainHostWindow)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainHostWindow)
};

} // namespace deduvave
