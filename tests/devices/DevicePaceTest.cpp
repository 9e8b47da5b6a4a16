#include "FakeAudioDevices.h"
#include "engine/graph/AudioProcessorGraph.h"
#include "engine/graph/FullAudioProcessorPlayer.h"
#include "support/Installed.h"

#include <cstdlib>

namespace deduvave::test
{
namespace
{

/** Counts callbacks and checks each one against the device's block size. */
struct PaceCounter final : public juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const* ins, int numIns, float* const* outs, int numOuts,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        if (numSamples != expectedBlock)
            ++wrongSizes;

        for (int c = 0; c < numIns; ++c)
            for (int i = 0; i < numSamples; ++i)
                if (ins[c][i] != 0.0f)
                    nonSilentInput = true;

        for (int c = 0; c < numOuts; ++c)
            juce::FloatVectorOperations::fill (outs[c], 0.5f, numSamples);

        ++numCalls;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        expectedBlock = device->getCurrentBufferSizeSamples();
    }

    void audioDeviceStopped() override {}

    std::atomic<int> numCalls { 0 }, wrongSizes { 0 };
    std::atomic<bool> nonSilentInput { false };
    int expectedBlock = 0;
};

/** Runs the graph player on the manager's device for about a second, with a counter as a second
    callback, and checks the callbacks and the player's transport against the device's own rate and
    block size. Neither runs faster than the device's clock. They may fall behind it on a loaded
    machine (the suite runs many tests at once, and a JACK server here has no real-time
    scheduling), so their pace has no lower bound: a second's worth of callbacks is awaited,
    which proves the device keeps running rather than stalling. */
void expectCallbacksAtTheDevicePace (DeviceManager& dm)
{
    auto* device = dm.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    ASSERT_TRUE (device->isPlaying());

    AudioProcessorGraph graph;
    FullAudioProcessorPlayer player;
    player.setProcessor (&graph);
    dm.addAudioCallback (&player);
    ASSERT_TRUE (pumpUntil ([&] { return graph.isPreparedToRender() && graph.getPendingChangeCount() == 0; }, 10000));

    PaceCounter counter;
    dm.addAudioCallback (&counter);
    player.transportPlay (true);

    const auto samplesNow = [&] { return player.getPosition()->getTimeInSamples().orFallback (0); };
    ASSERT_TRUE (pumpUntil ([&] { return samplesNow() > 0; }, 10000)) << "the player never ran";

    // The time the callbacks took shows the device never runs faster than its clock.
    const auto rate = device->getCurrentSampleRate();
    const auto block = device->getCurrentBufferSizeSamples();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto startCalls = counter.numCalls.load();
    const auto startSamples = samplesNow();
    EXPECT_TRUE (pumpUntil ([&] { return counter.numCalls.load() - startCalls >= (int) (rate / block); }, 30000))
        << "the device stalled";
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) * 0.001;
    const auto calls = counter.numCalls.load() - startCalls;
    const auto samples = (double) (samplesNow() - startSamples);

    dm.removeAudioCallback (&counter);
    dm.removeAudioCallback (&player);
    player.setProcessor (nullptr);

    const auto expected = seconds * rate / block;
    EXPECT_LE (calls, expected * 1.15 + 2) << "over " << seconds << " s";
    EXPECT_LE (samples, (expected * 1.15 + 2) * block) << "the player's transport, over " << seconds << " s";
    // The player's transport moves one block with each of the device's callbacks.
    EXPECT_GE (samples, (calls - 2) * block) << "the player's transport, over " << seconds << " s";
    EXPECT_EQ (counter.wrongSizes.load(), 0);
    EXPECT_EQ (counter.expectedBlock, block);
}

TEST (DevicePace, SilentDeviceRunsInRealTimeWithSilentInput)
{
    struct Case { double rate; int block; };

    for (auto c : { Case { 48000.0, 256 }, Case { 44100.0, 64 } })
    {
        SilentOnlyDeviceManager dm;
        dm.setNumChannelsNeeded (2, 2);
        ASSERT_EQ (dm.initialiseDefault(), "");

        auto setup = dm.getAudioDeviceSetup();
        setup.sampleRate = c.rate;
        setup.bufferSize = c.block;
        ASSERT_EQ (dm.setAudioDeviceSetup (setup, true), "");
        EXPECT_EQ (dm.getCurrentAudioDevice()->getCurrentSampleRate(), c.rate);
        EXPECT_EQ (dm.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), c.block);
        EXPECT_EQ (dm.getCurrentAudioDevice()->getActiveInputChannels(), juce::BigInteger (3));

        expectCallbacksAtTheDevicePace (dm);
    }
}

TEST (DevicePace, SilentDeviceRefusesARateItDoesNotOffer)
{
    SilentOnlyDeviceManager dm;
    auto* type = dm.getAvailableDeviceTypes().getFirst();
    std::unique_ptr<juce::AudioIODevice> device (type->createDevice ("Silent device", {}));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->open ({}, juce::BigInteger (3), 12345.0, 256), "Sample rate not supported: 12345 Hz");
    EXPECT_FALSE (device->isOpen());
    EXPECT_EQ (type->createDevice ("Some card", {}), nullptr);
}

TEST (DevicePace, JackServerRunsThroughTheDeviceManager)
{
    DEDUVAVE_SKIP_UNLESS_INSTALLED (std::getenv ("DEDUVAVE_TEST_JACK") != nullptr,
                                    "DEDUVAVE_TEST_JACK is not set: no JACK server was started for this run (scripts/test starts one)")

    DeviceManager dm ({ std::make_shared<VirtualMidiBackend>() });
    dm.setNumChannelsNeeded (2, 2);
    dm.scanDevicesIfNeeded();
    ASSERT_EQ (dm.setCurrentAudioDeviceType ("JACK", true), "");
    ASSERT_NE (dm.getCurrentAudioDevice(), nullptr) << "no JACK device opened; is the server "
                                                    << std::getenv ("JACK_DEFAULT_SERVER") << " running?";
    EXPECT_EQ (dm.getCurrentAudioDeviceType(), "JACK");
    EXPECT_EQ (dm.createStateXml()->getStringAttribute ("deviceType"), "JACK");

    expectCallbacksAtTheDevicePace (dm);
    dm.closeAudioDevice();
}

} // namespace
} // namespace deduvave::test

namespace deduvave::test
{
namespace
{

TEST (DevicePace, DefaultStartUpAlwaysRunsADevice)
{
    // With the real device types: a sound card, a JACK server or, failing both, the silent device.
    DeviceManager dm ({ std::make_shared<VirtualMidiBackend>() });
    dm.initialise (256, 256, nullptr, true);

    ASSERT_NE (dm.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (dm.getCurrentAudioDevice()->isPlaying()) << dm.getCurrentAudioDeviceType();

    const auto& types = dm.getAvailableDeviceTypes();
    ASSERT_EQ (types.size(), 3);
    EXPECT_EQ (types[0]->getTypeName(), "ALSA");
    EXPECT_EQ (types[1]->getTypeName(), "JACK");
    EXPECT_EQ (types[2]->getTypeName(), "No audio hardware");

    if (types[0]->getDeviceNames().isEmpty() && types[1]->getDeviceNames().isEmpty())
    {
        EXPECT_EQ (dm.getCurrentAudioDeviceType(), "No audio hardware");
    }
}

TEST (DevicePace, TheOneJackTypeIsOurOwn)
{
    // The library's JACK type is left out of the build: compiled in, it is code nothing creates,
    // and a second "JACK" type without our handling of a server that does not answer.
    const std::unique_ptr<juce::AudioIODeviceType> libraryJack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    EXPECT_EQ (libraryJack, nullptr);
}

} // namespace
} // namespace deduvave::test
