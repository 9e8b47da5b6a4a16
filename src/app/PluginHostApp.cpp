#include "app/PluginHostApp.h"
#include "app/AppSettings.h"
#include "app/DisplayCheck.h"
#include "catalogue/BlockFamilies.h"
#include "ui/look/ColourTheme.h"
#include "ui/look/CustomLookAndFeel.h"
#include "ui/look/IconFactory.h"

#include <cstdio>

namespace deduvave
{

int PluginHostApp::findQuitAfterMs (const juce::StringArray& arguments)
{
    for (auto& argument : arguments)
        if (argument.startsWith ("--quit-after-ms="))
            return juce::jmax (0, argument.fromFirstOccurrenceOf ("=", false, false).getIntValue());

    return -1;
}

void PluginHostApp::initialise (const juce::String&)
{
    if (! DisplayCheck::isAvailable())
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

    mainWindow = std::make_unique<MainHostWindow> (*settings);
    mainWindow->setPermissions();

    // Before any project opens: a project reopens the editor windows it saved open.
    pluginWindows = std::make_unique<PluginWindows> (*mainWindow->getDocument(), *settings, &mainWindow->getCommandManager());
    mainWindow->joinPluginWindows (*pluginWindows);
    mainWindow->setVisible (true);

    // The project opens once the message loop runs, as the start-up's last step.
    triggerAsyncUpdate();
}

void PluginHostApp::handleAsyncUpdate()
{
    if (mainWindow == nullptr)
        return;

    const auto arguments = getCommandLineParameterArray();
    startupProject = mainWindow->loadLastProject (arguments);

    const auto quitAfter = findQuitAfterMs (arguments);

    if (quitAfter >= 0)
        startTimer (juce::jmax (1, quitAfter));
}

void PluginHostApp::timerCallback()
{
    stopTimer();
    systemRequestedQuit();
}

void PluginHostApp::reportRun()
{
    if (mainWindow == nullptr || mainWindow->getDocument() == nullptr)
        return;

    auto& graph = mainWindow->getDocument()->getGraph();
    auto* device = mainWindow->getDeviceManager().getCurrentAudioDevice();
    const auto line = "Deduvave Veduroz: project \"" + (startupProject == juce::File() ? juce::String ("none")
                                                                                      : startupProject.getFullPathName())
                    + "\", " + juce::String (graph.getNodes().size()) + " blocks, "
                    + juce::String ((int) graph.getConnections().size()) + " wires; audio device \""
                    + (device != nullptr ? device->getName() : juce::String ("none")) + "\", "
                    + juce::String (mainWindow->getAudioCallbackCount()) + " audio callbacks; "
                    + juce::String (mainWindow->getDocument()->getLastLoadProblems().size()) + " left out; "
                    + juce::String (pluginWindows != nullptr ? pluginWindows->getNumWindows() : 0) + " editor windows open\n";
    std::fputs (line.toRawUTF8(), stdout);
    std::fflush (stdout);
}

void PluginHostApp::systemRequestedQuit()
{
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

void PluginHostApp::shutdown()
{
    if (settings == nullptr)
        return;   // it never started: no display

    stopTimer();
    cancelPendingUpdate();

    if (mainWindow != nullptr)
        mainWindow->tryToQuitApplication (false);

    if (mainWindow != nullptr && pluginWindows != nullptr)
        mainWindow->getDocument()->setPluginWindowHost (nullptr);

    pluginWindows.reset();
    mainWindow.reset();
    releaseLooks();
    settings.reset();   // writes pending settings now, whatever the save delay
}

void PluginHostApp::installLooks()
{
    // The shared looks exist before any window; the theme comes from the settings.
    ColourTheme::writeDefaultCustomThemeIfAbsent (*settings);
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
