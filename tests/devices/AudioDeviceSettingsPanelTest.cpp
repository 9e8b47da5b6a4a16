/*
 * Tests the audio settings panel against fake sound cards, from the texts in its boxes to the
 * device setup a choice brings about. A typical test opens a device on a test manager, builds the
 * dialog around it, picks a box entry with a synchronous notification, then lets queued messages
 * run and reads the result from the manager, its saved XML or the controls. Controls are often
 * looked up anew after a change, because a change of device can remove or rebuild them. The last
 * tests follow the input level meter, which reads only while it can be seen; tests that need a
 * real window are skipped without a display.
 */
#include "DeviceDialogTestHelpers.h"

namespace deduvave::test
{
namespace
{

using Panel = AudioDeviceSettingsPanel;
using ChannelList = AudioDeviceSettingsPanel::ChannelSelectorListBox;

// Five outputs leave one channel without a partner when channels are paired. Inputs 11 and 12
// share their first digit, which tells a split at the space from a split inside the number.
FakeDeviceOptions fiveOutCard (const juce::String& name)
{
    auto options = fakeDevice (name);
    options.outputChannelNames = { "Out 1", "Out 2", "Out 3", "Out 4", "Out 5" };
    options.inputChannelNames = { "Input 11", "Input 12" };
    options.sampleRates = { 44100.0, 48000.0 };
    options.bufferSizes = { 64, 256, 512 };
    return options;
}

struct OpenDialog
{
    // The device is opened before the dialog is built, so the panel finds a running device to
    // describe. EXPECT is used because GoogleTest's ASSERT macros return from the function and
    // cannot be used in a constructor.
    explicit OpenDialog (std::vector<FakeDeviceOptions> optionsList) : dm (std::move (optionsList))
    {
        dm.setNumChannelsNeeded (2, 2);
        DeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = dm.fakeType().devices.front().name;
        setup.inputDeviceName = setup.outputDeviceName;
        setup.sampleRate = 44100;
        EXPECT_EQ (dm.setAudioDeviceSetup (setup, true), "");
        dialog = makeDialog (dm);
        deliverPendingMessages();
    }

    Panel& panel() { return *dialog->getAudioSettingsPanel(); }

    template <typename T>
    T* child (const juce::String& name) { return findChild<T> (panel(), name); }

    // dm comes first so that the dialog, which works on it, is destroyed before it.
    TestDeviceManager dm;
    std::unique_ptr<DeviceSelectorComponent> dialog;
};

TEST (AudioDeviceSettingsPanel, TextsOfTheBoxesListsAndCaptions)
{
    OpenDialog d ({ fiveOutCard ("Card A"), fiveOutCard ("Card B") });

    auto* out = d.child<juce::ComboBox> ("outputDeviceDropDown");
    ASSERT_NE (out, nullptr);
    EXPECT_EQ (itemTexts (*out), juce::StringArray ({ "Card A", "Card B", "<< none >>" }));
    EXPECT_EQ (out->getText(), "Card A");
    // The id -1 stands for no device; devices take ids from 1 in list order, which is why later
    // tests pick the second one with 2.
    EXPECT_EQ (out->getItemId (2), -1);

    auto* rates = d.child<juce::ComboBox> ("sampleRateDropDown");
    ASSERT_NE (rates, nullptr);
    EXPECT_EQ (itemTexts (*rates), juce::StringArray ({ "44100 Hz", "48000 Hz" }));
    EXPECT_EQ (rates->getSelectedId(), 44100);

    auto* sizes = d.child<juce::ComboBox> ("bufferSizeDropDown");
    ASSERT_NE (sizes, nullptr);
    // The duration is size over rate: 64 / 44100 s is 1.45 ms, shown as 1.5, and 512 / 44100 s is
    // 11.6 ms. The ids in this box and in the rate box are the values themselves.
    EXPECT_EQ (itemTexts (*sizes), juce::StringArray ({ "64 samples (1.5 ms)", "256 samples (5.8 ms)", "512 samples (11.6 ms)" }));
    EXPECT_EQ (sizes->getSelectedId(), 256);
    // With a rate of 0 the text is worked out as if at 48000 Hz, where 512 samples last 10.7 ms,
    // instead of dividing by zero.
    EXPECT_EQ (Panel::bufferSizeText (512, 0.0), "512 samples (10.7 ms)");

    auto* outs = d.child<ChannelList> ("outputChanList");
    auto* ins = d.child<ChannelList> ("inputChanList");
    ASSERT_NE (outs, nullptr);
    ASSERT_NE (ins, nullptr);
    EXPECT_EQ (outs->getItems(), juce::StringArray ({ "Out 1 + 2", "Out 3 + 4", "Out 5" }));
    EXPECT_EQ (ins->getItems(), juce::StringArray ({ "Input 11 + 12" }));
    EXPECT_EQ (outs->getNoItemsMessage(), "(no audio output channels found)");
    EXPECT_EQ (ins->getNoItemsMessage(), "(no audio input channels found)");

    const auto labels = labelTexts (d.panel());
    for (auto caption : { "Output:", "Input:", "Sample rate:", "Audio buffer size:", "Active output channels:", "Active input channels:" })
        EXPECT_TRUE (labels.contains (caption)) << caption;

    EXPECT_EQ (d.child<juce::ComboBox> ("deviceTypeDropDown"), nullptr) << "one device type: no type choice";
    EXPECT_EQ (findChild<juce::TextButton> (d.panel(), "Control Panel"), nullptr);
    EXPECT_EQ (findChild<juce::TextButton> (d.panel(), "Reset Device"), nullptr);

    const auto image = d.dialog->createComponentSnapshot (d.dialog->getLocalBounds());
    EXPECT_EQ (image.getWidth(), 500);
}

TEST (AudioDeviceSettingsPanel, PairNamesAndFlipRules)
{
    // The shared start is dropped from the second name, ignoring case, but only up to a space:
    // "Input 11" and "Input 12" share "Input 1", yet 12 stays whole. With nothing shared both
    // names stand in full, and outer spaces are trimmed.
    struct PairCase { const char* a; const char* b; const char* expected; };

    for (auto c : { PairCase { "Out 1", "Out 2", "Out 1 + 2" },
                    PairCase { "Input 11", "Input 12", "Input 11 + 12" },
                    PairCase { "left", "right", "left + right" },
                    PairCase { "Mic A ", "mic B", "Mic A + B" } })
        EXPECT_EQ (Panel::getNameForChannelPair (c.a, c.b), c.expected);

    // bits is the selection before the flip, index the entry clicked, and min and max bound how
    // many may be set. With max 1, bits 0001 and index 2, bit 0 has to go for bit 2 to be set,
    // giving 0100; a plain toggle would give 0101.
    struct FlipCase { int bits; int index; int min; int max; int expected; const char* what; };

    for (auto c : { FlipCase { 0b0001, 2, 0, 1, 0b0100, "full: the lowest goes when ticking above it" },
                    FlipCase { 0b0100, 0, 0, 1, 0b0001, "full: the highest goes when ticking below it" },
                    FlipCase { 0b0011, 1, 1, 4, 0b0001, "above the minimum: unticked" },
                    FlipCase { 0b0001, 0, 1, 4, 0b0001, "at the minimum: stays" },
                    FlipCase { 0b0001, 0, 0, 4, 0b0000, "minimum 0: the last one goes" },
                    FlipCase { 0b0000, 3, 0, 0, 0b1000, "nothing set and no room: set anyway" } })
    {
        juce::BigInteger bits (c.bits);
        Panel::flipBit (bits, c.index, c.min, c.max);
        EXPECT_EQ (bits, juce::BigInteger (c.expected)) << c.what;
    }
}

TEST (AudioDeviceSettingsPanel, ChannelListsSwitchPairsOnTheDevice)
{
    auto options = fiveOutCard ("Card A");
    options.outputChannelNames = { "Out 1", "Out 2", "Out 3", "Out 4", "Out 5", "Out 6" };
    TestDeviceManager dm ({ options });
    dm.setNumChannelsNeeded (0, 2);
    DeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = "Card A";
    ASSERT_EQ (dm.setAudioDeviceSetup (setup, true), "");

    // One pair at most: ticking pair 2 clears pair 0 first.
    AudioDeviceSetupDetails onePair { &dm, 0, 2, 0, 2, true };
    ChannelList outs (onePair, ChannelList::audioOutputType, "(no audio output channels found)");
    // The argument counts pairs, not channels: pair 2 is channels 4 and 5, hence 110000 with
    // channel 0 as the lowest bit. The saved state writes the same bits as text.
    outs.flipEnablement (2);
    EXPECT_EQ (dm.getAudioDeviceSetup().outputChannels, juce::BigInteger (0b110000));
    EXPECT_FALSE (dm.getAudioDeviceSetup().useDefaultOutputChannels);
    EXPECT_EQ (dm.createStateXml()->getStringAttribute ("audioDeviceOutChans"), "110000");

    // Minimum 0: unticking the last pair leaves no output, and with no input the device still
    // runs, with no channel, so the graph and its MIDI go on.
    outs.flipEnablement (2);
    EXPECT_TRUE (dm.getAudioDeviceSetup().outputChannels.isZero());
    ASSERT_NE (dm.fakeDevice(), nullptr);
    EXPECT_TRUE (dm.fakeDevice()->isPlaying());
}

TEST (AudioDeviceSettingsPanel, ChoosingNoneForBothClosesTheDeviceAndRemovesItsControls)
{
    OpenDialog d ({ fiveOutCard ("Card A") });
    auto* out = d.child<juce::ComboBox> ("outputDeviceDropDown");
    auto* in = d.child<juce::ComboBox> ("inputDeviceDropDown");
    ASSERT_NE (out, nullptr);
    ASSERT_NE (in, nullptr);

    // The synchronous notification runs the panel's handler before setSelectedId returns, so the
    // manager can be checked on the next line.
    out->setSelectedId (-1, juce::sendNotificationSync);
    ASSERT_NE (d.dm.getCurrentAudioDevice(), nullptr) << "the input device alone stays open";
    EXPECT_EQ (d.dm.getAudioDeviceSetup().outputDeviceName, "");
    EXPECT_EQ (d.dm.getAudioDeviceSetup().inputDeviceName, "Card A");
    EXPECT_TRUE (d.dm.getCurrentAudioDevice()->getActiveOutputChannels().isZero());

    in = d.child<juce::ComboBox> ("inputDeviceDropDown");
    // The input box was looked up afresh after the change above, so nothing rests on the earlier
    // pointer still naming a live box.
    in->setSelectedId (-1, juce::sendNotificationSync);
    deliverPendingMessages();
    EXPECT_EQ (d.dm.getCurrentAudioDevice(), nullptr);

    for (auto name : { "sampleRateDropDown", "bufferSizeDropDown" })
        EXPECT_EQ (d.child<juce::ComboBox> (name), nullptr) << name;
    EXPECT_EQ (d.child<ChannelList> ("outputChanList"), nullptr);
    EXPECT_EQ (d.child<ChannelList> ("inputChanList"), nullptr);
    // The output box outlives the device, or there would be no way to pick one again.
    EXPECT_EQ (d.child<juce::ComboBox> ("outputDeviceDropDown")->getSelectedId(), -1);

    // Choosing the device again brings everything back.
    d.child<juce::ComboBox> ("outputDeviceDropDown")->setSelectedId (1, juce::sendNotificationSync);
    deliverPendingMessages();
    ASSERT_NE (d.dm.getCurrentAudioDevice(), nullptr);
    EXPECT_NE (d.child<juce::ComboBox> ("sampleRateDropDown"), nullptr);
}

TEST (AudioDeviceSettingsPanel, RateAndSizeBoxesReconfigureTheDevice)
{
    OpenDialog d ({ fiveOutCard ("Card A") });

    d.child<juce::ComboBox> ("sampleRateDropDown")->setSelectedId (48000, juce::sendNotificationSync);
    EXPECT_EQ (d.dm.getAudioDeviceSetup().sampleRate, 48000.0);
    deliverPendingMessages();

    d.child<juce::ComboBox> ("bufferSizeDropDown")->setSelectedId (512, juce::sendNotificationSync);
    EXPECT_EQ (d.dm.getAudioDeviceSetup().bufferSize, 512);
    deliverPendingMessages();
    // The same 512 samples read 11.6 ms at 44100 Hz, so this text shows that the box was refilled
    // for the new rate.
    EXPECT_EQ (itemTexts (*d.child<juce::ComboBox> ("bufferSizeDropDown"))[2], "512 samples (10.7 ms)");
    EXPECT_EQ (d.dm.createStateXml()->getStringAttribute ("audioDeviceRate"), "48000.0");
}

TEST (AudioDeviceSettingsPanel, ControlPanelButtonsOnlyForDevicesThatHaveOne)
{
    auto withPanel = fiveOutCard ("Fancy");
    withPanel.hasControlPanel = true;
    OpenDialog d ({ withPanel, fiveOutCard ("Plain") });

    auto* control = findChild<juce::TextButton> (d.panel(), "Control Panel");
    auto* reset = findChild<juce::TextButton> (d.panel(), "Reset Device");
    ASSERT_NE (control, nullptr);
    ASSERT_NE (reset, nullptr);
    EXPECT_EQ (control->getTooltip(), "Opens the device's own control panel");
    EXPECT_LT (control->getRight(), reset->getX());

    ConstantCallback callback;
    // Adding a callback while the device runs starts it at once, which is the first of the two
    // starts counted below; the reopening gives the second.
    d.dm.addAudioCallback (&callback);
    // triggerClick posts the click as a message, so nothing happens until messages are delivered.
    reset->triggerClick();
    deliverPendingMessages();
    ASSERT_NE (d.dm.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (d.dm.getCurrentAudioDevice()->isPlaying());
    EXPECT_EQ (callback.numStops, 1) << "reset closes the device";
    EXPECT_EQ (callback.numStarts, 2) << "and reopens it";
    EXPECT_EQ (d.dm.getAudioDeviceSetup().outputDeviceName, "Fancy");
    // callback is destroyed before d, so it has to leave the manager first.
    d.dm.removeAudioCallback (&callback);

    d.child<juce::ComboBox> ("outputDeviceDropDown")->setSelectedId (2, juce::sendNotificationSync);
    d.child<juce::ComboBox> ("inputDeviceDropDown")->setSelectedId (2, juce::sendNotificationSync);
    deliverPendingMessages();
    EXPECT_EQ (findChild<juce::TextButton> (d.panel(), "Control Panel"), nullptr);
    EXPECT_EQ (findChild<juce::TextButton> (d.panel(), "Reset Device"), nullptr);
}

TEST (AudioDeviceSettingsPanel, AFailedChoiceShowsTheErrorAlert)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    auto broken = fiveOutCard ("Broken");
    broken.failToCreate = true;
    OpenDialog d ({ fiveOutCard ("Card A"), broken });

    d.child<juce::ComboBox> ("outputDeviceDropDown")->setSelectedId (2, juce::sendNotificationSync);

    juce::AlertWindow* alert = nullptr;
    // The alert appears through the message loop, so the loop is pumped until one shows up among
    // the top-level windows or the time limit is reached.
    pumpUntil ([&]
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* a = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                alert = a;

        return alert != nullptr;
    }, 10000);

    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Error when trying to open audio device!");
    EXPECT_NE (findChild<juce::TextButton> (*alert, "OK"), nullptr);
    // The failed choice leaves no device open; Card A is not brought back.
    EXPECT_EQ (d.dm.getCurrentAudioDevice(), nullptr);

    // A SafePointer turns null when its component is deleted, so the wait proves that the alert is
    // gone and cannot linger into another test.
    juce::Component::SafePointer<juce::AlertWindow> closing (alert);
    alert->exitModalState (0);
    EXPECT_TRUE (pumpUntil ([&] { return closing == nullptr; }));
}

} // namespace
} // namespace deduvave::test

namespace deduvave::test
{
namespace
{

/** Two fake types, so the panel offers the type choice. */
class TwoTypeDeviceManager : public DeviceManager
{
public:
    TwoTypeDeviceManager() : DeviceManager ({ std::make_shared<VirtualMidiBackend>() }) {}

protected:
    // The array owns the types added to it. An override cannot take effect while the base
    // constructor runs, so the types have to be created after construction.
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        types.add (new FakeAudioDeviceType ({ fiveOutCard ("Card A") }, "First"));
        types.add (new FakeAudioDeviceType ({ fiveOutCard ("Card Z") }, "Second"));
    }
};

TEST (AudioDeviceSettingsPanel, MoreThanOneDeviceTypeOffersATypeChoice)
{
    TwoTypeDeviceManager dm;
    dm.setNumChannelsNeeded (2, 2);
    ASSERT_EQ (dm.initialiseDefault(), "");
    auto dialog = makeDialog (dm);

    auto* types = findChild<juce::ComboBox> (*dialog, "deviceTypeDropDown");
    ASSERT_NE (types, nullptr);
    EXPECT_EQ (itemTexts (*types), juce::StringArray ({ "First", "Second" }));
    EXPECT_EQ (types->getText(), "First");
    EXPECT_TRUE (labelTexts (*dialog).contains ("Audio device type:"));

    // Ids count from 1 in list order, so 2 is "Second". The change of type also moves the setup to
    // that type's card and is saved with the state.
    types->setSelectedId (2, juce::sendNotificationSync);
    deliverPendingMessages();

    EXPECT_EQ (dm.getCurrentAudioDeviceType(), "Second");
    EXPECT_EQ (dm.getAudioDeviceSetup().outputDeviceName, "Card Z");
    EXPECT_EQ (dm.createStateXml()->getStringAttribute ("deviceType"), "Second");

    // The audio part was rebuilt for the new type.
    auto* out = findChild<juce::ComboBox> (*dialog, "outputDeviceDropDown");
    ASSERT_NE (out, nullptr);
    EXPECT_EQ (itemTexts (*out), juce::StringArray ({ "Card Z", "<< none >>" }));
    EXPECT_EQ (findChild<juce::ComboBox> (*dialog, "deviceTypeDropDown")->getText(), "Second");
}

TEST (AudioDeviceSettingsPanel, InputLevelMeterFollowsTheInput)
{
    OpenDialog d ({ fiveOutCard ("Card A") });
    auto* meter = findChild<SimpleDeviceManagerInputLevelMeter> (d.panel(), {});
    ASSERT_NE (meter, nullptr);

    // Not on screen: the meter holds no reference, so the audio thread measures nothing.
    EXPECT_FALSE (meter->isMeasuring());
    d.dm.fakeDevice()->process (64, 0.8f);
    EXPECT_LT (d.dm.getInputLevelGetter()->getCurrentLevel(), 0.1) << "nobody reads the level";

    meter->update();
    EXPECT_EQ (meter->getDisplayedLevel(), 0.0f) << "not on screen: shows nothing";

    // A reference held makes the manager measure; with the dialog gone it still does not.
    {
        auto held = d.dm.getInputLevelGetter();
        d.dm.fakeDevice()->process (64, 0.8f);
        EXPECT_GT (held->getCurrentLevel(), 0.7);
    }
    // The level belongs to the manager, not to the meter, so it can still be read once the dialog
    // is gone. The quiet 0.1 block passes while nobody holds a reference, and the earlier level
    // stands.
    d.dialog.reset();
    d.dm.fakeDevice()->process (64, 0.1f);
    EXPECT_GT (d.dm.getInputLevelGetter()->getCurrentLevel(), 0.7) << "unchanged since nobody holds it";
}

TEST (AudioDeviceSettingsPanel, InputLevelMeterReadsOnlyWhileOnScreen)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    OpenDialog d ({ fiveOutCard ("Card A") });
    auto* meter = findChild<SimpleDeviceManagerInputLevelMeter> (d.panel(), {});
    ASSERT_NE (meter, nullptr);
    EXPECT_FALSE (meter->isReading()) << "off screen, its timer rests";

    d.dialog->setBounds (40, 40, 520, 600);
    d.dialog->addToDesktop (0);
    d.dialog->setVisible (true);
    // isShowing needs both a visible component and a window on the desktop, hence the two calls
    // above.
    ASSERT_TRUE (meter->isShowing());
    EXPECT_TRUE (meter->isReading());
    EXPECT_TRUE (meter->isMeasuring());

    // Fed after the meter went on screen, as blocks that pass while no reference is held are not
    // measured. The pump then lets the meter's timer tick.
    d.dm.fakeDevice()->process (64, 0.8f);
    EXPECT_TRUE (pumpUntil ([&] { return meter->getDisplayedLevel() > 0.7f; })) << meter->getDisplayedLevel();

    // Hidden with the window that holds it: it stops reading, shows nothing and lets the
    // audio thread stop measuring.
    d.dialog->setVisible (false);
    // No messages are pumped in between: hiding has to take effect at once, unlike the removal
    // from the desktop below, which is noticed at the next tick.
    EXPECT_FALSE (meter->isReading());
    EXPECT_FALSE (meter->isMeasuring());
    EXPECT_EQ (meter->getDisplayedLevel(), 0.0f);

    d.dialog->setVisible (true);
    EXPECT_TRUE (meter->isReading());
    d.dialog->removeFromDesktop();
    EXPECT_TRUE (pumpUntil ([&] { return ! meter->isReading(); }, 1000)) << "off the desktop, it stops at its next tick";
}

TEST (AudioDeviceSettingsPanel, InputLevelMeterSlowsDownWhileTheLevelStandsStillAndStopsOutOfItsWindowsSight)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    // The settings side panel holds the selector: closed, it slides out of the window's sight
    // but stays visible.
    OpenDialog d ({ fiveOutCard ("Card A") });
    juce::Component window;
    window.setBounds (40, 40, 600, 650);
    window.addAndMakeVisible (*d.dialog);
    d.dialog->setBounds (0, 0, 520, 600);
    window.addToDesktop (0);
    window.setVisible (true);

    auto* meter = findChild<SimpleDeviceManagerInputLevelMeter> (d.panel(), {});
    ASSERT_NE (meter, nullptr);
    ASSERT_TRUE (meter->isOnScreen());
    ASSERT_TRUE (meter->isReading());
    EXPECT_EQ (meter->getReadInterval(), 50);

    // A still level: the reads slow down to their rest; a new level brings the fast reads back.
    d.dm.fakeDevice()->process (64, 0.5f);
    // tickNow takes the timer's place, so the test need not wait in real time. No block arrives
    // meanwhile, so the level stands still, and the limit of 200 ends the loop if the rest is not
    // reached.
    for (int i = 0; i < 200 && ! meter->isReadingAtRest(); ++i)
        meter->tickNow();
    EXPECT_TRUE (meter->isReadingAtRest()) << meter->getReadInterval();
    EXPECT_EQ (meter->getReadInterval(), 400);
    EXPECT_GT (meter->getDisplayedLevel(), 0.4f);

    d.dm.fakeDevice()->process (64, 0.9f);
    meter->tickNow();
    EXPECT_EQ (meter->getReadInterval(), 50);
    EXPECT_GT (meter->getDisplayedLevel(), 0.8f);

    // Slid out of the window (still visible, still on the desktop): it stops reading; half in
    // sight, it reads again.
    d.dialog->setTopLeftPosition (window.getWidth(), 0);
    // At x = 600 the dialog starts exactly at the window's right edge, so none of it is in sight
    // although isShowing still holds.
    EXPECT_TRUE (meter->isShowing());
    EXPECT_FALSE (meter->isOnScreen());
    EXPECT_FALSE (meter->isReading());
    EXPECT_EQ (meter->getDisplayedLevel(), 0.0f);

    d.dialog->setTopLeftPosition (window.getWidth() - 300, 0);
    // At x = 300 the dialog has half of the window's width left. Whether the meter lies in that
    // half depends on the panel's layout, so the test computes the answer instead of fixing it.
    EXPECT_EQ (meter->isOnScreen(), meter->getScreenX() < window.getScreenBounds().getRight());
    EXPECT_EQ (meter->isReading(), meter->isOnScreen());

    d.dialog->setTopLeftPosition (0, 0);
    EXPECT_TRUE (meter->isReading());
    // d owns the dialog and the window merely shows it, so it is taken out before the window is
    // destroyed.
    window.removeChildComponent (d.dialog.get());
}

} // namespace
} // namespace deduvave::test
