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
    formatManager.registerFormats (&settings);
    deviceFormat = formatManager.getDeviceFormat();

    document = std::make_unique<GraphHolderDocument> (formatManager, &commandManager, settings);
    document->setKnownPluginList (&knownPlugins);
    document->getPlayer().setProcessor (&document->getGraph());
    document->addChangeListener (this);

    canvas = std::make_unique<StructurePanel> (*document, knownPlugins, settings.getUserSettings());
    canvas->setAllowMultipleWires (settings.getUserSettings()->getBoolValue ("allowMultipleWires", false));
    canvas->setShowConnectors (settings.getUserSettings()->getBoolValue ("showConnectors", true));
    canvas->getViewport().setSize (800, 600);
    setContentNonOwned (&canvas->getViewport(), false);
    canvas->setMainWindow (this);
    canvas->updateComponents (-1);
    deviceManager.addChangeListener (canvas.get());   // a new device setup prepares every block again

    // The canvas is the first target; what it does not know passes on to this window.
    commandManager.registerAllCommandsForTarget (canvas.get());
    commandManager.registerAllCommandsForTarget (this);
    commandManager.setFirstCommandTarget (canvas.get());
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
    deviceManager.removeChangeListener (canvas.get());
    canvas.reset();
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
        canvas->cleanUp (true);
        document->load();
        canvas->setBoundsFromProperties();
        canvas->updateComponents (-1);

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
    // rebuilds the node's pins. (The attach button docks nothing until editors can show in
    // tabs: the editor stays in its window.)
    windows.onBusesChanged = [canvasRef = juce::Component::SafePointer<StructurePanel> (canvas.get())] (GraphNodeID id)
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

    if (canvas != nullptr)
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
