/*
 * Drives FullAudioProcessorPlayer by calling its device callbacks by hand, with no audio hardware,
 * and checks what reaches the processor, the outputs and the transport position. The earlier tests
 * attach a small probe processor directly and work out positions from the number of samples
 * rendered. The later ones use GraphHarness to wire blocks into a graph and render it through the
 * same player. Where a probe is attached, it has to be prepared before a callback runs and
 * detached before it goes out of scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/AllocationCounter.h"
#include "support/GraphHarness.h"
#include "engine/threads/ThreadChecks.h"

using namespace deduvave;
using namespace deduvave::test;
using H = GraphHarness;
using IO = AudioGraphIOProcessor;

namespace
{
    /** Records the channel count and the first sample of every channel of each block it renders. */
    class LayoutProbe : public TestProcessorBase
    {
    public:
        const juce::String getName() const override { return "Probe"; }
        // The reserve covers the widest layout used here, 64 channels, and clear() keeps the
        // capacity, so push_back in processBlock stays within storage obtained before rendering.
        void prepareToPlay (double rate, int) override
        {
            preparedRates.push_back (rate);
            firsts.reserve (128);   // the callback itself must not allocate
        }
        void releaseResources() override { ++releases; }
        void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer&) override
        {
            channels = b.getNumChannels();
            firsts.clear();
            for (int c = 0; c < channels; ++c)
                firsts.push_back (b.getSample (c, 0));
            // Only sample 0 is overwritten, with a value that names its channel. The rest of the
            // block keeps what the player put there, so a test can check the processor's output at
            // sample 0 and the passed-through input at a later sample.
            for (int c = 0; c < channels; ++c)
                b.setSample (c, 0, 10.0f + (float) c);
        }

        // The channel count and firsts describe the latest block only, while releases and
        // preparedRates build up over the probe's life, so tests can count how often it was
        // prepared and released.
        int channels = 0, releases = 0;
        std::vector<float> firsts;
        std::vector<double> preparedRates;
    };

    /** Reads the play head at the start of every block it renders. */
    class PositionProbe : public PassBlock
    {
    public:
        PositionProbe() : PassBlock (0, 1, 0, 0, "Clock") {}
        void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override
        {
            // A block without a play head or position adds no entry, and a position without a
            // sample time adds -1, so neither can pass for a real start at 0.
            if (auto* head = getPlayHead())
                if (auto pos = head->getPosition())
                    samples.push_back (pos->getTimeInSamples().orFallback (-1));
        }
        std::vector<juce::int64> samples;
    };
}

TEST (FullAudioProcessorPlayer, LaysTheDeviceChannelsOutAsOneBufferWithoutAllocatingHoweverWide)
{
    // The cases cover equal counts, more inputs than outputs, more outputs than inputs, and no
    // inputs at all. The processor should see the larger count: 2/40 gives 40 channels and 48/33
    // gives 48.
    struct Case { int ins, outs; };
    // From 32 channels up a buffer that refers to the device's channels keeps its table on the heap.
    const Case cases[] = { { 2, 2 }, { 4, 2 }, { 0, 2 }, { 2, 40 }, { 48, 33 }, { 64, 64 } };

    for (auto& c : cases)
    {
        FullAudioProcessorPlayer player;
        LayoutProbe probe;
        // With the device started first, attaching the probe is what prepares it. That must happen
        // before the measured callback, because the probe reserves its storage in prepareToPlay.
        player.deviceAboutToStart (48000.0, 16, c.ins, c.outs);
        player.setProcessor (&probe);

        // With no inputs the buffer still has one channel, but the callback is told 0. The output
        // buffer is deliberately not cleared: the zeros expected further down have to be written
        // by the player.
        juce::AudioBuffer<float> in (std::max (1, c.ins), 16), out (c.outs, 16);
        for (int ch = 0; ch < c.ins; ++ch)
            for (int i = 0; i < 16; ++i)
                in.setSample (ch, i, 0.5f + (float) ch);

        size_t allocations = 0;
        {
            // The counter lives in its own scope, around the callback alone, so allocations made
            // by the expectations and vectors below are not counted.
            const ScopedAllocationCounter counter;
            player.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), c.ins, out.getArrayOfWritePointers(), c.outs, 16, {});
            allocations = counter.getCount();
        }

        EXPECT_EQ (allocations, 0u) << c.ins << "/" << c.outs;
        EXPECT_EQ (probe.channels, std::max (c.ins, c.outs)) << c.ins << "/" << c.outs;
        std::vector<float> expectedFirsts;
        // For 2/40 this expects 0.5 and 1.5 on the first two channels and silence on the other 38,
        // so channels without an input must be cleared before the processor sees them.
        for (int ch = 0; ch < std::max (c.ins, c.outs); ++ch)
            expectedFirsts.push_back (ch < c.ins ? 0.5f + (float) ch : 0.0f);
        EXPECT_EQ (probe.firsts, expectedFirsts) << c.ins << "/" << c.outs;
        // What the processor left in the buffer goes to the outputs; extra inputs go nowhere.
        for (int ch = 0; ch < c.outs; ++ch)
        {
            // In the 4/2 case output 1 starts with 11, written by the probe, and ends with 1.5,
            // its own input. Inputs 2 and 3 reach the probe but have no output to go to.
            EXPECT_FLOAT_EQ (out.getSample (ch, 0), 10.0f + (float) ch);
            EXPECT_FLOAT_EQ (out.getSample (ch, 15), ch < c.ins ? 0.5f + (float) ch : 0.0f);
        }
        // The probe is declared after the player and so destroyed before it. Detaching it here
        // keeps the player from holding a pointer to a dead processor.
        player.setProcessor (nullptr);
    }
}

TEST (FullAudioProcessorPlayer, PrecisionChangesPrepareOnlyAtTheDeviceRateAndKeepRendering)
{
    FullAudioProcessorPlayer player;
    LayoutProbe probe;
    player.setProcessor (&probe);

    // No device yet: nothing may be prepared at a rate of 0.
    player.setDoublePrecisionProcessing (true);
    EXPECT_TRUE (probe.preparedRates.empty());
    EXPECT_EQ (probe.releases, 0);

    player.deviceAboutToStart (48000.0, 16, 0, 2);
    EXPECT_EQ (probe.preparedRates, std::vector<double> ({ 48000.0 }));

    // While running, a change releases once and prepares again at the device's rate.
    player.setDoublePrecisionProcessing (false);
    EXPECT_EQ (probe.preparedRates, std::vector<double> ({ 48000.0, 48000.0 }));
    EXPECT_EQ (probe.releases, 1);

    juce::AudioBuffer<float> out (2, 16);
    out.clear();
    // A null input array is valid here because the input count is 0. Channel 1 then starts with 10
    // + 1 = 11, which shows that the probe still renders after the precision change.
    player.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 2, 16, {});
    EXPECT_EQ (probe.channels, 2);
    EXPECT_FLOAT_EQ (out.getSample (1, 0), 11.0f);

    player.audioDeviceStopped();
    // Stopping the device releases the processor a second time. The precision change after it must
    // add neither a release nor a prepare, so both counts stay at 2.
    EXPECT_EQ (probe.releases, 2);
    player.setDoublePrecisionProcessing (true);   // stopped: no prepare at a rate of 0
    EXPECT_EQ (probe.preparedRates.size(), 2u);
    EXPECT_EQ (probe.releases, 2);
    player.setProcessor (nullptr);
}

TEST (FullAudioProcessorPlayer, TransportAdvancesOnlyWhilePlaying)
{
    FullAudioProcessorPlayer player;
    LayoutProbe probe;
    player.deviceAboutToStart (44100.0, 441, 0, 2);
    player.setProcessor (&probe);
    juce::AudioBuffer<float> out (2, 441);

    // Renders whole blocks of 441 samples, 10 ms at 44.1 kHz. A total that is no multiple of 441
    // would be rounded up, so the totals passed in are exact multiples.
    auto runSamples = [&] (int total)
    {
        for (int done = 0; done < total; done += 441)
            player.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 2, 441, {});
    };

    runSamples (4410);
    EXPECT_EQ (player.getPosition()->getTimeInSamples().orFallback (-1), 0);

    player.transportPlay (true);
    // 22050 samples are half a second, which is one quarter note at the player's initial 120 BPM.
    // That is still inside the first bar, so the bar start stays at 0.
    runSamples (22050);
    auto pos = *player.getPosition();
    EXPECT_DOUBLE_EQ (*pos.getPpqPosition(), 1.0);
    EXPECT_DOUBLE_EQ (*pos.getPpqPositionOfLastBarStart(), 0.0);
    EXPECT_NEAR (*pos.getTimeInSeconds(), 0.5, 1e-9);

    // Brings the total to 176400 samples: 4 seconds, or 8 quarter notes. This lands exactly on a
    // bar line in 4/4, where the bar start must already be 8 and not still 4.
    runSamples (176400 - 22050);
    pos = *player.getPosition();
    EXPECT_NEAR (*pos.getPpqPosition(), 8.0, 1e-9);
    EXPECT_DOUBLE_EQ (*pos.getPpqPositionOfLastBarStart(), 8.0);

    // Rewinding does not stop playback, so the next block moves the position on from 0 to 441.
    player.transportRewind();
    runSamples (441);
    EXPECT_EQ (player.getPosition()->getTimeInSamples().orFallback (-1), 441);   // continues from 0

    // Suspended or without a processor, nothing moves.
    probe.suspendProcessing (true);
    runSamples (441);
    EXPECT_EQ (player.getPosition()->getTimeInSamples().orFallback (-1), 441);
    probe.suspendProcessing (false);
    player.setProcessor (nullptr);
}

TEST (FullAudioProcessorPlayer, TempoChangesCountOnFromWhereTheyHappenAndStopTwiceRewinds)
{
    FullAudioProcessorPlayer player;
    LayoutProbe probe;
    player.deviceAboutToStart (44100.0, 441, 0, 1);
    player.setProcessor (&probe);
    juce::AudioBuffer<float> out (1, 441);
    auto runSamples = [&] (int total)
    {
        for (int done = 0; done < total; done += 441)
            player.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 1, 441, {});
    };

    player.transportPlay (true);
    runSamples (22050);                                   // 1 quarter note at 120 BPM
    // The quarter notes already played must be kept. Working the position out again from all 66150
    // samples at 60 BPM would give 1.5 instead of 2.
    player.setTempo (60.0);
    runSamples (44100);                                   // 1 more at 60 BPM
    EXPECT_NEAR (*player.getPosition()->getPpqPosition(), 2.0, 1e-9);
    player.setTempo (std::nan (""));                      // ignored
    runSamples (44100);
    EXPECT_NEAR (*player.getPosition()->getPpqPosition(), 3.0, 1e-9);
    EXPECT_DOUBLE_EQ (*player.getPosition()->getBpm(), 60.0);

    player.transportStop();                               // stops where it is
    // Rendering a block after each stop shows that the position also holds while callbacks go on
    // arriving.
    runSamples (441);
    EXPECT_FALSE (player.getPosition()->getIsPlaying());
    EXPECT_NEAR (*player.getPosition()->getPpqPosition(), 3.0, 1e-9);
    player.transportStop();                               // stopped already: back to the start
    runSamples (441);
    EXPECT_EQ (player.getPosition()->getTimeInSamples().orFallback (-1), 0);
    EXPECT_DOUBLE_EQ (*player.getPosition()->getPpqPosition(), 0.0);
    player.setProcessor (nullptr);
}

// A tempo from a project file, a block or a script: brought into the transport bar's range,
// ignored when it is no number, and the position goes on from where it was at the new tempo.
TEST (FullAudioProcessorPlayer, TempoIsBroughtIntoItsRangeAndANonNumberIsIgnored)
{
    const auto inf = std::numeric_limits<double>::infinity();
    // Finite requests outside 1 to 400 move to the nearest limit, however extreme: 1e300 plays at
    // 400. Infinities are not limited that way but count as no number, so the initial 120 stays.
    struct Case { double requested, played; };
    const Case cases[] = { { 90.0, 90.0 }, { 1.0, 1.0 }, { 400.0, 400.0 }, { 400.5, 400.0 }, { 1e300, 400.0 },
                           { 0.5, 1.0 }, { 0.0, 1.0 }, { -120.0, 1.0 }, { -1e300, 1.0 }, { 1e-300, 1.0 },
                           { std::nan (""), 120.0 }, { inf, 120.0 }, { -inf, 120.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.requested));
        FullAudioProcessorPlayer player;
        LayoutProbe probe;
        player.deviceAboutToStart (48000.0, 480, 0, 1);
        player.setProcessor (&probe);
        juce::AudioBuffer<float> out (1, 480);
        const auto run = [&] (int blocks)
        {
            for (int i = 0; i < blocks; ++i)
                player.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 1, 480, {});
        };

        player.transportPlay (true);
        run (50);                           // half a second at 120: one quarter note
        player.setTempo (c.requested);
        // 100 blocks of 480 samples are one second at 48 kHz, which adds played / 60 quarter notes
        // to the one already counted. A request of 90 gives 1 + 1.5 = 2.5.
        run (100);                          // one second at the tempo played

        const auto position = player.getPosition();
        ASSERT_TRUE (position.hasValue());
        EXPECT_DOUBLE_EQ (*position->getBpm(), c.played);
        const auto ppq = *position->getPpqPosition();
        EXPECT_TRUE (std::isfinite (ppq));
        EXPECT_NEAR (ppq, 1.0 + c.played / 60.0, 1e-9);
        EXPECT_LE (*position->getPpqPositionOfLastBarStart(), ppq);
        player.setProcessor (nullptr);
    }
}

TEST (FullAudioProcessorPlayer, BarStartsFollowTheTimeSignatureInFloatingPoint)
{
    // A bar lasts num * 4 / den quarter notes. For 7/8 that is 3.5, two whole bars fit into 8.5,
    // and the third starts at 7. Integer division would cut the length to 3 and give 6.
    struct Case { int num, den; double expectedBarStart; };
    // After 8.5 quarter notes: 3/4 bars are 3 long (start 6), 6/8 bars 3 long (6), 7/8 bars 3.5 long (7).
    const Case cases[] = { { 3, 4, 6.0 }, { 6, 8, 6.0 }, { 7, 8, 7.0 }, { 4, 4, 8.0 } };

    for (auto& c : cases)
    {
        FullAudioProcessorPlayer player;
        LayoutProbe probe;
        player.deviceAboutToStart (48000.0, 1000, 0, 1);
        player.setProcessor (&probe);
        player.setTimeSignature (c.num, c.den);
        player.transportPlay (true);
        juce::AudioBuffer<float> out (1, 1000);
        for (int i = 0; i < 204; ++i)   // 204000 samples = 8.5 quarter notes at 120 BPM, 48 kHz
            player.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 1, 1000, {});
        EXPECT_DOUBLE_EQ (*player.getPosition()->getPpqPositionOfLastBarStart(), c.expectedBarStart) << c.num << "/" << c.den;
        player.setProcessor (nullptr);
    }
}

TEST (FullAudioProcessorPlayer, RestartAtANewRateReprepares)
{
    H h ({ 44100.0, 64, 0, 1 });
    auto& src = h.add<SourceBlock> (1, 0, 0);
    auto& out = h.addDevice (IO::audioOutputNode);
    h.connect (src, 0, out, 0);
    src.setLevel (0, 0.5f);
    h.prepare();
    h.runThroughPlayer (1);
    EXPECT_FLOAT_EQ (h.output[0].back(), 0.5f);

    // Restarts the device directly on the player, without the harness's prepare(). The graph takes
    // the new rate at once, but what it renders has to be rebuilt first.
    h.player.deviceAboutToStart (96000.0, 128, 0, 1);
    EXPECT_DOUBLE_EQ (h.graph.getSampleRate(), 96000.0);
    std::thread audioThread ([&] { h.runThroughPlayer (1, 128); });   // not the message thread
    // Joining before the output is read keeps the two threads from touching the harness at the
    // same time.
    audioThread.join();
    EXPECT_FLOAT_EQ (h.output[0].back(), 0.0f);   // silent until the rebuild
    // Lets the pending rebuild finish. After it the source is heard again and has itself been
    // prepared at 96 kHz.
    h.settle();
    h.runThroughPlayer (1, 128);
    EXPECT_FLOAT_EQ (h.output[0].back(), 0.5f);
    EXPECT_DOUBLE_EQ (src.getSampleRate(), 96000.0);
}

TEST (FullAudioProcessorPlayer, DoublePrecisionRunsTheDoubleSequenceAndSingleBlocksKeepTheirEvents)
{
    H h ({ 44100.0, 64, 1, 1, true });
    auto& src = h.add<SourceBlock> (0, 1, 1);
    auto& in = h.addDevice (IO::audioInputNode);
    auto& pass = h.add<PassBlock> (1, 1, 1);
    auto& sink = h.add<SinkBlock> (0, 1, 1);
    auto& out = h.addDevice (IO::audioOutputNode);
    h.connect (in, 0, pass, 0);
    h.connect (pass, 0, out, 0);
    h.connect (src, H::midi (0), pass, H::midi (0));
    h.connect (src, H::value (0), pass, H::value (0));
    h.connect (pass, H::midi (0), sink, H::midi (0));
    h.connect (pass, H::value (0), sink, H::value (0));
    // With blocks of 64 samples, times 70 and 80 both fall in the second block, at offsets 6 and
    // 16. The sink must still report them as absolute times.
    src.scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, 0.5f), 70);
    src.scheduleValue (0, 0.5, 80);
    // The pattern repeats every 7 samples, which does not divide the block size, so a repeated
    // block would show: sample 100 is 0.25, while sample 36, at the same offset one block earlier,
    // is 0.125. Multiples of 0.125 are exact in float and double.
    h.input = [] (int, juce::int64 i) { return (float) (i % 7) * 0.125f; };
    h.prepare();
    EXPECT_TRUE (h.graph.isUsingDoublePrecision());
    // The graph renders in double while this block stays in single precision, so its audio, MIDI
    // and values all have to cross between the two.
    EXPECT_FALSE (pass.isUsingDoublePrecision());
    h.runThroughPlayer (2);

    ASSERT_EQ (sink.midi[0].size(), 1u);
    EXPECT_EQ (sink.midi[0][0].time, 70);
    ASSERT_EQ (sink.values[0].size(), 1u);
    EXPECT_EQ (sink.values[0][0].time, 80.0);
    EXPECT_FLOAT_EQ (h.output[0][100], (float) (100 % 7) * 0.125f);
}

TEST (FullAudioProcessorPlayer, EveryPieceOfASplitCallbackSeesItsOwnStartPosition)
{
    H h ({ 44100.0, 256, 0, 2 });
    auto& clock = h.add<PositionProbe>();
    h.prepare();
    h.player.transportPlay (true);
    // A callback of 1000 samples exceeds the prepared 256 and is split into 256, 256, 256 and 232.
    // The second callback therefore starts at 1000, not at 1024.
    h.runThroughPlayer (1, 1000);
    h.runThroughPlayer (1, 1000);
    EXPECT_EQ (clock.samples, (std::vector<juce::int64> { 0, 256, 512, 768, 1000, 1256, 1512, 1768 }));
}

TEST (FullAudioProcessorPlayer, EndToEndMidiAndValuesThroughTheDeviceCallback)
{
    H h ({ 48000.0, 128, 0, 2 });
    auto& in = h.addDevice (IO::midiInputNode, "Keys");
    auto& values = h.add<SourceBlock> (0, 0, 1);
    auto& first = h.add<PassBlock> (0, 1, 1, 0, "First");
    auto& second = h.add<PassBlock> (0, 1, 1, 0, "Second");
    auto& out = h.addDevice (IO::midiOutputNode, "Synth");
    auto& valueSink = h.add<SinkBlock> (0, 0, 1);
    juce::ReferenceCountedObjectPtr<RecordingMidiSink> synth (new RecordingMidiSink ("Synth"));
    out.setMidiOutput (synth);

    ASSERT_TRUE (h.connect (in, H::midi (0), first, H::midi (0)));
    ASSERT_TRUE (h.connect (first, H::midi (0), second, H::midi (0)));
    ASSERT_TRUE (h.connect (second, H::midi (0), out, H::midi (0)));
    ASSERT_TRUE (h.connect (values, H::value (0), first, H::value (0)));
    ASSERT_TRUE (h.connect (first, H::value (0), second, H::value (0)));
    ASSERT_TRUE (h.connect (second, H::value (0), valueSink, H::value (0)));
    h.prepare();
    // An empty first block moves samplesRun to 128, so the value below is scheduled at a time that
    // differs from its offset within the block.
    h.runThroughPlayer (1);

    H::queueMidi (in, juce::MidiMessage::noteOn (2, 72, 0.9f));
    values.scheduleValue (0, 0.625, (double) h.samplesRun + 17);
    h.runThroughPlayer (1);

    // One callback must carry the note through both blocks to the output, so they have to run in
    // the order of their connections, with no block of delay between them.
    ASSERT_EQ (synth->messages.size(), 1u);
    EXPECT_TRUE (synth->messages[0].isNoteOn());
    EXPECT_EQ (synth->messages[0].getChannel(), 2);
    EXPECT_EQ (synth->messages[0].getNoteNumber(), 72);
    ASSERT_EQ (valueSink.values[0].size(), 1u);
    EXPECT_EQ (valueSink.values[0][0].value, 0.625);
    // samplesRun has moved on by the 128 samples just rendered, so they are taken off again: 256 -
    // 128 + 17 = 145, the time that was scheduled.
    EXPECT_EQ (valueSink.values[0][0].time, (double) h.samplesRun - 128 + 17);
    EXPECT_EQ (first.runs, 2);
    EXPECT_EQ (second.runs, 2);
}

TEST (FullAudioProcessorPlayer, ZeroBlockSizeAndNonRealtimeNeverHang)
{
    H h ({ 44100.0, 0, 0, 2 });
    auto& src = h.add<SourceBlock> (2, 0, 0);
    auto& out = h.addDevice (IO::audioOutputNode);
    h.connect (src, 0, out, 0);
    src.setLevel (0, 0.5f);
    h.prepare();
    // The graph was prepared with a block size of 0, yet 1000 samples must still be rendered in
    // full, up to the last one checked here.
    h.run (1, 1000);
    EXPECT_FLOAT_EQ (h.output[0].back(), 0.5f);

    // Offline rendering from another thread while the caller holds the processor's lock: the
    // rebuild does not need that lock, so the wait ends.
    h.graph.setNonRealtime (true);
    h.graph.prepareToPlay (44100.0, 256);
    h.graph.releaseResources();
    std::atomic<bool> done { false };
    auto renderer = std::thread ([&]
    {
        const deduvave::ScopedAudioThread audioThread;
        // The lock is held throughout processBlock. If rebuildNow() on the test's thread needed it
        // too, each thread would wait for the other and the test would hang instead of failing an
        // expectation.
        const juce::ScopedLock sl (h.graph.getCallbackLock());
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        h.graph.processBlock (buffer, midi);
        done = true;
    });
    // This may run before or after the renderer reaches processBlock, and the render has to finish
    // in both orders.
    h.graph.rebuildNow();
    renderer.join();
    EXPECT_TRUE (done);
}
