// A set-up for MIDI alone: every audio channel unticked in the devices panel still runs the
// graph, so MIDI goes from a port through the graph to a port, on the silent device and on JACK
// alike; and a device that will not open without a channel runs one that nobody hears.
#include "MidiThroughGraph.h"
#include "TestJackServer.h"
#include "look/LookTestSupport.h"
#include "support/StuckTestAlarm.h"
#include "support/UserInput.h"

namespace deduvave::test::midi_only_setup_test
{
namespace
{

using namespace std::chrono_literals;
/** Clicks every ticked row of the channel list of that name, as the user unticks them. */
void untickEveryChannel (DeviceSelectorComponent& panel, const juce::String& listName)
{
    auto* list = findChild<AudioDeviceSettingsPanel::ChannelSelectorListBox> (panel, listName);
    ASSERT_NE (list, nullptr) << listName;
    const auto h = list->getRowHeight();

    for (int row = 0; row < list->getItems().size(); ++row)
    {
        list = findChild<AudioDeviceSettingsPanel::ChannelSelectorListBox> (panel, listName);   // rebuilt on each change
        ASSERT_NE (list, nullptr) << listName;
        UserInput::click (*list, { h / 2, row * h + h / 2 });
        deliverPendingMessages();
    }
}

TEST (DesktopMidiOnlySetup, NoAudioChannelStillRunsTheGraphAndMidiFlowsOnTheSilentDeviceAndOnJack)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    TestJackServer server ("deduvave-midi-only-");
    StuckTestAlarm alarm;

    for (const juce::String typeName : { NullAudioDeviceType::typeName, JackAudioDeviceType::typeName })
    {
        SCOPED_TRACE (typeName);
        const auto onJack = typeName == JackAudioDeviceType::typeName;

        if (onJack && server.whyItCannotRun().isNotEmpty())
        {
            std::cout << "[ SKIPPED  ] JACK: " << server.whyItCannotRun() << std::endl;
            continue;
        }

        alarm.arm ("MIDI through a graph without audio channels", 60s);
        JackAndSilentDevices devices (server.name);
        devices.midi->createInput ("Keys");
        devices.midi->createOutput ("Synth");
        ASSERT_EQ (chooseType (devices, typeName), "");
        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
        devices.setMidiInputEnabled ("Keys", true);
        devices.setMidiOutputEnabled ("Synth", true);

        MidiThroughGraph path (devices);
        ASSERT_EQ (notesThrough (devices, 3), 3u) << "MIDI does not flow even with audio channels";

        auto panel = showPanel (devices);
        untickEveryChannel (*panel, "outputChanList");
        untickEveryChannel (*panel, "inputChanList");

        const auto setup = devices.getAudioDeviceSetup();
        ASSERT_TRUE (setup.outputChannels.isZero() && setup.inputChannels.isZero())
            << setup.outputChannels.toString (2) << " " << setup.inputChannels.toString (2);
        EXPECT_EQ (devices.getCurrentAudioDeviceType(), typeName) << "the chosen device stays";
        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
        EXPECT_TRUE (devices.getCurrentAudioDevice()->isPlaying()) << "the device stopped with its last channel";

        const auto callbacks = devices.getNumAudioCallbacks();
        EXPECT_TRUE (pumpUntil ([&] { return devices.getNumAudioCallbacks() > callbacks + 10; }, 5000))
            << "the device no longer calls the graph";
        EXPECT_EQ (notesThrough (devices, 4), 4u) << "MIDI stopped with the audio channels";

        writePng (panel->createComponentSnapshot (panel->getLocalBounds()),
                  getPictureFolder().getChildFile ("midi-only-setup-" + typeName.removeCharacters (" ") + ".png"));
        panel.reset();
        alarm.disarm();
    }
}

TEST (MidiOnlySetup, ADeviceThatWillNotOpenWithoutAChannelRunsOneThatNobodyHears)
{
    auto options = fakeDevice ("Card");
    options.refuseNoChannels = true;
    TestDeviceManager devices ({ options });
    devices.setNumChannelsNeeded (2, 2);
    ASSERT_EQ (devices.initialiseDefault(), "");

    ConstantCallback player (0.5f);
    devices.addAudioCallback (&player);

    DeviceManager::AudioDeviceSetup none = devices.getAudioDeviceSetup();
    none.useDefaultInputChannels = none.useDefaultOutputChannels = false;
    none.inputChannels.clear();
    none.outputChannels.clear();
    ASSERT_EQ (devices.setAudioDeviceSetup (none, true), "");

    auto* device = devices.fakeDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->isPlaying());
    EXPECT_EQ (device->getActiveOutputChannels(), juce::BigInteger (1)) << "the one channel it runs";
    EXPECT_TRUE (devices.getAudioDeviceSetup().outputChannels.isZero()) << "the user's choice stands";
    EXPECT_TRUE (devices.getAudioDeviceSetup().inputChannels.isZero());

    // The graph is called with no channel, and the channel it did not see stays silent.
    const auto calls = player.numCalls.load();
    const auto out = device->process (256, 0.25f);
    EXPECT_EQ (player.numCalls.load(), calls + 1);
    EXPECT_EQ (out.getMagnitude (0, 0, 256), 0.0f);

    // The record keeps no channel, so the next start asks for none again.
    const auto record = devices.createStateXml();
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (record->getStringAttribute ("audioDeviceOutChans"), "0");

    // A channel ticked again is heard.
    auto one = devices.getAudioDeviceSetup();
    one.outputChannels.setBit (0);
    ASSERT_EQ (devices.setAudioDeviceSetup (one, true), "");
    ASSERT_NE (devices.fakeDevice(), nullptr);
    EXPECT_EQ (devices.fakeDevice()->process (256).getMagnitude (0, 0, 256), 0.5f);

    devices.removeAudioCallback (&player);
}

} // namespace
} // namespace deduvave::test::midi_only_setup_test
