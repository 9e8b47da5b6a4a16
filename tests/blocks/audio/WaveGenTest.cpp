/*
 * Runs a wave generator block inside a small graph and checks its samples, phase, pins and label.
 * WaveRig feeds the block from a source with seven value pins and collects its audio in a sink, so
 * a test schedules inputs first, runs the graph, then reads the output or the phase. Times count
 * in samples from the start of the rig and the sink keeps what earlier runs produced, so a test
 * that has already run blocks schedules from samplesRun and looks at the tail. PinRelay joins in
 * where a property change alters the pins.
 */
#include "AudioGraph.h"

#include "blocks/audio/WaveGen.h"
#include "engine/graph/PinKindChange.h"

namespace deduvave::test
{
namespace
{

// Stands in for the block's canvas item: hands its pin-change messages to the graph.
struct PinRelay : juce::ActionListener
{
    // Registers with the block and unregisters in the destructor, so a relay must be declared
    // after its rig: it is then destroyed first, while the block still exists.
    PinRelay (AudioGraph& graph, InternalPlugin& b) : g (graph), block (b) { block.getCustomActions().addActionListener (this); }
    ~PinRelay() override { block.getCustomActions().removeActionListener (this); }

    void actionListenerCallback (const juce::String& message) override
    {
        PinKindChange::handleMessage (g.graph, g.idOf (block), message);
    }

    AudioGraph& g;
    InternalPlugin& block;
};

// A source, the block and a sink in one graph. The members are initialised in the order they are
// declared, so the graph has to stay above the three references it hands out.
struct WaveRig
{
    explicit WaveRig (RunSetup s = { 44100.0, 64, false })
        : setup (s), g (s),
          source (g.add<SourceBlock> (1, 0, 7)), sink (g.add<SinkBlock> (1, 0, 0)),
          wave (g.make<WaveGen> ("Wave Gen"))
    {
        // Source pin n feeds block input n, which is what lets at() use the Input number directly
        // as the source's pin number. GraphHarness::value marks a value pin; a plain number, as in
        // the wire to the sink, is an audio channel.
        for (int pin = 0; pin < 7; ++pin)
            g.wire (source, GraphHarness::value (pin), wave, GraphHarness::value (pin));
        g.wire (wave, 0, sink, 0);
        g.prepare();
    }

    void at (WaveGen::Input input, double value, double time = 0.0) { source.scheduleValue ((int) input, value, time); }
    const std::vector<float>& out() const { return sink.audio[0]; }

    RunSetup setup;
    AudioGraph g;
    SourceBlock& source;
    SinkBlock& sink;
    WaveGen& wave;
};

TEST (WaveGen, SineStartsAtTheSpecifiedSamplesAndThePhaseStaysInRangeInEverySetup)
{
    for (const auto& s : RunSetup::matrix())
    {
        SCOPED_TRACE (s.describe().toStdString());
        WaveRig rig (s);
        rig.at (WaveGen::frequency, 440.0);
        rig.at (WaveGen::amplitude, 1.0);
        // The extra 1000 samples leave room behind the tenth of a second that is counted below.
        rig.g.render ((juce::int64) (s.sampleRate / 10) + 1000);

        if (s.sampleRate == 44100.0)
        {
            // 440 Hz at 44,100 Hz advances the phase by 2 pi * 440 / 44100 = 0.0626894 a sample,
            // and the sine of that is 0.0626483. The first sample is the sine of 0, so the phase
            // moves on after a sample is made, not before.
            const float expected[] { 0.0f, 0.0626483f, 0.1250505f, 0.1869614f };
            for (size_t i = 0; i < 4; ++i)
                EXPECT_NEAR (rig.out()[i], expected[i], 1e-6) << i;
        }

        // 44 cycles in 0.1 s: 88 sign changes, wherever the callbacks split.
        int crossings = 0;
        const auto n = (size_t) (s.sampleRate / 10);
        for (size_t i = 1; i < n; ++i)
            crossings += (rig.out()[i - 1] < 0.0f) != (rig.out()[i] < 0.0f) ? 1 : 0;
        // At 44,100 Hz the 88th change falls on sample 4410, just past the counted range, so 87 is
        // a correct result too.
        EXPECT_NEAR (crossings, 88, 1);
        // The range is half open: pi itself is allowed, minus pi is not.
        EXPECT_GT (rig.wave.getPhase(), -3.1415927f);
        EXPECT_LE (rig.wave.getPhase(), 3.1415927f);
    }
}

TEST (WaveGen, ThePhaseWrapsBothWaysAndValuesThatAreNoNumberAreIgnored)
{
    struct Case { const char* what; double frequency, phase; };
    // The sizes are chosen to defeat a simple wrap. 3.0e12 Hz is millions of turns a sample, and
    // taking 2 pi from 1.0e30 leaves the number unchanged, so a loop that subtracts until the
    // phase fits would not end.
    const Case cases[] {
        { "negative frequency", -440.0, 0.0 },
        { "huge frequency", 3.0e12, 0.0 },
        { "huge phase", 440.0, 1.0e30 },
        { "huge negative phase", 440.0, -1.0e30 },
        { "infinite phase", 440.0, INFINITY },
        { "infinite frequency", INFINITY, 0.0 },
        { "no-number frequency", std::nan (""), 0.0 },
    };

    for (const auto& c : cases)
    {
        WaveRig rig;
        rig.at (WaveGen::amplitude, 1.0);
        // An ordinary frequency at sample 0 gives the block something to keep when the value at
        // sample 1 is ignored. The sync comes at sample 2 because the phase input has to be there
        // before it is taken over.
        rig.at (WaveGen::frequency, 100.0);
        rig.at (WaveGen::frequency, c.frequency, 1);
        rig.at (WaveGen::phaseInput, c.phase, 1);
        rig.at (WaveGen::sync, 1.0, 2);
        for (int b = 0; b < 20; ++b)
        {
            // One callback at a time, so a phase that leaves the range for a single block is
            // caught as well.
            rig.g.run (1, 64);
            ASSERT_GT (rig.wave.getPhase(), -3.1415927f) << c.what;
            ASSERT_LE (rig.wave.getPhase(), 3.1415927f) << c.what;
        }
        for (float v : rig.out())
            ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 1.0f) << c.what;
    }
}

TEST (WaveGen, EveryWaveformStaysInItsRangeAndKeepsItsPitchWhateverTheSignOfTheFrequency)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        for (int waveform = 0; waveform < 4; ++waveform)
            for (double frequency : { 440.0, -440.0 })
            {
                const auto what = WaveGen::waveformNames()[waveform] + " at " + juce::String (frequency) + " Hz";
                WaveRig rig (s);
                rig.wave.setProperty ("Waveform", waveform, true);
                rig.at (WaveGen::frequency, frequency);
                rig.at (WaveGen::amplitude, 0.5);
                // Needed for the sign count: at a width of 0 or 1 the rectangular wave stays on
                // one level and has no sign changes.
                rig.at (WaveGen::width, 0.5);
                rig.g.render ((juce::int64) (s.sampleRate / 10));

                const auto& out = rig.out();
                EXPECT_LE (peakOf (out), 0.5f + 1e-6f) << what;
                // The lower bound rules out silence and leaves room for samples that miss the
                // exact top of the wave.
                EXPECT_GE (peakOf (out), 0.45f) << what;

                // 44 cycles in 0.1 s, two sign changes each, in either direction of the phase.
                int crossings = 0;
                for (size_t i = 1; i < out.size(); ++i)
                    crossings += (out[i - 1] < 0.0f) != (out[i] < 0.0f) ? 1 : 0;
                EXPECT_NEAR (crossings, 88, 2) << what;
            }
    });
}

TEST (WaveGen, SyncSetsThePhaseFromThePhaseInputOnlyWhenTheLastSyncIsPositive)
{
    WaveRig rig;
    rig.at (WaveGen::amplitude, 1.0);
    rig.at (WaveGen::phaseInput, 4.0);
    rig.at (WaveGen::sync, 1.0);
    rig.g.run (1, 64);
    // 4.0 is above pi, so it wraps to 4.0 - 2 pi = -2.2831855. No frequency is sent, so the phase
    // stands still and can be compared exactly after the whole block.
    EXPECT_EQ (rig.wave.getPhase(), -2.2831855f);

    // Samples 64 to 66 lie in the second callback of 64. The last sync there is 0, so the new
    // phase input of 1.0 must not be taken over.
    rig.at (WaveGen::phaseInput, 1.0, 64);
    rig.at (WaveGen::sync, 1.0, 65);
    rig.at (WaveGen::sync, 0.0, 66);
    rig.g.run (1, 64);
    EXPECT_EQ (rig.wave.getPhase(), -2.2831855f) << "a sync followed by a 0 does not sync";
}

TEST (WaveGen, RectangularAndTriangleFollowTheWidth)
{
    struct Case { int waveform; double width; double fractionHigh; float peak; };
    // fractionHigh is compared for waveform 2 only. The skewed triangle reaches twice the
    // amplitude, hence its peak of 2.0.
    const Case cases[] {
        { 2, 0.25, 0.25, 1.0f }, { 2, 0.0, 0.0, 1.0f }, { 2, 1.0, 1.0, 1.0f },
        { 3, 0.5, 0.5, 1.0f },   { 3, 0.25, -1.0, 2.0f },
    };

    for (const auto& c : cases)
    {
        WaveRig rig;
        rig.wave.setProperty ("Waveform", c.waveform);
        deliverPendingMessages();
        rig.at (WaveGen::frequency, 441.0);
        rig.at (WaveGen::amplitude, 1.0);
        rig.at (WaveGen::width, c.width);
        // 441 Hz at 44,100 Hz is exactly 100 samples a cycle, so a width of 0.25 means 25 high
        // samples in each. The 4416 samples end 16 into a cycle, which the tolerance of 0.01
        // absorbs.
        rig.g.run (69, 64);   // 44 cycles

        const auto& out = rig.out();
        int high = 0;
        float maxStep = 0.0f;
        for (size_t i = 0; i < out.size(); ++i)
        {
            high += out[i] > 0.999f ? 1 : 0;
            if (i > 0)
                maxStep = std::max (maxStep, std::abs (out[i] - out[i - 1]));
        }

        SCOPED_TRACE (juce::String (c.waveform) + " at " + juce::String (c.width));
        EXPECT_NEAR (peakOf (out), c.peak, 0.05);
        if (c.waveform == 2)
        {
            EXPECT_NEAR ((double) high / (double) out.size(), c.fractionHigh, 0.01);
        }
        if (c.waveform == 3 && c.width == 0.5)
        {
            // A symmetric triangle goes from -1 to 1 and back in 100 samples, so it moves 4 / 100
            // = 0.04 a sample.
            EXPECT_LT (maxStep, 0.05f) << "continuous";
        }
        if (c.waveform == 3 && c.width == 0.25)
        {
            EXPECT_GT (maxStep, 1.5f) << "the skewed triangle steps at the switch point";
        }
    }
}

TEST (WaveGen, ATypeSetToAudioRebuildsThePinsAndTheAudioInputModulates)
{
    WaveRig rig;
    PinRelay relay (rig.g, rig.wave);
    rig.wave.setProperty ("FreqType", 0);
    rig.g.settle (10);

    // Input 2, the frequency, becomes the first audio pin, and the value pins behind it move down
    // by one: the old v.3 is now v.2.
    const char* expected[] { "v.0", "v.1", "a.0", "v.2", "v.3", "v.4", "v.5" };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (rig.wave.keyOf ((WaveGen::Input) i), expected[i]);
    EXPECT_EQ (rig.wave.getNumAudioIns(), 1);
    EXPECT_EQ (rig.wave.getNumValueIns(), 6);
    EXPECT_EQ (rig.wave.getTotalNumInputChannels(), 1);
    EXPECT_EQ (rig.wave.getInputPinKeys(), juce::StringArray (expected, 7));

    rig.wave.setProperty ("FreqType", (int) valueSignal);
    rig.g.settle (10);
    rig.wave.setProperty ("FreqType", 0, false);
    // Here changePins is called directly: given the key the frequency had as a value pin, it
    // answers with its key as an audio pin.
    EXPECT_EQ (rig.wave.changePins ("v.2"), "a.0");

    // FM from audio: a constant 441 on the audio pin and no frequency value.
    rig.source.setLevel (0, 441.0f);
    rig.g.wire (rig.source, 0, rig.wave, 0);
    rig.at (WaveGen::amplitude, 1.0, (double) rig.g.samplesRun);   // Amplitude is v.1 whatever FM is
    rig.g.run (69, 64);
    int crossings = 0;
    const auto& out = rig.out();
    // The output also holds the blocks run by settle(), so only the last 4410 samples count: 44.1
    // cycles of 441 Hz. The start is one later because the loop reads the sample before.
    for (size_t i = out.size() - 4410 + 1; i < out.size(); ++i)
        crossings += (out[i - 1] < 0.0f) != (out[i] < 0.0f) ? 1 : 0;
    EXPECT_NEAR (crossings, 88, 1);
    EXPECT_EQ (rig.wave.getCustomActions().labelHook(), "Wave Gen -> Sine");
    EXPECT_FALSE (rig.wave.getCustomActions().labelWithName);
}

TEST (WaveGen, AWaveformOutOfRangeKeepsTheShapeAndEmptiesTheLabelName)
{
    WaveRig rig;
    rig.wave.setProperty ("Waveform", 2);
    rig.wave.setProperty ("Waveform", 9);
    deliverPendingMessages();
    EXPECT_EQ (rig.wave.getCustomActions().labelHook(), "Wave Gen -> ");
    rig.at (WaveGen::frequency, 441.0);
    rig.at (WaveGen::amplitude, 1.0);
    rig.g.run (10, 64);
    // The width is not sent, but a rectangular wave has only these two levels at whatever width,
    // while a sine would fail at once.
    for (float v : rig.out())
        ASSERT_TRUE (v == 1.0f || v == -1.0f) << "still rectangular";
}

} // namespace
} // namespace deduvave::test
