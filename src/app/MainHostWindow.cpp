#include "app/MainHostWindow.h"
#include "app/DeviceRestore.h"
#include "app/MainWindowTitle.h"
#include "app/StartupProject.h"
#include "catalogue/IOPluginFormat.h"
#include "catalogue/InternalPluginFormat.h"

namespace deduvave
{

juce::String MainHostWindow::getApplicationName()
{
    return "Deduvave Veduroz";
}

MainHostWindow::MainHostWindow (juce::ApplicationProperties& appSettings)
    : DocumentWindow (getApplicationName(),
                      juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons, true),
      settings (appSettings)
{
    auto* internalFormat = new InternalPluginFormat (&settings);
    formatManager.addFormat (internalFormat);
    deviceFormat = new IOPluginFormat (&settings);
    formatManager.addFormat (deviceFormat);
    formatManager.addDefaultFormats();

    document = std::make_unique<GraphHolderDocument> (formatManager, &commandManager, settings);
    document->setKnownPluginList (&knownPlugins);
    document->getPlayer().setProcessor (&document->getGraph());
    document->addChangeListener (this);

    workspace = std::make_unique<UIRoot> (*document, deviceManager, formatManager, knownPlugins, commandManager, settings);
    auto* canvas = &workspace->getStructurePanel();
    canvas->setAllowMultipleWires (settings.getUserSettings()->getBoolValue ("allowMultipleWires", false));
    canvas->setShowConnectors (settings.getUserSettings()->getBoolValue ("showConnectors", true));
    workspace->setSize (800, 600);
    setContentNonOwned (workspace.get(), true);
    canvas->setMainWindow (this);
    canvas->updateComponents (-1);
    workspace->setCommandBarVisible (settings.getUserSettings()->getBoolValue ("isLeftCommandBarVisible", true));

    // The current tab's content is the first target; what it does not know passes on to the
    // workspace and then to this window.
    commandManager.registerAllCommandsForTarget (this);
    addKeyListener (commandManager.getKeyMappings());

    setResizable (true, false);
    setResizeLimits (800, 600, 10000, 10000);
    centreWithSize (800, 600);
    setUsingNativeTitleBar (true);
    updateTitle();
}

MainHostWindow::~MainHostWindow()
{
    tryToQuitApplication (false);
    removeKeyListener (commandManager.getKeyMappings());
    commandManager.setFirstCommandTarget (nullptr);
    clearContentComponent();
    workspace.reset();
}

//==============================================================================
void MainHostWindow::setPermissions()
{
    restoreAudioDevice (deviceManager, settings.getUserSettings());
    deviceFormat->setDevicePlugins (deviceManager.getEnabledMidiInputs(), deviceManager.getEnabledMidiOutputs());
    deviceNodes = std::make_unique<DeviceNodeBinder> (document->getGraph(), deviceManager);

    deviceManager.addAudioCallback (&callbackCounter);
    deviceManager.addAudioCallback (&document->getPlayer());
    playerAttached = true;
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

    return chosen.file;
}

juce::Result MainHostWindow::openProject (const juce::File& file, bool showMessageOnFailure)
{
    const auto result = document->loadFrom (file, showMessageOnFailure, false);

    if (result.wasOk())
    {
        workspace->preDocumentLoadUIRefresh();
        document->load();
        workspace->getStructurePanel().updateComponents (-1);
        workspace->postDocumentLoadUIRefresh();

        // The transport follows the project until the transport bar takes it over.
        auto& player = document->getPlayer();
        player.setTempo ((double) document->properties.getWithDefault ("bpm", 120.0));
        player.setTimeSignature ((int) document->properties.getWithDefault ("timeSigN", 4),
                                 (int) document->properties.getWithDefault ("timeSigD", 4));

        // What the project names but could not be made (missing plug-ins, unknown block
        // types) is left out; the user is told which.
        const auto& problems = document->getLastLoadProblems();

        if (! problems.isEmpty())
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                    TRANS ("Some blocks could not be opened"),
                                                    file.getFileName() + ":\n\n" + problems.joinIntoString ("\n"));
    }

    updateTitle();
    return result;
}

void MainHostWindow::joinPluginWindows (PluginWindows& windows)
{
    document->setPluginWindowHost (&windows);

    // A bus change cost the node its wires: the canvas drops them from the selection and
    // rebuilds the node's pins.
    windows.onBusesChanged = [canvasRef = juce::Component::SafePointer<StructurePanel> (getCanvas())] (GraphNodeID id)
    {
        if (canvasRef == nullptr)
            return;
        canvasRef->unselectNodeConnections (id);
        canvasRef->updateComponents (-1);
    };
}

//==============================================================================
void MainHostWindow::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.add (saveCommand);
}

void MainHostWindow::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    if (commandID != saveCommand)
        return;
    result.setInfo ("Save", "Saves the project", "General", 0);
    result.addDefaultKeypress ('s', juce::ModifierKeys::commandModifier);
}

bool MainHostWindow::perform (const InvocationInfo& info)
{
    if (info.commandID != saveCommand || document == nullptr)
        return false;
    document->saveAsync (true, true, nullptr);
    return true;
}

//==============================================================================
void MainHostWindow::closeButtonPressed()
{
    saveAndClose();
}

void MainHostWindow::saveAndClose()
{
    tryToQuitApplication (true);
}

void MainHostWindow::tryToQuitApplication (bool quitAfter)
{
    if (quitDone)
        return;

    quitting = true;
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
        deviceManager.removeAudioCallback (&callbackCounter);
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
    document->removeChangeListener (this);
    quitDone = true;

    if (quitAfter)
        juce::JUCEApplicationBase::quit();
}

//==============================================================================
void MainHostWindow::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (document != nullptr && source == document.get())
        updateTitle();
}

void MainHostWindow::updateTitle()
{
    setName (makeMainWindowTitle (document->getFile(), getApplicationName()));
}

void MainHostWindow::storeWindowBounds()
{
    if (document != nullptr)
        document->properties.set ("windowBounds", getWindowStateAsString());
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

} // namespace deduvave
