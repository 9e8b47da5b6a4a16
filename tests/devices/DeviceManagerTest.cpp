/*
 * Checks how a DeviceManager opens, replaces, closes and restores audio devices, using fake device
 * types whose failures, rates and channels each test sets up. A test usually asks for a setup,
 * checks the returned text (empty means success), and then compares what the manager reports with
 * the device that is open. Blocks are pushed through the fake device by hand, so summing, metering
 * and callback counts can be checked against exact numbers. Change messages arrive later, so tests
 * that count them call settle() before reading the count.
 */
#include "FakeAudioDevices.h"
#include "devices/NullAudioDeviceType.h"

namespace deduvave::test
{
namespace
{

using DeviceSetup = DeviceManager::AudioDeviceSetup;

DeviceSetup namedSetup (const juce::String& out, const juce::String& in = {})
{
    DeviceSetup s;
    s.outputDeviceName = out;
    s.inputDeviceName = in;
    return s;
}

const juce::String createFailureText = "Can't open the audio device!\n\n"
    "This may be because another application is currently using the same device - "
    "if so, you should close any other applications and try again!";

TEST (DeviceManager, SameSetupTwiceReturnsEmptyAndSendsNoSecondChangeMessage)
{
    TestDeviceManager dm ({ fakeDevice ("Card A") });
    ChangeCounter changes (dm);

    ASSERT_EQ (dm.setAudioDeviceSetup (namedSetup ("Card A", "Card A"), true), "");
    ASSERT_NE (dm.fakeDevice(), nullptr);
    EXPECT_TRUE (dm.fakeDevice()->isPlaying());
    // Opening may send more than one message, so only a lower bound is checked; what matters is
    // that the number stays the same afterwards.
    const auto afterFirst = changes.settle();
    EXPECT_GE (afterFirst, 1);

    auto* device = dm.fakeDevice();
    // Passes back the manager's own setup, with the rate and block size it settled on. The same
    // device pointer and a single open show that nothing was reopened.
    EXPECT_EQ (dm.setAudioDeviceSetup (dm.getAudioDeviceSetup(), true), "");
    EXPECT_EQ (changes.settle(), afterFirst);
    EXPECT_EQ (dm.fakeDevice(), device);
    EXPECT_EQ (device->numOpens, 1);
}

TEST (DeviceManager, MissingDevicesAreNamedOutputFirstAndLeaveNothingOpen)
{
    TestDeviceManager dm ({ fakeDevice ("Card A") });
    // A device is running first, so the failed request below also has to close it.
    ASSERT_EQ (dm.setAudioDeviceSetup (namedSetup ("Card A"), true), "");

    // Both names are missing, but only the output is reported.
    EXPECT_EQ (dm.setAudioDeviceSetup (namedSetup ("Nope", "Gone"), true), "No such device: Nope");
    EXPECT_EQ (dm.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (dm.getAudioDeviceSetup().outputDeviceName, "");

    // A valid output is not opened alone when the input is missing; the whole request fails.
    EXPECT_EQ (dm.setAudioDeviceSetup (namedSetup ("Card A", "Gone"), true), "No such device: Gone");
    EXPECT_EQ (dm.getCurrentAudioDevice(), nullptr);
}

TEST (DeviceManager, NamesDifferingInCaseOrSpacesOpenTheListedDevice)
{
    TestDeviceManager dm ({ fakeDevice ("Card A") });

    EXPECT_EQ (dm.setAudioDeviceSetup (namedSetup ("  card a "), true), "");
    ASSERT_NE (dm.fakeDevice(), nullptr);
    EXPECT_TRUE (dm.fakeDevice()->isPlaying());
    // The setup reports the name as listed, not as it was typed.
    EXPECT_EQ (dm.getAudioDeviceSetup().outputDeviceName, "Card A");
}

TEST (DeviceManager, CreateAndOpenFailuresReturnTheirTextsAndClearTheNames)
{
    // One device for each way to fail: creation gives no device and no text of its own, creation
    // gives its own error, and opening is refused.
    auto broken = fakeDevice ("Broken");
    broken.failToCreate = true;
    auto busy = fakeDevice ("Busy");
    busy.createError = "Device is busy";
    auto picky = fakeDevice ("Picky");
    // The only rate offered is also the one refused, so whichever rate the manager picks, opening
    // fails.
    picky.sampleRates = { 48000.0 };
    picky.refusedRates = { 48000.0 };

    TestDeviceManager dm ({ broken, busy, picky });

    EXPECT_EQ (dm.setAudioDeviceSetup (namedSetup ("Broken"), true), createFailureText);
    EXPECT_EQ (dm.getCurrentAudioDevice(), nullptr);

    EXPECT_EQ (dm.setAudioDeviceSetup (namedSetup ("Busy"), true), "Device is busy");
    EXPECT_EQ (dm.getCurrentAudioDevice(), nullptr);

    EXPECT_EQ (dm.setAudioDeviceSetup (namedSetup ("Picky"), true), "Rate refused: 48000");
    EXPECT_EQ (dm.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (dm.getAudioDeviceSetup().outputDeviceName, "");
    EXPECT_EQ (dm.getAudioDeviceSetup().inputDeviceName, "");
}

TEST (DeviceManager, RateAndBlockSizeChoice)
{
    // `before` is the rate the device has before it is opened, which the manager prefers when the
    // requested rate is not offered.
    struct Case { const char* what; juce::Array<double> offered; double before; double requested; double expectedRate;
                  int requestedSize; int expectedSize; };

    // Third row: neither 0 nor the current 8000 is offered, so the lowest of 96000 and 48000 wins
    // although it is listed last. Fourth row: nothing reaches 44100, so the first entry, 32000, is
    // taken. For the block size 128 is accepted, while 100, 0 and -5 all end at 256.
    const Case cases[] = {
        { "requested rate offered",             { 22050, 44100, 48000 }, 0,     48000, 48000, 128, 128 },
        { "device's current rate offered",      { 22050, 44100, 96000 }, 96000, 12345, 96000, 100, 256 },
        { "lowest offered at 44100 or above",   { 22050, 96000, 48000 }, 8000,  0,     48000, 0,   256 },
        { "first offered when all are lower",   { 32000, 22050 },        0,     0,     32000, -5,  256 },
    };

    for (auto& c : cases)
    {
        // A new manager for each row, so no rate or size carries over from the row before.
        auto options = fakeDevice ("Card");
        options.sampleRates = c.offered;
        options.rateBeforeOpen = c.before;
        TestDeviceManager dm ({ options });

        auto setup = namedSetup ("Card");
        setup.sampleRate = c.requested;
        setup.bufferSize = c.requestedSize;

        ASSERT_EQ (dm.setAudioDeviceSetup (setup, true), "") << c.what;
        EXPECT_EQ (dm.getAudioDeviceSetup().sampleRate, c.expectedRate) << c.what;
        EXPECT_EQ (dm.getAudioDeviceSetup().bufferSize, c.expectedSize) << c.what;
        // The manager's setup and the device itself must agree on the rate.
        EXPECT_EQ (dm.getCurrentAudioDevice()->getCurrentSampleRate(), c.expectedRate) << c.what;
    }
}

TEST (DeviceManager, ChannelSets)
{
    auto options = fakeDevice ("Card");
    options.inputChannelNames = { "In 1", "In 2", "In 3", "In 4" };
    options.outputChannelNames = { "Out 1", "Out 2", "Out 3", "Out 4" };
    TestDeviceManager dm ({ options });

    // Default flags, no inputs wanted: no input channels even with an input name.
    dm.setNumChannelsNeeded (0, 2);
    ASSERT_EQ (dm.setAudioDeviceSetup (namedSetup ("Card", "Card"), true), "");
    EXPECT_TRUE (dm.getAudioDeviceSetup().inputChannels.isZero());
    // Channel sets are bit masks: 3 is binary 11, the first two channels.
    EXPECT_EQ (dm.getAudioDeviceSetup().outputChannels, juce::BigInteger (3));

    // Explicit outputs: three bits make three channels needed.
    auto explicitOuts = dm.getAudioDeviceSetup();
    // With the default flag on, the manager picks the channels itself, so it has to be off for the
    // mask below to count.
    explicitOuts.useDefaultOutputChannels = false;
    explicitOuts.outputChannels = juce::BigInteger (0b1101);
    ASSERT_EQ (dm.setAudioDeviceSetup (explicitOuts, true), "");
    // 0b1101 selects channels 0, 2 and 3. The number needed counts the set bits, giving 3, and not
    // the highest position, which would give 4.
    EXPECT_EQ (dm.getNumOutputChannelsNeeded(), 3);
    EXPECT_EQ (dm.getCurrentAudioDevice()->getActiveOutputChannels(), juce::BigInteger (0b1101));

    // Nothing active on either side (MIDI alone): success, and the device runs with no channel.
    auto none = dm.getAudioDeviceSetup();
    // Starts from the current setup, in which the explicit choice of channels still holds, so the
    // cleared mask is not filled with defaults.
    none.outputChannels.clear();
    ASSERT_EQ (dm.setAudioDeviceSetup (none, true), "");
    ASSERT_NE (dm.fakeDevice(), nullptr);
    EXPECT_TRUE (dm.fakeDevice()->isPlaying());
    EXPECT_TRUE (dm.fakeDevice()->getActiveOutputChannels().isZero());

    // Both names empty: closed.
    EXPECT_EQ (dm.setAudioDeviceSetup (DeviceSetup(), true), "");
    EXPECT_EQ (dm.getCurrentAudioDevice(), nullptr);
}

TEST (DeviceManager, CallbacksAreSummedAndSilenceWithout)
{
    TestDeviceManager dm ({ fakeDevice ("Card") });
    ASSERT_EQ (dm.setAudioDeviceSetup (namedSetup ("Card"), true), "");
    auto* device = dm.fakeDevice();

    auto silent = device->process (64);
    EXPECT_EQ (silent.getMagnitude (0, 64), 0.0f) << "no callback: stale output must be zeroed";

    // Sums of these constants are exact in floating point: 1.75 with all three, 1.25 once b is
    // gone.
    ConstantCallback a (0.25f), b (0.5f), c (1.0f);
    dm.addAudioCallback (&a);
    // The device is already running, so adding a callback starts it at once, before any block
    // arrives.
    EXPECT_EQ (a.numStarts, 1);
    EXPECT_EQ (a.device, device);
    dm.addAudioCallback (&a);
    EXPECT_EQ (a.numStarts, 1) << "a callback is added once";

    dm.addAudioCallback (&b);
    dm.addAudioCallback (&c);

    // Block sizes grow and shrink, so samples left over from a longer block would show in a
    // shorter one.
    for (int block : { 32, 128, 64 })
    {
        auto out = device->process (block);

        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = 0; i < block; ++i)
                ASSERT_FLOAT_EQ (out.getSample (ch, i), 1.75f);
    }

    dm.removeAudioCallback (&b);
    // Removing a callback while the device runs stops it at once; the device goes on with the
    // others.
    EXPECT_EQ (b.numStops, 1);
    EXPECT_FLOAT_EQ (device->process (16).getSample (1, 5), 1.25f);
    // Three blocks came before the removal; the fourth no longer reached b.
    EXPECT_EQ (b.numCalls, 3);

    dm.removeAudioCallback (&a);
    dm.removeAudioCallback (&c);
}

TEST (DeviceManager, CountsTheCallbacksThatReachItsCallbacksAndWhenTheFirstCame)
{
    TestDeviceManager dm ({ fakeDevice ("Card") });
    ASSERT_EQ (dm.setAudioDeviceSetup (namedSetup ("Card"), true), "");
    auto* device = dm.fakeDevice();

    device->process (64);
    EXPECT_EQ (dm.getNumAudioCallbacks(), 0) << "no callback: no audio flowed";
    EXPECT_EQ (dm.getFirstAudioCallbackTime(), 0.0);

    // The one callback writes the outputs itself: nothing of the device's stale data is left.
    ConstantCallback player (0.5f);
    dm.addAudioCallback (&player);
    // Taken after the callback is added but before the first block, so it is a lower bound for the
    // time of the first callback.
    const auto before = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < 3; ++i)
    {
        const auto out = device->process (32);
        EXPECT_FLOAT_EQ (out.getSample (0, 7), 0.5f);
    }

    EXPECT_EQ (dm.getNumAudioCallbacks(), 3);
    const auto first = dm.getFirstAudioCallbackTime();
    EXPECT_GE (first, before);
    EXPECT_LE (first, juce::Time::getMillisecondCounterHiRes());

    device->process (32);
    EXPECT_EQ (dm.getNumAudioCallbacks(), 4);
    // Exact equality is intended: the stored time is set once and later blocks leave it alone.
    EXPECT_EQ (dm.getFirstAudioCallbackTime(), first) << "the first stays the first";
    dm.removeAudioCallback (&player);
}

TEST (DeviceManager, InputLevelIsMeasuredOnlyWhileADisplayHoldsTheMeter)
{
    TestDeviceManager dm ({ fakeDevice ("Card") });
    dm.setNumChannelsNeeded (2, 2);
    ASSERT_EQ (dm.setAudioDeviceSetup (namedSetup ("Card", "Card"), true), "");
    auto* device = dm.fakeDevice();

    device->process (16, 0.5f);
    // This getter is created only after the block has passed, so that block was not measured.
    EXPECT_EQ (dm.getInputLevelGetter()->getCurrentLevel(), 0.0);

    {
        // Must stay alive through the blocks below; measuring ends when this scope does.
        auto meter = dm.getInputLevelGetter();
        device->process (16, 0.5f);   // peak, then held with a slow decay while the input stays level
        EXPECT_NEAR (meter->getCurrentLevel(), 0.5, 1e-4);

        device->process (1000, 0.0f);   // decays by 0.99992 per sample
        // 0.5 * 0.99992^1000 is about 0.4616.
        EXPECT_NEAR (meter->getCurrentLevel(), 0.5 * std::pow (0.99992, 1000), 1e-4);

        // Decay alone would leave about 0.00015 after 100000 samples, so an exact 0 shows that the
        // floor was applied.
        device->process (100000, 0.0f);   // falls below the floor and snaps to 0
        EXPECT_EQ (meter->getCurrentLevel(), 0.0);

        // A single louder sample raises the level at once; only the fall is gradual.
        device->process (1, 0.3f);
        EXPECT_FLOAT_EQ ((float) meter->getCurrentLevel(), 0.3f);
    }

    device->process (16, 0.9f);
    // The block at 0.9 came with no getter held. The level from the last measurement stays and is
    // not reset, so a new getter reads 0.3.
    EXPECT_FLOAT_EQ ((float) dm.getInputLevelGetter()->getCurrentLevel(), 0.3f) << "not measured without a display";
}

TEST (DeviceManager, CloseAndRestartReopensTheSameSetup)
{
    TestDeviceManager dm ({ fakeDevice ("Card A") });
    auto setup = namedSetup ("Card A");
    // Set explicitly and checked again at the end: the restart must bring back the rate as well as
    // the device.
    setup.sampleRate = 96000;
    ASSERT_EQ (dm.setAudioDeviceSetup (setup, true), "");
    auto* before = dm.getCurrentAudioDevice();

    dm.restartLastAudioDevice();
    EXPECT_EQ (dm.getCurrentAudioDevice(), before) << "restart while open does nothing";

    dm.closeAudioDevice();
    EXPECT_EQ (dm.getCurrentAudioDevice(), nullptr);
    // Closing keeps the names in the setup, unlike a failed request, which clears them. The
    // restart depends on them.
    EXPECT_EQ (dm.getAudioDeviceSetup().outputDeviceName, "Card A");

    dm.restartLastAudioDevice();
    // Fetched anew, since the pointer taken before the close no longer refers to an open device.
    ASSERT_NE (dm.fakeDevice(), nullptr);
    EXPECT_TRUE (dm.fakeDevice()->isPlaying());
    EXPECT_EQ (dm.getAudioDeviceSetup().sampleRate, 96000.0);
}

TEST (DeviceManager, DeviceListChangesAreAnnounced)
{
    TestDeviceManager dm ({ fakeDevice ("Card A") });
    auto& type = dm.fakeType();
    ChangeCounter changes (dm);
    // Delivers what is already pending, so the baseline holds only earlier messages and the one
    // notification below adds exactly one.
    changes.settle();
    const auto before = changes.count;

    type.addDevice (fakeDevice ("Card B"));
    type.notifyListChanged();
    EXPECT_EQ (changes.settle(), before + 1);
}

/** A manager with a fake type that lists nothing, then the silent type. */
class NoHardwareDeviceManager : public DeviceManager
{
public:
    NoHardwareDeviceManager() : DeviceManager ({ std::make_shared<VirtualMidiBackend>() }) {}

protected:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        // The array takes ownership of both objects. Their order matters: the first type becomes
        // the current one after a scan, so each test starts on a type without devices.
        types.add (new FakeAudioDeviceType ({}, "Empty"));
        types.add (new NullAudioDeviceType());
    }
};

TEST (DeviceManager, InitialiseDefaultFallsBackToTheSilentDevice)
{
    NoHardwareDeviceManager dm;
    // No inputs and up to 256 outputs are asked for, yet the silent device ends up with its
    // default pair of outputs and no inputs.
    dm.setNumChannelsNeeded (0, 256);

    EXPECT_EQ (dm.initialiseDefault(), "");
    ASSERT_NE (dm.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (dm.getCurrentAudioDevice()->isPlaying());
    EXPECT_EQ (dm.getCurrentAudioDeviceType(), NullAudioDeviceType::typeName);
    EXPECT_EQ (dm.getAudioDeviceSetup().outputChannels, juce::BigInteger (3));
    EXPECT_TRUE (dm.getAudioDeviceSetup().inputChannels.isZero());
}

TEST (DeviceManager, AStoredDeviceThatVanishedWithItsTypeFallsBackToTheSilentDevice)
{
    // The card of the stored type is gone (unplugged, or a machine without sound hardware).
    NoHardwareDeviceManager dm;
    // The stored mask 1100 differs from the default 11, so the channel check below can tell
    // whether the stored channels were wrongly applied to the fallback.
    auto record = juce::parseXML (R"(<DEVICESETUP deviceType="Empty" audioOutputDeviceName="USB Card" audioInputDeviceName="USB Card"
                                         audioDeviceRate="96000.0" audioDeviceOutChans="1100">
                                       <MIDIINPUT name="Keys"/></DEVICESETUP>)");

    // The error of the stored device is returned even though another device now runs, so a text
    // here does not mean that nothing is open.
    EXPECT_EQ (dm.initialise (2, 256, record.get(), true), "No such device: USB Card");
    ASSERT_NE (dm.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (dm.getCurrentAudioDevice()->isPlaying());
    EXPECT_EQ (dm.getCurrentAudioDeviceType(), NullAudioDeviceType::typeName);
    EXPECT_EQ (dm.getAudioDeviceSetup().outputChannels, juce::BigInteger (3)) << "the default channels, not the stored ones";

    // The record still names the absent input, so it comes back when the port does.
    auto xml = dm.createStateXml();
    ASSERT_NE (xml, nullptr);
    ASSERT_NE (xml->getChildByName ("MIDIINPUT"), nullptr);
    EXPECT_EQ (xml->getChildByName ("MIDIINPUT")->getStringAttribute ("name"), "Keys");
}

TEST (DeviceManager, SwitchingTheDeviceTypeOpensItsDefaultDevice)
{
    NoHardwareDeviceManager dm;
    dm.setNumChannelsNeeded (2, 2);
    // Without a scan there are no types yet; it also makes the first of them current.
    dm.scanDevicesIfNeeded();
    EXPECT_EQ (dm.getCurrentAudioDeviceType(), "Empty");

    EXPECT_EQ (dm.setCurrentAudioDeviceType (NullAudioDeviceType::typeName, true), "");
    ASSERT_NE (dm.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (dm.getAudioDeviceSetup().outputDeviceName, "Silent device");
    ASSERT_NE (dm.createStateXml(), nullptr);
    EXPECT_EQ (dm.createStateXml()->getStringAttribute ("deviceType"), NullAudioDeviceType::typeName);

    // A type that lists nothing is still a valid choice: the silent device is closed and no error
    // comes back.
    EXPECT_EQ (dm.setCurrentAudioDeviceType ("Empty", true), "");
    EXPECT_EQ (dm.getCurrentAudioDevice(), nullptr);
    // An unknown type name is ignored without an error, and the current type stays.
    EXPECT_EQ (dm.setCurrentAudioDeviceType ("No such type", true), "");
    EXPECT_EQ (dm.getCurrentAudioDeviceType(), "Empty");
}

} // namespace
} // namespace deduvave::test
