// The audio device and MIDI ports a user chooses in the "Settings" side panel are stored as they
// are chosen and come back at the next start; a stored device type that had no device falls back
// to a device that runs; and the panel says why a type offers no device.
#include "app/MainHostWindow.h"
#include "app/AppSettings.h"
#include "devices/AudioDeviceSettingsPanel.h"
#include "devices/NullAudioDevice.h"
#include "devices/NullAudioDeviceType.h"
#include "devices/VirtualMidiBackend.h"
#include "MainWindowRig.h"
#include "ui/workspace/SettingsSidePanel.h"
#include "devices/TestJackServer.h"

#include <cstdlib>

namespace deduvave::test::device_settings_kept_test
{

namespace
{
    /** The application as it starts (the stored devices restored first) and quits, around one
        settings folder that lives on between the runs as the user's does. */
    struct Session
    {
        void start()
        {
            window = std::make_unique<MainHostWindow> (settings.settings);
            window->setPermissions();
            window->attachWorkspace();
            showMainWindow (*window, { 20, 20, 1200, 760 });
            deliverPendingMessages();
        }

        /** Quits as the application does; the settings are read from their file again at the next start. */
        void quit()
        {
            window->tryToQuitApplication (false);
            window.reset();
            deliverPendingMessages();
            settings.settings.closeFiles();
        }

        ~Session()
        {
            if (window != nullptr)
                quit();
        }

        DeviceManager& devices()   { return window->getDeviceManager(); }

        juce::File settingsFile() const
        {
            return settings.folder.getChildFile (juce::String (AppSettings::applicationName) + ".settings");
        }

        /** The "DEVICESETUP" record as the settings file on disk holds it now, or null. */
        std::unique_ptr<juce::XmlElement> recordOnDisk() const
        {
            if (auto file = juce::parseXML (settingsFile()))
                for (auto* value : file->getChildWithTagNameIterator ("VALUE"))
                    if (value->getStringAttribute ("name") == "audioDeviceState" && value->getFirstChildElement() != nullptr)
                        return std::make_unique<juce::XmlElement> (*value->getFirstChildElement());
            return nullptr;
        }

        SettingsSidePanel& openSettings()          { return openSettingsPanel (*window); }
        void screenshot (const juce::String& name) { pictureOfWindow (*window, "device-settings-" + name); }

        TempSettings settings;
        std::unique_ptr<MainHostWindow> window;
    };

    /** Runs the device for a moment: true once it has called the graph's player. */
    bool audioRuns (DeviceManager& devices)
    {
        const auto before = devices.getNumAudioCallbacks();
        return pumpUntil ([&] { return devices.getNumAudioCallbacks() > before + 2; }, 5000);
    }

    /** Names the JACK server the process looks for while it lives, and gives the old name back. */
    struct JackServerName
    {
        explicit JackServerName (const juce::String& name)
        {
            if (const char* old = std::getenv ("JACK_DEFAULT_SERVER"))
                previous = old;
            setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        }

        ~JackServerName()
        {
            if (previous.has_value())
                setenv ("JACK_DEFAULT_SERVER", previous->c_str(), 1);
            else
                unsetenv ("JACK_DEFAULT_SERVER");
        }

        std::optional<std::string> previous;
    };
}

TEST (DesktopDeviceSettings, TheDeviceAndPortsChosenInTheSettingsPanelAreStoredAtOnceAndComeBackAtTheNextStart)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    auto backend = VirtualMidiBackend::getShared();
    const auto keys = "Kept Keys " + juce::Uuid().toString().substring (0, 6);
    const auto synth = "Kept Synth " + juce::Uuid().toString().substring (0, 6);
    backend->createInput (keys);
    backend->createOutput (synth);

    {
        Session user;
        user.start();
        auto& panel = user.openSettings();

        // The silent device at 512 samples, and a keyboard and a sound module ticked.
        ASSERT_TRUE (chooseInBox (panel, "deviceTypeDropDown", NullAudioDeviceType::typeName));
        ASSERT_EQ (user.devices().getCurrentAudioDeviceType(), NullAudioDeviceType::typeName);
        ASSERT_TRUE (chooseInBox (panel, "bufferSizeDropDown", AudioDeviceSettingsPanel::bufferSizeText (512, user.devices().getCurrentAudioDevice()->getCurrentSampleRate())));
        ASSERT_EQ (user.devices().getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 512);
        auto& selector = panel.getDeviceSelector();
        tickPort (*selector.getMidiInputsList(), keys);
        tickPort (*selector.getMidiOutputsList(), synth);
        ASSERT_TRUE (user.devices().isMidiInputEnabled (keys) && user.devices().isMidiOutputEnabled (synth));
        user.screenshot ("1-chosen-in-the-panel");

        // On disk at once, before any quit: a program that dies keeps them too.
        const auto record = user.recordOnDisk();
        ASSERT_NE (record, nullptr) << user.settingsFile().loadFileAsString();
        EXPECT_EQ (record->getStringAttribute ("deviceType"), NullAudioDeviceType::typeName);
        EXPECT_EQ (record->getStringAttribute ("audioOutputDeviceName"), NullAudioDevice::deviceName);
        EXPECT_EQ (record->getIntAttribute ("audioDeviceBufferSize"), 512);
        juce::StringArray ports;
        for (auto* child : record->getChildIterator())
            ports.add (child->getTagName() + " " + child->getStringAttribute ("name"));
        EXPECT_TRUE (ports.contains ("MIDIINPUT " + keys) && ports.contains ("MIDIOUTPUT " + synth)) << ports.joinIntoString (", ");

        user.quit();
        user.start();
        EXPECT_EQ (user.devices().getCurrentAudioDeviceType(), NullAudioDeviceType::typeName);
        ASSERT_NE (user.devices().getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (user.devices().getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 512);
        EXPECT_TRUE (user.devices().isMidiInputEnabled (keys));
        EXPECT_TRUE (user.devices().isMidiOutputEnabled (synth));
        user.openSettings();
        user.screenshot ("2-after-restart");

        // Unticked in the panel, the port stays off at the next start.
        tickPort (*user.openSettings().getDeviceSelector().getMidiInputsList(), keys);
        ASSERT_FALSE (user.devices().isMidiInputEnabled (keys));
        user.quit();
        user.start();
        EXPECT_FALSE (user.devices().isMidiInputEnabled (keys));
        EXPECT_TRUE (user.devices().isMidiOutputEnabled (synth));
    }

    backend->removeInput (keys);
    backend->removeOutput (synth);
}

TEST (DesktopDeviceSettings, AStoredTypeWithoutADeviceFallsBackToOneThatRuns)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    const bool jackRuns = std::getenv ("DEDUVAVE_TEST_JACK") != nullptr;
    struct Case { const char* name; const char* record; const char* typeWhenJackRuns; };
    const Case cases[] {
        { "JACK, empty names",      R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="" audioInputDeviceName=""/>)", "JACK" },
        { "JACK, no names at all",  R"(<DEVICESETUP deviceType="JACK"/>)",                                                   "JACK" },
        { "ALSA, empty names",      R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="" audioInputDeviceName=""/>)", nullptr },
        { "unknown type, no names", R"(<DEVICESETUP deviceType="Gone" audioOutputDeviceName=""/>)",                          nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Session user;

        // The settings file as an earlier run left it, written by hand.
        ASSERT_TRUE (user.settingsFile().replaceWithText (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                                                        "  <VALUE name=\"audioDeviceState\">") + c.record
                                                          + "</VALUE>\n</PROPERTIES>\n"));
        user.start();

        ASSERT_NE (user.devices().getCurrentAudioDevice(), nullptr) << "no device opened";
        EXPECT_TRUE (audioRuns (user.devices())) << "the device does not call the graph";
        if (jackRuns && c.typeWhenJackRuns != nullptr)
        {
            EXPECT_EQ (user.devices().getCurrentAudioDeviceType(), c.typeWhenJackRuns) << "the stored type's device runs now";
        }

        // The record stays as stored: the fallback is no choice of the user's.
        const auto record = user.recordOnDisk();
        ASSERT_NE (record, nullptr);
        EXPECT_TRUE (record->isEquivalentTo (juce::parseXML (c.record).get(), false)) << record->toString();
    }
}

TEST (DesktopDeviceSettings, ATypeWithoutADeviceSaysWhyInThePanel)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    const JackServerName absentServer ("deduvave-no-such-server-" + juce::Uuid().toString().substring (0, 8));
    Session user;
    user.start();
    auto& panel = user.openSettings();

    struct Case { const char* type; juce::String says; };
    const Case cases[] {
        { "JACK",                        "The JACK server is not running" },
        { "ALSA",                        "No ALSA device was found" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        ASSERT_TRUE (chooseInBox (panel, "deviceTypeDropDown", c.type));
        ASSERT_EQ (user.devices().getCurrentAudioDeviceType(), c.type);

        auto* type = user.devices().getCurrentDeviceTypeObject();
        ASSERT_NE (type, nullptr);
        if (! type->getDeviceNames (false).isEmpty() || ! type->getDeviceNames (true).isEmpty())
            continue;   // this machine has such a device

        // Chosen, the type tells in an alert why nothing opened, and the panel keeps saying it.
        if (pumpUntil ([] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()) != nullptr; }, 2000))
        {
            auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
            EXPECT_TRUE (alert->getDescription().contains (c.says)) << alert->getDescription();
            for (auto* button : allOf<juce::TextButton> (*alert))
                if (button->getButtonText() == "OK")
                    UserInput::clickCentre (*button);
            ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
        }

        juce::Label* reason = nullptr;
        for (auto* label : allOf<juce::Label> (panel))
            if (label->getName() == "noDeviceLabel")
                reason = label;
        ASSERT_NE (reason, nullptr) << "the panel does not say why";
        EXPECT_TRUE (reason->isShowing());
        EXPECT_EQ (reason->getText(), c.says);
        EXPECT_TRUE (panel.getLocalBounds().contains (panel.getLocalArea (reason, reason->getLocalBounds()))) << "cut off";
        user.screenshot (juce::String ("no-device-") + c.type);
    }
}

} // namespace deduvave::test::device_settings_kept_test

namespace deduvave::test::device_settings_kept_test
{

namespace
{
    /** The notice under the menu bar, when it shows. */
    DeviceNoticeBar* showingNotice (MainHostWindow& window)
    {
        for (auto* bar : allOf<DeviceNoticeBar> (window))
            if (bar->isShowing() && ! bar->getBounds().isEmpty())
                return bar;
        return nullptr;
    }

    juce::Label* panelNotice (juce::Component& panel)
    {
        for (auto* label : allOf<juce::Label> (panel))
            if (label->getName() == "fallbackNotice" && label->isShowing())
                return label;
        return nullptr;
    }

    std::unique_ptr<juce::XmlElement> storedRecord (Session& user, const juce::String& record)
    {
        EXPECT_TRUE (user.settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                                          "  <VALUE name=\"audioDeviceState\">" + record + "</VALUE>\n</PROPERTIES>\n"));
        return juce::parseXML (record);
    }
}

TEST (DesktopDeviceSettings, AStoredDeviceThatIsMissingIsNamedInTheWindowAndThePanelWithTheOneThatRunsInstead)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    Session user;
    const auto record = storedRecord (user, R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="hw:CARD=Stage,DEV=0" audioInputDeviceName="hw:CARD=Stage,DEV=0"/>)");
    user.start();

    auto* running = user.devices().getCurrentAudioDevice();
    ASSERT_NE (running, nullptr);
    EXPECT_TRUE (audioRuns (user.devices()));
    const auto says = "The audio device \"hw:CARD=Stage,DEV=0\" (ALSA) is missing. \"" + running->getName() + "\" ("
                    + running->getTypeName() + ") runs instead.";

    // One line in the window, under the menu bar, above the canvas.
    auto* bar = showingNotice (*user.window);
    ASSERT_NE (bar, nullptr) << "the window does not say it";
    EXPECT_EQ (bar->getText(), says);
    EXPECT_EQ (bar->getHeight(), DeviceNoticeBar::height);
    EXPECT_GE (user.window->getWorkspace()->getScreenY(), bar->getScreenBounds().getBottom()) << "the canvas lies under it";
    user.screenshot ("3-missing-device-notice");

    // The "Settings" panel says the same, whole, above its boxes.
    auto& panel = user.openSettings();
    auto* label = panelNotice (panel);
    ASSERT_NE (label, nullptr) << "the panel does not say it";
    EXPECT_EQ (label->getText(), says);
    EXPECT_TRUE (panel.getLocalBounds().contains (panel.getLocalArea (label, label->getLocalBounds()))) << "cut off";
    user.screenshot ("4-missing-device-in-the-panel");

    // The record is the user's: it still names the card, which opens once it is back.
    const auto onDisk = user.recordOnDisk();
    ASSERT_NE (onDisk, nullptr);
    EXPECT_TRUE (onDisk->isEquivalentTo (record.get(), false)) << onDisk->toString();

    // A choice in the panel ends it, in the panel and in the window: the silent device (or,
    // when that is what runs, another block size of it).
    if (running->getTypeName() != NullAudioDeviceType::typeName)
    {
        ASSERT_TRUE (chooseInBox (panel, "deviceTypeDropDown", NullAudioDeviceType::typeName));
    }
    else
    {
        const auto otherSize = running->getCurrentBufferSizeSamples() == 512 ? 256 : 512;
        ASSERT_TRUE (chooseInBox (panel, "bufferSizeDropDown", AudioDeviceSettingsPanel::bufferSizeText (otherSize, running->getCurrentSampleRate())));
        EXPECT_EQ (user.devices().getCurrentAudioDevice()->getCurrentBufferSizeSamples(), otherSize);
    }
    deliverPendingMessages();
    EXPECT_EQ (user.devices().getFallbackNotice(), "");
    EXPECT_EQ (showingNotice (*user.window), nullptr);
    EXPECT_EQ (panelNotice (panel), nullptr);
    EXPECT_EQ (user.window->getWorkspace()->getY(), MainHostWindow::menuBarHeight) << "the canvas takes the line back";
}

TEST (DesktopDeviceSettings, AJackServerThatStopsIsSaidInTheWindowAndJackComesBackWithIt)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    TestJackServer server ("deduvave-window-jack-");
    SKIP_WITHOUT_SERVER (server);
    const JackServerName ownServer (server.name);
    StuckTestAlarm alarm;
    alarm.arm ("a JACK server that stops under the main window", std::chrono::seconds (120));

    Session user;
    storedRecord (user, R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>)");
    user.start();
    ASSERT_EQ (user.devices().getCurrentAudioDeviceType(), "JACK");
    EXPECT_EQ (showingNotice (*user.window), nullptr);

    server.stop();
    ASSERT_TRUE (pumpUntil ([&] { return showingNotice (*user.window) != nullptr; }, 10000)) << "the window does not say it";
    EXPECT_EQ (showingNotice (*user.window)->getText(),
               "The audio device \"system\" (JACK) stopped (The JACK server has shut down). "
               "\"Silent device\" (No audio hardware) runs instead until the JACK server is back.");
    EXPECT_EQ (user.devices().getCurrentAudioDeviceType(), NullAudioDeviceType::typeName);
    EXPECT_TRUE (audioRuns (user.devices())) << "the graph stopped with the server";
    user.openSettings();
    user.screenshot ("5-jack-stopped");

    server.start();
    ASSERT_EQ (server.whyItCannotRun(), "");
    EXPECT_TRUE (pumpUntil ([&] { return user.devices().getCurrentAudioDeviceType() == "JACK"; }, 15000));
    deliverPendingMessages();
    EXPECT_EQ (showingNotice (*user.window), nullptr);
    EXPECT_TRUE (audioRuns (user.devices()));
    user.screenshot ("6-jack-back");
    user.quit();
    alarm.disarm();
}

} // namespace deduvave::test::device_settings_kept_test
