// When the chosen audio device does not run, another does and the user is told which and why:
// a JACK server that stops while the program plays gives way to the silent device (MIDI goes
// on) and JACK comes back when a server of that name starts again; a stored device that is
// missing at start-up is named with the one that runs instead.
#include "MidiThroughGraph.h"
#include "TestJackServer.h"
#include "devices/DeviceSetupRecord.h"
#include "devices/JackServerWatch.h"
#include "devices/NullAudioDevice.h"
#include "look/LookTestSupport.h"
#include "support/StuckTestAlarm.h"

namespace deduvave::test::device_fallback_test
{
namespace
{

using namespace std::chrono_literals;

/** The longest the message thread took to deliver what was posted to it, over that time. */
double longestMessageWait (int milliseconds)
{
    double longest = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        deliverPendingMessages();
        longest = juce::jmax (longest, juce::Time::getMillisecondCounterHiRes() - start);
        pumpMessages (10);
    }

    return longest;
}

juce::Label* fallbackLabelOf (juce::Component& panel)
{
    auto* label = findChild<juce::Label> (panel, "fallbackNotice");
    return label != nullptr && label->isShowing() ? label : nullptr;
}

void picture (juce::Component& c, const juce::String& name)
{
    writePng (c.createComponentSnapshot (c.getLocalBounds()), getPictureFolder().getChildFile ("device-fallback-" + name + ".png"));
}

TEST (SerialDeviceFallback, AJackServerThatStopsGivesWayToTheSilentDeviceAndJackComesBackWithItsServer)
{
    TestJackServer server ("deduvave-fallback-");
    SKIP_WITHOUT_SERVER (server);
    StuckTestAlarm alarm;
    alarm.arm ("a JACK server that stops and starts again", 120s);

    JackAndSilentDevices devices (server.name);
    devices.midi->createInput ("Keys");
    devices.midi->createOutput ("Synth");
    ASSERT_EQ (chooseType (devices, JackAudioDeviceType::typeName), "");
    ASSERT_EQ (devices.getAudioDeviceSetup().outputDeviceName, "system");
    devices.setMidiInputEnabled ("Keys", true);
    devices.setMidiOutputEnabled ("Synth", true);
    const auto chosenRecord = devices.createStateXml();

    MidiThroughGraph path (devices);
    ASSERT_EQ (notesThrough (devices, 3), 3u);

    std::unique_ptr<DeviceSelectorComponent> panel;
    if (hasDisplay())
        panel = showPanel (devices);

    // The server stops while the graph plays: the silent device takes over at the same pace,
    // and the manager says so.
    server.stop();
    ASSERT_TRUE (pumpUntil ([&] { return devices.getCurrentAudioDeviceType() == NullAudioDeviceType::typeName; }, 10000))
        << devices.getCurrentAudioDeviceType();
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (devices.getCurrentAudioDevice()->isPlaying());
    EXPECT_EQ (devices.getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);
    EXPECT_EQ (devices.getFallbackNotice(),
               "The audio device \"system\" (JACK) stopped (The JACK server has shut down). "
               "\"Silent device\" (No audio hardware) runs instead until the JACK server is back.");
    EXPECT_EQ (notesThrough (devices, 4), 4u) << "MIDI stopped with the server";

    // The fallback is no choice of the user's: the stored record still names JACK.
    ASSERT_NE (devices.createStateXml(), nullptr);
    EXPECT_TRUE (devices.createStateXml()->isEquivalentTo (chosenRecord.get(), false));

    if (panel != nullptr)
    {
        auto* label = fallbackLabelOf (*panel);
        ASSERT_NE (label, nullptr) << "the panel does not say it";
        EXPECT_EQ (label->getText(), devices.getFallbackNotice());
        auto* types = findChild<juce::ComboBox> (*panel, "deviceTypeDropDown");
        ASSERT_NE (types, nullptr);
        EXPECT_EQ (types->getText(), NullAudioDeviceType::typeName) << "the panel shows what runs";
        picture (*panel, "jack-stopped");
    }

    // While the server is away the program looks for it without ever holding the message thread.
    EXPECT_LT (longestMessageWait (2500), 500.0);
    EXPECT_EQ (notesThrough (devices, 2), 2u);

    // A server of that name starts again: JACK takes over again by itself.
    server.start();
    ASSERT_EQ (server.whyItCannotRun(), "");
    ASSERT_TRUE (pumpUntil ([&] { return devices.getCurrentAudioDeviceType() == JackAudioDeviceType::typeName; }, 15000))
        << devices.getFallbackNotice();
    EXPECT_EQ (devices.getAudioDeviceSetup().outputDeviceName, "system");
    EXPECT_EQ (devices.getFallbackNotice(), "");
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (devices.getCurrentAudioDevice()->isPlaying());
    EXPECT_EQ (notesThrough (devices, 3), 3u) << "MIDI does not flow through JACK again";

    if (panel != nullptr)
    {
        deliverPendingMessages();
        EXPECT_EQ (fallbackLabelOf (*panel), nullptr) << "the panel still says JACK is away";
        picture (*panel, "jack-back");
    }

    panel.reset();
    alarm.disarm();
}

TEST (SerialDeviceFallback, ChoosingAnotherDeviceWhileJackIsAwayEndsTheWait)
{
    TestJackServer server ("deduvave-fallback-choice-");
    SKIP_WITHOUT_SERVER (server);
    StuckTestAlarm alarm;
    alarm.arm ("choosing while the JACK server is away", 120s);

    JackAndSilentDevices devices (server.name);
    ASSERT_EQ (chooseType (devices, JackAudioDeviceType::typeName), "");
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);

    server.stop();
    ASSERT_TRUE (pumpUntil ([&] { return devices.getFallbackNotice().isNotEmpty(); }, 10000));

    // The user picks the silent device's block size: that is a choice, and it stands.
    auto setup = devices.getAudioDeviceSetup();
    setup.bufferSize = 512;
    ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), "");
    EXPECT_EQ (devices.getFallbackNotice(), "");
    EXPECT_EQ (devices.createStateXml()->getStringAttribute ("deviceType"), NullAudioDeviceType::typeName);

    server.start();
    ASSERT_EQ (server.whyItCannotRun(), "");
    pumpMessages (3 * JackServerWatch::intervalMilliseconds);   // the watch looks, and must not switch
    EXPECT_EQ (devices.getCurrentAudioDeviceType(), NullAudioDeviceType::typeName) << "JACK took the user's choice back";
    EXPECT_EQ (devices.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 512);
    alarm.disarm();
}

TEST (DeviceFallback, AStoredDeviceThatIsMissingIsNamedWithTheOneThatRunsInsteadAndWhy)
{
    struct Case { const char* name; const char* record; juce::String notice; };
    const Case cases[] {
        { "a card that is gone",
          R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Gone Card" audioInputDeviceName="Gone Card"/>)",
          "The audio device \"Gone Card\" (Fake) is missing. \"Card A\" (Fake) runs instead." },
        { "a card that will not open at its rate",
          R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Card B" audioDeviceRate="96000"/>)",
          "The audio device \"Card B\" (Fake) did not open (Rate refused: 96000). \"Card A\" (Fake) runs instead." },
        { "the card that is there",
          R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="Card A"/>)",
          "" },
        { "no device stored, the type's default runs",
          R"(<DEVICESETUP deviceType="Fake"/>)",
          "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto cardB = fakeDevice ("Card B");
        cardB.refusedRates = { 96000.0 };
        TestDeviceManager devices ({ fakeDevice ("Card A"), cardB });
        const auto record = juce::parseXML (c.record);
        devices.initialise (2, 2, record.get(), true);

        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
        EXPECT_TRUE (devices.getCurrentAudioDevice()->isPlaying());
        EXPECT_EQ (devices.getFallbackNotice(), c.notice);
    }
}

TEST (DeviceFallback, AStoredAlsaCardThatIsGoneNamesTheDeviceThatRunsOnThisMachine)
{
    DeviceManager devices;
    const auto record = juce::parseXML (R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="hw:CARD=Gone,DEV=0"/>)");
    devices.initialise (256, 256, record.get(), true);

    auto* running = devices.getCurrentAudioDevice();
    ASSERT_NE (running, nullptr);
    EXPECT_EQ (devices.getFallbackNotice(),
               "The audio device \"hw:CARD=Gone,DEV=0\" (ALSA) is missing. \"" + running->getName() + "\" ("
                   + running->getTypeName() + ") runs instead.");
    devices.closeAudioDevice();
}

} // namespace
} // namespace deduvave::test::device_fallback_test
