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
    auto meter = dm.getInputLevelGetter();

    juce::AudioBuffer<float> in (2, 512), out (2, 512);
    in.clear();
    auto* device = dm.fakeDevice();
    device->processInto (in, out, 512);   // the largest block: scratch space grows here, once

    ScopedAllocationCounter counter;

    for (int i = 0; i < 200; ++i)
        device->processInto (in, out, (i % 2) == 0 ? 512 : 128);

    EXPECT_EQ (counter.getCount(), 0u);
    EXPECT_FLOAT_EQ (out.getSample (1, 5), 0.6f);

    dm.removeAudioCallback (&a);
    dm.removeAudioCallback (&b);
    dm.removeAudioCallback (&c);
}

struct NamedPort final : public MidiInputPort
{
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
    EXPECT_EQ (dm.midiPorts->readOutput ("Synth").size(), 200u);

    dm.removeMidiInputCallback ("Keys", &byName);
    dm.removeMidiInputCallback ("", &all);
}

} // namespace
} // namespace deduvave::test
