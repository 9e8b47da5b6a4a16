/*
 * Drives a device manager with fake audio and MIDI devices on the test's own thread and counts the
 * heap allocations made meanwhile. Each test does its set-up first, opens a counting scope around
 * the calls under test, and expects the count to be zero. The samples or messages that came out
 * are then checked as well, so a path that skipped its work would not pass. Audio enters through
 * the fake device's processInto and reaches the registered callbacks through the manager; MIDI
 * enters through the manager's dispatch function and leaves through an output sink.
 */
#include "FakeAudioDevices.h"
#include "support/AllocationCounter.h"

namespace deduvave::test
{
namespace
{

TEST (DevicesAllocation, AudioCallbackWithSeveralCallbacksAndTheMeterAllocatesNothing)
{
    TestDeviceManager dm ({ fakeDevice ("Card") });
    dm.setNumChannelsNeeded (2, 2);
    DeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = setup.inputDeviceName = "Card";
    ASSERT_EQ (dm.setAudioDeviceSetup (setup, true), "");

    ConstantCallback a (0.1f), b (0.2f), c (0.3f);
    dm.addAudioCallback (&a);
    dm.addAudioCallback (&b);
    dm.addAudioCallback (&c);
    // Held to the end of the test because the input level is measured only while somebody holds
    // the getter; without it the metering code would not be part of the count.
    auto meter = dm.getInputLevelGetter();

    juce::AudioBuffer<float> in (2, 512), out (2, 512);
    // A new AudioBuffer holds undefined samples, and the meter reads this input.
    in.clear();
    auto* device = dm.fakeDevice();
    device->processInto (in, out, 512);   // the largest block: scratch space grows here, once

    // Created after the first block, so the growth of the scratch space is not counted.
    ScopedAllocationCounter counter;

    for (int i = 0; i < 200; ++i)
        device->processInto (in, out, (i % 2) == 0 ? 512 : 128);

    EXPECT_EQ (counter.getCount(), 0u);
    // 0.1 + 0.2 + 0.3 = 0.6. The last pass (i = 199) is a 128-sample block, so sample 5 was
    // written by it.
    EXPECT_FLOAT_EQ (out.getSample (1, 5), 0.6f);

    // The callbacks are destroyed before the manager, which still holds their addresses, so they
    // must be taken out first.
    dm.removeAudioCallback (&a);
    dm.removeAudioCallback (&b);
    dm.removeAudioCallback (&c);
}

/** Writes its input plus a constant, so that a piece run at the wrong place shows. */
struct InputPlusCallback final : public juce::AudioIODeviceCallback
{
    explicit InputPlusCallback (float v) : value (v) {}

    void audioDeviceIOCallbackWithContext (const float* const* ins, int numIns, float* const* outs, int numOuts, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int c = 0; c < numOuts; ++c)
            for (int i = 0; i < numSamples; ++i)
                outs[c][i] = (c < numIns && ins[c] != nullptr ? ins[c][i] : 0.0f) + value;
        // Adds up over calls, so a block delivered in several pieces still gives its full length.
        samples += numSamples;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    const float value;
    juce::int64 samples = 0;
};

// From the first callback after the device starts, whatever the number of callbacks, and also
// when the device hands over more samples than it announced (a JACK server whose buffer size
// was changed): every callback gets every sample, each at its place.
TEST (DevicesAllocation, TheFirstCallbacksAndLongerOnesAllocateNothing)
{
    struct Case { int numCallbacks; int callbackSize; };
    // The device is set to 256 samples below. 4096 is sixteen times that, while 1000 is three
    // times 256 with 232 left over, which covers an uneven last piece.
    const Case cases[] { { 1, 256 }, { 3, 256 }, { 3, 100 }, { 3, 4096 }, { 2, 1000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.numCallbacks) + " callbacks of " + juce::String (c.callbackSize) + " samples");
        TestDeviceManager dm ({ fakeDevice ("Card") });
        dm.setNumChannelsNeeded (2, 2);

        // The manager is given raw pointers; unique_ptr keeps each callback at its address when
        // the vector grows.
        std::vector<std::unique_ptr<InputPlusCallback>> callbacks;
        for (int i = 0; i < c.numCallbacks; ++i)
        {
            callbacks.push_back (std::make_unique<InputPlusCallback> (0.25f * (float) (i + 1)));
            dm.addAudioCallback (callbacks.back().get());
        }

        DeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = setup.inputDeviceName = "Card";
        setup.bufferSize = 256;
        ASSERT_EQ (dm.setAudioDeviceSetup (setup, true), "");

        juce::AudioBuffer<float> in (2, c.callbackSize), out (2, c.callbackSize);
        // Neighbouring samples and the two channels differ. Sample 256 holds 256 % 7 = 4 and
        // sample 0 holds 0, so a piece shifted by one device buffer gives wrong sums.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.callbackSize; ++i)
                in.setSample (ch, i, (float) (i % 7) + (float) ch * 0.5f);

        size_t allocations = 0;
        {
            // No warm-up block here: the very first callback is counted. The count is copied out
            // so that the checks run after the counter's scope has ended.
            const ScopedAllocationCounter counter;
            for (int k = 0; k < 3; ++k)
                dm.fakeDevice()->processInto (in, out, c.callbackSize);
            allocations = counter.getCount();
        }

        EXPECT_EQ (allocations, 0u);
        int wrong = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.callbackSize; ++i)
            {
                // Every callback adds the input once plus its own constant. With three callbacks
                // and an input of 4.5 this is 3 * 4.5 + 0.25 + 0.5 + 0.75 = 15.
                float expected = 0.0f;
                for (int k = 0; k < c.numCallbacks; ++k)
                    expected += in.getSample (ch, i) + 0.25f * (float) (k + 1);
                // Mismatches are counted so that a fault gives one failure per case, not one for
                // each sample.
                wrong += std::abs (out.getSample (ch, i) - expected) > 1.0e-4f ? 1 : 0;
            }
        EXPECT_EQ (wrong, 0);
        for (auto& cb : callbacks)
            EXPECT_EQ (cb->samples, 3 * c.callbackSize);

        for (auto& cb : callbacks)
            dm.removeAudioCallback (cb.get());
    }
}

struct NamedPort final : public MidiInputPort
{
    // Copying a juce::String shares its text, so returning the name by value allocates nothing
    // inside the counted loop.
    juce::String getName() const override { return name; }
    const juce::String name { "Keys" };
    void start() override {}
    void stop() override {}
};

struct CountingCallback final : public juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override { ++count; }
    int count = 0;
};

TEST (DevicesAllocation, MidiDispatchAndSendingAllocateNothing)
{
    TestDeviceManager dm ({});
    dm.midiPorts->createInput ("Keys");
    dm.midiPorts->createOutput ("Synth");
    dm.setMidiInputEnabled ("Keys", true);
    dm.setMidiOutputEnabled ("Synth", true);

    CountingCallback byName, all;
    dm.addMidiInputCallback ("Keys", &byName);
    dm.addMidiInputCallback ("", &all);

    // The port, the note, the sink and the block are all made before counting starts, leaving only
    // dispatch and sending in the loop.
    NamedPort port;
    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    auto sink = dm.getMidiOutputSink ("Synth");
    juce::MidiBuffer block;
    block.addEvent (note, 3);
    block.addEvent (juce::MidiMessage::noteOff (1, 60), 40);

    {
        ScopedAllocationCounter counter;

        for (int i = 0; i < 100; ++i)
        {
            dm.handleIncomingMidiMessageInt (port, note);
            sink->sendBlockOfMessagesNow (block);
        }

        EXPECT_EQ (counter.getCount(), 0u);
    }

    EXPECT_EQ (byName.count, 100);
    EXPECT_EQ (all.count, 100);
    // 100 blocks with two events each, note on and note off.
    EXPECT_EQ (dm.midiPorts->readOutput ("Synth").size(), 200u);

    dm.removeMidiInputCallback ("Keys", &byName);
    dm.removeMidiInputCallback ("", &all);
}

} // namespace
} // namespace deduvave::test
