#include "app/MainHostWindow.h"
#include "app/AppAlert.h"
#include "ui/structure/BlocksMenu.h"
#include "app/ScriptHostControls.h"
#include "app/DeviceRestore.h"
#include "app/DisplayCheck.h"
#include "app/MainHostWindowTaskbar.h"
#include "app/MainWindowTitle.h"
#include "app/ScanVerdicts.h"
#include "app/StartupProject.h"
#include "app/UpdateCheck.h"
#include "engine/block/MemoryRoom.h"
#include "ui/workspace/WindowPlacement.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "catalogue/BlockCatalogue.h"
#include "catalogue/IOPluginFormat.h"
#include "catalogue/InternalPluginFormat.h"
#include "app/DevicesDialogContent.h"
#include "look/CoveredAreaRepaint.h"
#include "document/LoadProblems.h"

#include <utility>
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

juce::String MainHostWindow::getApplicationName()
{
    return "Deduvave Veduroz";
}

void MainHostWindow::Content::setWorkspace (juce::Component* c)
{
    if (workspace != nullptr)
        removeChildComponent (workspace);
    workspace = c;
    if (workspace != nullptr)
        addAndMakeVisible (workspace);
    resized();
}

void MainHostWindow::Content::resized()
{
    auto area = getLocalBounds();
    menuBar.setBounds (area.removeFromTop (menuBarHeight));
    if (deviceNotice.isVisible())
        deviceNotice.setBounds (area.removeFromTop (DeviceNoticeBar::height));
    if (workspace != nullptr)
        workspace->setBounds (area);
}

MainHostWindow::MainHostWindow (juce::ApplicationProperties& appSettings, AudioStart audioStart)
    : DocumentWindow (getApplicationName(),
                      juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons, false),
      settings (appSettings),
      sampleProjectsFolder (juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                .getParentDirectory().getSiblingFile ("Resources").getChildFile ("Examples"))
{
    ScriptHostControls::keepLinked (*this);   // the scripts' host controls are found by name in the program
    quitApplication = [] { juce::JUCEApplicationBase::quit(); };
    showPluginManager = [this]
    {
        if (pluginListWindow == nullptr)
        {
            pluginListWindow = std::make_unique<PluginListWindow> (formatManager, knownPlugins, settings);
            pluginListWindow->onClose = [this]
            {
                // The window holds this function: it goes last, once nothing here is read.
                const auto closing = std::move (pluginListWindow);
                menuItemsChanged();
            };
        }
        pluginListWindow->toFront (true);
    };
    // The check goes with the window: a request still under way is cancelled then.
    checkForUpdate = [this, check = std::make_shared<UpdateCheck>()]
    {
        check->start (JUCE_APPLICATION_VERSION_STRING, settings.getUserSettings(), this);
    };

    formatManager.registerFormats (&settings);
    deviceFormat = formatManager.getDeviceFormat();

    document = std::make_unique<GraphHolderDocument> (formatManager, &commandManager, settings);
    document->setKnownPluginList (&knownPlugins, [this] (const juce::String& file)
    {
        return ScanVerdicts::reasonFor (settings.getUserSettings(), file);
    });
    document->getPlayer().setProcessor (&document->getGraph());
    document->addChangeListener (this);

    // Told over this window, whether or not the editor windows have joined the document yet.
    document->showAlert = [this] (const juce::String& title, const juce::String& message)
    {
        AppAlert::showMessage (title, message, juce::MessageBoxIconType::WarningIcon, this);
    };

    // Asked over this window, never over an editor that happens to be in front.
    document->askToTrustScripts = [this] (const juce::String& fileName, std::function<void (bool)> answer)
    {
        AppAlert::show (GraphHolderDocument::trustQuestionTitle, GraphHolderDocument::trustQuestionText (fileName),
                        juce::MessageBoxIconType::QuestionIcon,
                        { { GraphHolderDocument::trustButtonText, 1, juce::KeyPress() },
                          { GraphHolderDocument::keepStoppedButtonText, 0, juce::KeyPress (juce::KeyPress::escapeKey) } },
                        this, [answer] (int result) { answer (result != 0); });
    };

    if (audioStart == AudioStart::atOnce)
    {
        // The device runs the (still empty) graph while the canvas and its panels are made.
        setPermissions();
        startAudio();
    }

    workspace = std::make_unique<UIRoot> (*document, deviceManager, formatManager, knownPlugins, commandManager, settings);
    workspace->getTitleBar().showPluginManager = [this] { if (showPluginManager != nullptr) showPluginManager(); };
    auto* canvas = &workspace->getStructurePanel();
    canvas->setAllowMultipleWires (settings.getUserSettings()->getBoolValue ("allowMultipleWires", false));
    canvas->setShowConnectors (settings.getUserSettings()->getBoolValue ("showConnectors", true));
    workspace->setSize (800, 600 - menuBarHeight);
    menuBar.setModel (this);
    content.setSize (800, 600);
    content.setWorkspace (workspace.get());
    setContentNonOwned (&content, false);
    canvas->setMainWindow (this);
    canvas->setBlocksMenu (&blocksMenu);   // the empty canvas offers the menu bar's Blocks menu
    canvas->updateComponents (-1);
    workspace->setCommandBarVisible (settings.getUserSettings()->getBoolValue ("isLeftCommandBarVisible", true));
    deviceManager.addChangeListener (canvas);   // a new device setup prepares every block again
    deviceManager.addChangeListener (this);

    // A device or port chosen anywhere (the devices dialog, the "Settings" panel) is kept at
    // once: the next start opens it, whether or not the program ends cleanly.
    deviceManager.onSetupChosen = [this] (const juce::XmlElement& record)
    {
        if (auto* user = settings.getUserSettings())
        {
            user->setValue ("audioDeviceState", &record);
            user->save();
        }
    };
    knownPlugins.addChangeListener (this);
    knownPlugins.addChangeListener (workspace->getBlocksPicker().blockListModel.get());

    // The current tab's content is the first target; what it does not know passes on to the
    // workspace and then to this window.
    commandManager.registerAllCommandsForTarget (this);
    addKeyListener (commandManager.getKeyMappings());

    setResizable (true, false);
    setResizeLimits (800, 600, 10000, 10000);
    centreWithSize (800, 600);
    setVisible (false);

    // Native title bar first: the window then goes on the desktop once, not twice.
    setUsingNativeTitleBar (true);
    addToDesktop (getDesktopWindowStyleFlags());
    collectBlockTypes();
    updateTitle();
}

MainHostWindow::~MainHostWindow()
{
    menuBar.setModel (nullptr);
    deviceManager.onSetupChosen = nullptr;
    taskbar.reset();
    tryToQuitApplication (false);
    removeKeyListener (commandManager.getKeyMappings());
    commandManager.setFirstCommandTarget (nullptr);
    clearContentComponent();
    content.setWorkspace (nullptr);
    knownPlugins.removeChangeListener (this);
    deviceManager.removeChangeListener (this);
    if (auto* canvas = getCanvas())
        deviceManager.removeChangeListener (canvas);
    if (workspace != nullptr)
        knownPlugins.removeChangeListener (workspace->getBlocksPicker().blockListModel.get());
    workspace.reset();
}

//==============================================================================
void MainHostWindow::setPermissions()
{
    if (std::exchange (devicesRestored, true))
        return;

    restoreAudioDevice (deviceManager, settings.getUserSettings());
}

void MainHostWindow::createStatusIcon()
{
    // Only where a tray shows it: without one a hidden window could not come back.
    if (taskbar == nullptr && DisplayCheck::hasSystemTray())
        taskbar = std::make_unique<TaskbarComponent> (*this);
}

void MainHostWindow::attachWorkspace()
{
    if (deviceNodes == nullptr)
    {
        refreshDeviceBlockTypes();
        deviceNodes = std::make_unique<DeviceNodeBinder> (document->getGraph(), deviceManager);
    }

    startAudio();
}

void MainHostWindow::startAudio()
{
    if (std::exchange (playerAttached, true))
        return;

    deviceManager.addAudioCallback (&document->getPlayer());
}

void MainHostWindow::collectBlockTypes()
{
    // The catalogue's block types, then the device nodes' (refreshDeviceBlockTypes keeps those current).
    blockTypes.clear();
    BlockCatalogue::appendAllTypes (blockTypes);
    refreshDeviceBlockTypes();
}

void MainHostWindow::loadPlugins()
{
    // The known list comes back from the settings, reconciled with today's blocks and ports;
    // its change message then stores it again and refreshes the Blocks menu.
    blockTypes = formatManager.loadPlugins (knownPlugins, settings, deviceManager);
    pluginListLoaded = true;
    refreshDeviceBlockTypes();
    rebuildBlocksMenu();
}

void MainHostWindow::refreshDeviceBlockTypes()
{
    const auto enabledInputs = deviceManager.getEnabledMidiInputs();
    const auto enabledOutputs = deviceManager.getEnabledMidiOutputs();
    juce::StringArray inputs, outputs;

    for (auto& name : deviceManager.getMidiInputDeviceNames())
        if (enabledInputs.contains (name))
            inputs.add (name);
    for (auto& name : deviceManager.getMidiOutputDeviceNames())
        if (enabledOutputs.contains (name))
            outputs.add (name);

    deviceFormat->setDevicePlugins (inputs, outputs);

    for (int i = blockTypes.size(); --i >= 0;)
        if (blockTypes.getReference (i).pluginFormatName == "I/O")
            blockTypes.remove (i);

    deviceFormat->getAllTypes (blockTypes);
}

void MainHostWindow::loadProperties()
{
    auto* canvas = getCanvas();
    auto* user = settings.getUserSettings();
    if (user == nullptr)
        return;

    setAlwaysOnTop (user->getBoolValue ("mainWindowAlwaysOnTop", false));

    const bool wantDouble = user->getBoolValue ("doublePrecisionProcessing", false);
    auto& player = document->getPlayer();
    if (player.getDoublePrecisionProcessing() != wantDouble)
        player.setDoublePrecisionProcessing (wantDouble);

    if (canvas != nullptr)
    {
        canvas->setShowConnectors (user->getBoolValue ("showConnectors", true));
        canvas->updateComponents (-1);
        canvas->setAllowMultipleWires (user->getBoolValue ("allowMultipleWires", false));
    }
}

juce::File MainHostWindow::loadLastProject (const juce::StringArray& arguments)
{
    const juce::PropertySet empty;
    const juce::PropertySet* userSettings = settings.getUserSettings();
    const auto chosen = StartupProject::choose (arguments, juce::File::getCurrentWorkingDirectory(),
                                                userSettings != nullptr ? *userSettings : empty);

    if (chosen.file == juce::File() || openProject (chosen.file, true).failed())
        return {};

    if (chosen.isTemplate)
    {
        // A template opens untitled, so saving asks for a new name.
        document->setFile ({});
        document->changed();
        document->setLastDocumentOpened ({});
    }
    else if (chosen.file.isAChildOf (sampleProjectsFolder))
    {
        // A shipped sample (the example the start scripts open) opens untitled too, as from the
        // Sample projects menu: a save asks for a name and never writes into the program's
        // folder, which every build copies afresh. Nothing is edited yet, so quitting asks nothing.
        document->setFile ({});
        document->setLastDocumentOpened ({});
        document->setChangedFlag (false);
        updateTitle();
    }

    return chosen.file;
}

void MainHostWindow::setAudio()
{
    if (deviceManager.getCurrentAudioDevice() != nullptr)
        return;

    juce::Component::SafePointer<MainHostWindow> safe (this);
    AppAlert::show (noDeviceTitle, noDeviceMessage, juce::MessageBoxIconType::WarningIcon,
                    { { "Understood", 1, juce::KeyPress (juce::KeyPress::returnKey) } }, this, [safe] (int)
    {
        // However it is closed, the warning leads to the devices dialog.
        if (safe != nullptr && ! safe->quitting)
            safe->showAudioSettings();
    });
}

//==============================================================================
juce::Result MainHostWindow::openProject (const juce::File& file, bool showMessageOnFailure)
{
    // Parse first: a file that is no project leaves the open one (and its windows) alone.
    auto result = document->loadFrom (file, showMessageOnFailure, false);

    if (result.wasOk())
    {
        // The canvas, the tabs and the first render sequence of the graph (each block prepared
        // for the device). Memory that runs out here, as in the build, brings the project that
        // was open back: the whole open is one step that succeeds or leaves things as they were.
        const auto showAndStart = [this] (bool isNew)
        {
            workspace->getStructurePanel().updateComponents (-1);
            workspace->postDocumentLoadUIRefresh();
            auto& graph = document->getGraph();
            if (graph.isPreparedToRender() && graph.getPendingChangeCount() > 0)
                graph.rebuildNow();
            // The room the program keeps for drawing and its other threads is still there once
            // the new project runs; else it would fail later, where no message can be given.
            if (isNew)
                MemoryRoom::require();
        };

        workspace->preDocumentLoadUIRefresh();
        result = document->load (GraphHolderDocument::Replaced::keptUntilShown);

        // The new project, else the one that was open, else an empty one.
        for (int attempt = result.wasOk() ? 0 : 1; attempt < 3; ++attempt)
        {
            try
            {
                showAndStart (attempt == 0);
                if (attempt == 0)
                    document->openShown();
                break;
            }
            catch (const std::bad_alloc&)
            {
                // The views let go of the blocks before the blocks go.
                workspace->preDocumentLoadUIRefresh();
                if (attempt == 0)
                    result = document->takeBackReplaced();
                else
                    document->startNewProject();
            }
        }

        // Out of memory: the project that was open is back, and is shown again as it was.
        if (result.failed() && showMessageOnFailure)
            AppAlert::showMessage (TRANS ("Failed to open file..."), GraphHolderDocument::openFailureText (file, result),
                                   juce::MessageBoxIconType::WarningIcon, this);

        // The transport follows the project until the transport bar takes it over.
        auto& player = document->getPlayer();
        player.setTempo ((double) document->properties.getWithDefault ("bpm", 120.0));
        player.setTimeSignature ((int) document->properties.getWithDefault ("timeSigN", 4),
                                 (int) document->properties.getWithDefault ("timeSigD", 4));

        // The window comes back as the project left it (maximised stays maximised). A place
        // that is empty ("0 0 0 0") or off every display leaves the window where it is.
        WindowPlacement::restore (*this, document->properties.getWithDefault ("windowBounds", {}).toString());
        // Where the window is now is what a save writes, not a place that could not be used.
        storeWindowBounds();

        // What the project names but could not be made (missing plug-ins, unknown block
        // types) is left out; the user is told which.
        const auto& problems = document->getLastLoadProblems();

        if (! problems.isEmpty())
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                    TRANS ("Some blocks could not be opened"),
                                                    LoadProblems::alertText (file.getFileName() + ":\n\n", problems));
    }

    updateTitle();
    return result;
}

void MainHostWindow::newProject()
{
    juce::Component::SafePointer<MainHostWindow> safe (this);
    saveQuestion.askThen (*document, *this, "starting a new project", [safe]
    {
        if (safe != nullptr)
            safe->startNewProjectNow();
    });
}

void MainHostWindow::startNewProjectNow()
{
    auto* canvas = getCanvas();
    document->presets.elements.clear();
    canvas->cleanUp (false);
    // The old project's tabs go before its editors and blocks do.
    if (workspace != nullptr)
        workspace->clearTabs();
    document->startNewProject();
    document->presets.sendChangeMessage();
    canvas->updateComponents (-1);
    updateTitle();
}

void MainHostWindow::openProjectFromChooser()
{
    juce::Component::SafePointer<MainHostWindow> safe (this);
    saveQuestion.askThen (*document, *this, "opening another project", [safe]
    {
        if (safe == nullptr)
            return;

        safe->chooser = std::make_unique<juce::FileChooser> ("Load Veduroz project", safe->document->getLastDocumentOpened(), "*.ndg");
        safe->chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                    [safe] (const juce::FileChooser& fc)
        {
            if (safe == nullptr)
                return;

            const auto file = fc.getResult();
            if (file != juce::File())
                safe->openProject (file, true);
        });
    });
}

void MainHostWindow::openProjectAsked (const juce::File& file, bool asSample)
{
    juce::Component::SafePointer<MainHostWindow> safe (this);
    saveQuestion.askThen (*document, *this, "opening another project", [safe, file, asSample]
    {
        if (safe == nullptr || safe->openProject (file, true).failed() || ! asSample)
            return;

        // A sample opens untitled, so saving never overwrites the shipped file; the recent list
        // then starts with an empty entry and keeps the sample second.
        safe->document->setFile ({});
        safe->document->changed();
        safe->document->setLastDocumentOpened ({});
        safe->updateTitle();
    });
}

void MainHostWindow::joinPluginWindows (PluginWindows& windows)
{
    document->setPluginWindowHost (&windows);

    // A bus change cost the node its wires: the canvas drops them from the selection and
    // rebuilds the node's pins.
    windows.onBusesChanged = [canvasRef = juce::Component::SafePointer<StructurePanel> (getCanvas())] (NodeID id)
    {
        if (canvasRef == nullptr)
            return;
        canvasRef->unselectNodeConnections (id);
        canvasRef->updateComponents (-1);
    };

    // A new editor window opens beside its block, or over the middle of this window.
    windows.findBlockOnScreen = [canvasRef = juce::Component::SafePointer<StructurePanel> (getCanvas())] (NodeID id)
    {
        auto* block = canvasRef != nullptr ? canvasRef->findMadeBlock (id) : nullptr;
        return block != nullptr && block->isShowing() ? block->getScreenBounds() : juce::Rectangle<int>();
    };
    windows.findMainWindowOnScreen = [self = juce::Component::SafePointer<MainHostWindow> (this)]
    {
        return self != nullptr && self->isShowing() ? self->getScreenBounds() : juce::Rectangle<int>();
    };
}

void MainHostWindow::createPlugin (const juce::String& typeName, juce::Point<int> position)
{
    // A script may call this from the audio thread: the graph and the canvas change only here.
    juce::WeakReference<MainHostWindow> weak (this);
    auto work = [weak, typeName, position]
    {
        auto* self = weak.get();
        if (self == nullptr || self->getCanvas() == nullptr || self->quitting)
            return;

        for (auto& type : self->blockTypes)
            if (type.name == typeName)
            {
                self->getCanvas()->createNewPlugin (type, position, self->getCanvas()->getCurrentMacroId().uid);
                return;
            }
    };

    if (ThreadChecks::isMessageThread())
        work();
    else
        juce::MessageManager::callAsync (std::move (work));
}

//==============================================================================
void MainHostWindow::showAudioSettings()
{
    juce::DialogWindow::LaunchOptions options;
    auto* content = new DevicesDialogContent (deviceManager);   // the dialog follows its size
    options.content.setOwned (content);
    options.dialogTitle = devicesDialogTitle;
    options.dialogBackgroundColour = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).darker (0.4f);
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;

    auto* dialog = options.create();
    content->fitToContent();
    dialog->centreAroundComponent (this, dialog->getWidth(), dialog->getHeight());
    dialog->setAlwaysOnTop (true);
    CoveredAreaRepaint::watch (*dialog);   // it shrinks with its content

    juce::Component::SafePointer<MainHostWindow> safe (this);
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([safe] (int)
    {
        // Each choice made in it was stored as it was made.
        if (safe != nullptr && safe->document != nullptr)
            safe->document->getGraph().removeIllegalConnections();
    }), true);
}

//==============================================================================
void MainHostWindow::closeButtonPressed()
{
    requestQuit();
}

void MainHostWindow::minimiseButtonPressed()
{
    if (taskbar != nullptr)
        setVisible (false);
    else
        setMinimised (true);
}

void MainHostWindow::requestQuit()
{
    if (quitting)
        return;

    juce::Component::SafePointer<MainHostWindow> safe (this);
    saveQuestion.askThen (*document, *this, "quitting", [safe]
    {
        if (safe != nullptr)
            safe->saveAndClose();
    });
}

void MainHostWindow::saveAndClose()
{
    tryToQuitApplication (true);
}

void MainHostWindow::tryToQuitApplication (bool quitAfter)
{
    auto* canvas = getCanvas();
    if (quitDone)
        return;

    quitting = true;
    menuItemsChanged();

    if (canvas != nullptr)
        canvas->setMainWindow (nullptr);
    setVisible (false);

    // The tab layout goes into the document before the docked editors close.
    if (workspace != nullptr && ! tabsStored)
    {
        tabsStored = true;
        workspace->storeTabsInDocument();
        workspace->clearTabs();
    }

    if (document->closeAnyOpenPluginWindows (false)
         || juce::ModalComponentManager::getInstance()->cancelAllModalComponents() > 0)
    {
        // The timer holds the window weakly: a window deleted meanwhile is never reached.
        juce::Component::SafePointer<MainHostWindow> safe (this);
        juce::Timer::callAfterDelay (500, [safe]
        {
            if (safe != nullptr)
                safe->tryToQuitApplication (true);
        });
        return;
    }

    auto& graph = document->getGraph();
    graph.suspendProcessing (true);
    deviceNodes.reset();

    if (playerAttached)
    {
        deviceManager.removeAudioCallback (&document->getPlayer());
        playerAttached = false;
    }

    for (auto& name : deviceManager.getMidiInputDeviceNames())
    {
        deviceManager.setMidiInputEnabled (name, false, false);
        deviceManager.removeMidiInputCallback (name, nullptr);
    }

    for (auto& name : deviceManager.getMidiOutputDeviceNames())
        deviceManager.setMidiOutputEnabled (name, false, false);

    if (auto* canvas = getCanvas())
        canvas->setMainWindow (nullptr);
    document->getPlayer().setProcessor (nullptr);
    graph.releaseResources();
    knownPlugins.removeChangeListener (this);
    deviceManager.removeChangeListener (this);
    document->removeChangeListener (this);
    quitDone = true;

    if (quitAfter && quitApplication)
        quitApplication();
}

//==============================================================================
void MainHostWindow::filesDropped (const juce::StringArray& files, int x, int y)
{
    auto* canvas = getCanvas();
    if (canvas == nullptr || quitting)
        return;

    if (files.size() == 1 && juce::File (files[0]).hasFileExtension ("ndg"))
    {
        openProjectAsked (juce::File (files[0]), false);
        return;
    }

    const auto point = canvas->getLocalPoint (this, juce::Point<int> (x, y));

    // A macro file lands where it was dropped, imported as the menu imports it (its scripts
    // wait unless the file is trusted here).
    if (files.size() == 1 && juce::File (files[0]).hasFileExtension ("ndm"))
    {
        canvas->getEdits().setLastPressPoint (point);
        canvas->getEdits().importMacro (juce::File (files[0]));
        return;
    }

    // Plug-in files: what a format recognises joins the known list; the first five land here.
    juce::OwnedArray<juce::PluginDescription> found;
    knownPlugins.scanAndAddDragAndDroppedFiles (formatManager, files, found);

    for (int i = 0; i < juce::jmin (5, found.size()); ++i)
        canvas->createNewPlugin (*found[i], point, canvas->getCurrentMacroId().uid);
}

//==============================================================================
void MainHostWindow::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &knownPlugins)
    {
        // Scanned, dropped or removed plug-ins show in the Blocks menu at once. The settings
        // file follows after its save delay (and at quit): a scan changes the list once per
        // plug-in, and writing the file each time would hold up the message thread.
        rebuildBlocksMenu();
        // Not before the stored list has been read: a device change at start-up (device types
        // joining the still empty list) would write over it.
        if (auto* user = settings.getUserSettings(); user != nullptr && pluginListLoaded)
            ExAudioPluginFormatManager::storePluginList (knownPlugins, *user);
    }
    else if (document != nullptr && source == document.get())
    {
        updateTitle();
        menuItemsChanged();
    }
    else if (source == &deviceManager)
    {
        // A port enabled or disabled (in the "Settings" panel, the devices dialog): its device
        // node comes into or leaves the Blocks menu and the block browser at once.
        refreshDeviceBlockTypes();
        juce::Array<juce::PluginDescription> deviceTypes;
        deviceFormat->getAllTypes (deviceTypes);
        ExAudioPluginFormatManager::syncDeviceTypes (knownPlugins, deviceTypes);
        rebuildBlocksMenu();
    }
}

void MainHostWindow::updateTitle()
{
    setName (makeMainWindowTitle (document->getFile(), getApplicationName(), document->hasChangedSinceSaved()));
}

void MainHostWindow::storeWindowBounds()
{
    if (document != nullptr && ! quitting)
        document->properties.set ("windowBounds", WindowPlacement::describe (*this));
}

void MainHostWindow::resized()
{
    DocumentWindow::resized();
    storeWindowBounds();
}

void MainHostWindow::moved()
{
    DocumentWindow::moved();
    storeWindowBounds();
}

void MainHostWindow::visibilityChanged()
{
    // A window sized before it showed and never moved since would otherwise keep no place.
    DocumentWindow::visibilityChanged();
    storeWindowBounds();
}

} // namespace deduvave
