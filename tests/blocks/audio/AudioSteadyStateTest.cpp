#include "AudioGraph.h"
#include "engine/threads/ThreadChecks.h"

#include "blocks/audio/Gain.h"
#include "blocks/audio/WaveGen.h"
#include "support/AllocationCounter.h"

#include <thread>

namespace deduvave::test
{
namespace
{

const juce::StringArray dspTypes { "Gain", "Noise", "Wave Gen", "ADSR",
                                   "Auto Mixer 4m->1m", "Auto Mixer 4s->1s", "Auto Mixer 8m->1m",
                                   "Auto Mixer 8s->1s", "Auto Mixer 16m->1m", "Auto Mixer 16s->1s" };

// Every type with every input wired to a busy source and its outputs to a sink.
void wireEveryType (AudioGraph& g, SourceBlock& source, PassBlock& sink, const juce::StringArray& types)
{
    for (const auto& name : types)
    {
        auto& block = g.make (name);
        for (int c = 0; c < juce::jmin (2, block.getNumAudioIns()); ++c)
            g.wire (source, c, block, c);
        for (int pin = 0; pin < juce::jmin (8, block.getNumValueIns()); ++pin)
            g.wire (source, GraphHarness::value (pin), block, GraphHarness::value (pin));
        for (int c = 0; c < juce::jmin (2, block.getNumAudioOuts()); ++c)
            g.wire (block, c, sink, c);
        for (int pin = 0; pin < juce::jmin (8, block.getNumValueOuts()); ++pin)
            g.wire (block, GraphHarness::value (pin), sink, GraphHarness::value (pin));
    }
}

TEST (AudioBlocksSteadyState, EveryTypeRendersWithoutAllocatingOnceWarm)
{
    for (const auto& type : dspTypes)
    {
        AudioGraph g (48000.0, 64);
        auto& source = g.add<SourceBlock> (2, 0, 8);
        source.setLevel (0, 0.7f);
        source.setLevel (1, 0.4f);
        auto& sink = g.add<PassBlock> (2, 0, 8);
        wireEveryType (g, source, sink, { type });
        g.prepare();

        constexpr int blocks = 400;
        for (juce::int64 b = 0; b < blocks; ++b)
            for (int pin = 0; pin < 8; ++pin)
                source.scheduleValue (pin, (pin == 0 ? 200.0 : 0.5) + (double) ((b + pin) % 5), (double) (b * 64 + 5 * pin));

        g.run (100);
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        const ScopedAudioThread audioThread;   // these callbacks stand for the device's
        const ScopedAllocationCounter allocations;
        for (int b = 100; b < blocks; ++b)
            g.graph.processBlock (buffer, midi);

        EXPECT_EQ (allocations.getCount(), 0u) << type;
    }
}

TEST (AudioBlocksSteadyState, TheWidestMixerAllocatesNothingOfItsOwn)
{
    AudioGraph g (48000.0, 64);
    auto& mixer = g.make ("Auto Mixer 16s->1s");
    auto& source = g.add<SourceBlock> (2, 0, 0);
    g.wire (source, 0, mixer, 0);
    g.wire (mixer, 0, g.add<PassBlock> (2, 0, 0), 0);
    g.prepare();

    juce::AudioBuffer<float> audio (32, 64);
    audio.clear();   // a new buffer holds whatever the heap held: NaNs now and then
    juce::MidiBuffer noMidi;
    MidiBuffers midi;
    ValueBuffers values;
    midi.ensureStorageAllocated (1);
    values.ensureStorageAllocated (1);
    const ScopedAudioThread audioThread;   // these calls stand for the graph's
    for (int b = 0; b < 50; ++b)
    {
        for (int c = 0; c < 32; ++c)
            audio.getWritePointer (c)[0] = 0.2f;   // a sum of 3.2: the divisor works
        if (b == 10)
        {
            const ScopedAllocationCounter allocations;
            for (int k = 0; k < 100; ++k)
                mixer.processBlock (audio, midi, values);
            EXPECT_EQ (allocations.getCount(), 0u);
        }
        mixer.processBlock (audio, midi, values);
    }
    // The divisor follows the sum with a smoothing step, so the output may pass full scale by
    // a fraction of a percent while it settles (the benchmark's peak is 1.004).
    EXPECT_LE (audio.getMagnitude (0, 0, 64), 1.01f);
    EXPECT_GT (audio.getMagnitude (0, 0, 64), 0.0f);
}

TEST (AudioBlocksCrossThread, LevelsAndWaveformsWrittenWhileAnotherThreadRenders)
{
    AudioGraph g (48000.0, 64);
    auto& source = g.add<SourceBlock> (1, 0, 2);
    source.setLevel (0, 1.0f);
    auto& sink = g.add<SinkBlock> (1, 0, 0);
    auto& gain = g.make<Gain> ("Gain");
    auto& wave = g.make<WaveGen> ("Wave Gen");
    g.wire (source, 0, gain, 0);
    g.wire (gain, 0, sink, 0);
    auto& waveSink = g.add<PassBlock> (1, 0, 0);
    g.wire (source, GraphHarness::value (0), wave, GraphHarness::value (0));
    g.wire (source, GraphHarness::value (1), wave, GraphHarness::value (1));
    g.wire (wave, 0, waveSink, 0);
    g.prepare();
    source.scheduleValue (0, 300.0, 0);
    source.scheduleValue (1, 1.0, 0);

    // The audio thread renders while this one changes the level and the waveform; a third
    // thread sets the level too (its change reaches the block through the message thread).
    std::atomic<bool> stop { false };
    std::atomic<int> rendered { 0 };
    std::thread audio ([&]
    {
        const ScopedAudioThread audioThread;
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            g.graph.processBlock (buffer, midi);
            ++rendered;
        }
    });

    std::thread other ([&] { for (int i = 0; i < 200; ++i) gain.setProperty ("Level", 0.5 + (i % 4)); });
    for (int i = 0; i < 300; ++i)
    {
        gain.setProperty ("Level", 0.25 * (i % 8));
        wave.setProperty ("Waveform", i % 4);
        pumpMessages (1);
    }
    other.join();
    gain.setProperty ("Level", 2.0);
    deliverPendingMessages();
    pumpUntil ([&] { return rendered.load() > 2000; }, 5000);
    const int before = rendered.load();
    pumpUntil ([&] { return rendered.load() > before + 50; }, 5000);
    stop = true;
    audio.join();

    EXPECT_EQ (gain.getLevel(), 2.0);
    // every sample that came out is the input times one of the levels that were set
    for (float v : sink.audio[0])
        ASSERT_TRUE (v == 0.0f || v == 0.25f || v == 0.5f || v == 0.75f || v == 1.0f || v == 1.25f || v == 1.5f
                     || v == 1.75f || v == 2.0f || v == 2.5f || v == 3.5f) << v;
    EXPECT_EQ (sink.audio[0].back(), 2.0f);
}

} // namespace
} // namespace deduvave::test
