/*
 * Sends MIDI from a virtual input to a virtual output in step with the silent device's audio
 * blocks. The manager hands input messages to a collector; on each block the callback empties the
 * collector into a buffer and passes that to the output sink. The ports must be enabled before the
 * sink is fetched, and blocks must be running before messages are sent.
 */
#include "FakeAudioDevices.h"

namespace deduvave::test
{
namespace
{

/** Stands in for the player and a graph whose MIDI input node is wired straight to a MIDI output
    node: each audio block takes what the input collector queued and sends it to the output sink. */
struct MidiThroughCallback final : public juce::AudioIODeviceCallback
{
    MidiThroughCallback (juce::MidiMessageCollector& c, MidiOutputSink::Ptr s) : collector (c), sink (std::move (s))
    {
        // Reserves space up front, so that ordinary blocks need no allocation in the audio
        // callback.
        block.ensureSize (4096);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        // The collector turns arrival times into sample positions, so it needs the device's rate
        // before the first block.
        collector.reset (device->getCurrentSampleRate());
    }

    void audioDeviceStopped() override {}

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outs, int numOuts, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int c = 0; c < numOuts; ++c)
            juce::FloatVectorOperations::clear (outs[c], numSamples);

        // The collector adds to the buffer, so without this the previous block's messages would be
        // sent again.
        block.clear();
        collector.removeNextBlockOfMessages (block, numSamples);

        if (sink != nullptr)
            sink->sendBlockOfMessagesNow (block);

        ++blocks;
    }

    juce::MidiMessageCollector& collector;
    MidiOutputSink::Ptr sink;
    juce::MidiBuffer block;
    std::atomic<int> blocks { 0 };
};

TEST (MidiEndToEnd, VirtualInputReachesVirtualOutputThroughTheSilentDevice)
{
    SilentOnlyDeviceManager dm;
    dm.midiPorts->createInput ("Keys");
    dm.midiPorts->createOutput ("Synth");

    dm.setNumChannelsNeeded (0, 2);
    ASSERT_EQ (dm.initialiseDefault(), "");
    ASSERT_NE (dm.getCurrentAudioDevice(), nullptr);
    dm.setMidiInputEnabled ("Keys", true);
    dm.setMidiOutputEnabled ("Synth", true);

    juce::MidiMessageCollector inputNode;
    dm.addMidiInputCallback ("Keys", &inputNode);
    MidiThroughCallback player (inputNode, dm.getMidiOutputSink ("Synth"));
    dm.addAudioCallback (&player);
    // At least three blocks have run by then, so the collector has its rate before the first
    // message.
    ASSERT_TRUE (pumpUntil ([&] { return player.blocks.load() > 2; }));

    const juce::uint8 activeSensing = 0xfe;
    dm.midiPorts->sendToInput ("Keys", juce::MidiMessage::noteOn (3, 61, (juce::uint8) 99));
    dm.midiPorts->sendToInput ("Keys", juce::MidiMessage (&activeSensing, 1));
    dm.midiPorts->sendToInput ("Keys", juce::MidiMessage::midiClock());
    dm.midiPorts->sendToInput ("Keys", juce::MidiMessage::noteOff (3, 61));

    // Four messages go in and three come out: active sensing is dropped, while the clock (0xf8)
    // passes.
    const auto received = dm.midiPorts->waitForOutput ("Synth", 3, 3000);
    // Stops the blocks before the collector and the callback, both locals, are destroyed.
    dm.removeAudioCallback (&player);
    dm.removeMidiInputCallback ("Keys", &inputNode);

    ASSERT_EQ (received.size(), 3u);
    EXPECT_TRUE (received[0].isNoteOn());
    EXPECT_EQ (received[0].getChannel(), 3);
    EXPECT_EQ (received[0].getNoteNumber(), 61);
    EXPECT_EQ (received[1].getRawData()[0], 0xf8);
    EXPECT_TRUE (received[2].isNoteOff());

    for (auto& m : received)
    {
        // Timestamps are sample offsets within a block, so they run from 0 to the buffer size
        // minus 1.
        EXPECT_GE (m.getTimeStamp(), 0.0);
        EXPECT_LT (m.getTimeStamp(), dm.getCurrentAudioDevice()->getCurrentBufferSizeSamples());
    }
}

} // namespace
} // namespace deduvave::test
