/*
 * Tests a mixer that adds its inputs and divides the sum by one divisor, so that a sum over 1
 * comes out near full scale. MixerRig feeds it constant levels and wires it into a sink whose
 * audio grows with each run, so a test sets levels, runs blocks, then reads output and divisor. A
 * peak above the divisor raises it; from there it falls back to 1 in a straight line over 0.2 s,
 * which is 9600 samples at 48 kHz.
 */
#include "AudioGraph.h"

#include "blocks/audio/AutoMixer.h"

namespace deduvave::test
{
namespace
{

// A mixer fed from a source with one constant channel per mixer input channel.
template <typename Mixer>
struct MixerRig
{
    explicit MixerRig (RunSetup s = { 48000.0, 512, false }, int prepared = 512)
        : setup (s), g (s),
          source (g.add<SourceBlock> (inputs, 0, 0)), sink (g.add<SinkBlock> (outputs, 0, 0)),
          mixer (g.make<Mixer> (Mixer::typeName))
    {
        for (int c = 0; c < inputs; ++c)
            g.wire (source, c, mixer, c);
        for (int c = 0; c < outputs; ++c)
            g.wire (mixer, c, sink, c);
        g.prepare();
    }

    // In a stereo mixer the even channels are left and the odd ones right; a mono mixer ignores
    // `right`.
    void levels (float left, float right = 0.0f)
    {
        for (int c = 0; c < inputs; ++c)
            source.setLevel (c, outputs == 2 && c % 2 == 1 ? right : left);
    }

    // Counts channels, not inputs: AutoMixer4s has 4 inputs of 2 channels, giving 8. A type
    // outside the 4 and 8 pairs counts as 16 inputs.
    static constexpr int inputs = Mixer::channelsPerInput * (std::is_same_v<Mixer, AutoMixer4m> || std::is_same_v<Mixer, AutoMixer4s> ? 4
                                                             : std::is_same_v<Mixer, AutoMixer8m> || std::is_same_v<Mixer, AutoMixer8s> ? 8 : 16);
    static constexpr int outputs = Mixer::channelsPerInput;

    RunSetup setup;
    AudioGraph g;
    SourceBlock& source;
    SinkBlock& sink;
    Mixer& mixer;
};

TEST (AutoMixer, APeakOfTwoReturnsLinearlyToOneOverAFifthOfASecond)
{
    MixerRig<AutoMixer4m> rig;
    rig.levels (0.5f);   // sum 2.0
    rig.g.run (1, 512);
    const auto& out = rig.sink.audio[0];
    EXPECT_FLOAT_EQ (out[0], 1.0f);
    // The gain is ramped across the block, from 1/2 to 1/1.9466667 in 512 steps, the divisor at
    // the block's end being 2 - 512/9600. Sample 511 is one step short of that end.
    EXPECT_NEAR (out[511], 2.0 * (0.5 + 511.0 * (1.0 / 1.9466667 - 0.5) / 512.0), 1e-5);
    EXPECT_NEAR (rig.mixer.getDivisor(), 1.9466667, 1e-6);

    rig.levels (0.25f);  // sum 1.0 from here on
    rig.g.run (17, 512);
    // 18 blocks are 9216 samples, so the divisor stands at 1.04 here, and the next block has to
    // stop at exactly 1 instead of falling below it.
    EXPECT_NEAR (rig.mixer.getDivisor(), 2.0 - 18 * 512 / 9600.0, 1e-9) << "384 steps left after the 18th block";
    rig.g.run (1, 512);
    EXPECT_EQ (rig.mixer.getDivisor(), 1.0);
    EXPECT_NEAR (out.back(), 1.0f, 2e-4) << "the 19th block ramps the gain up to 1 at its end";
    rig.g.run (2, 512);
    EXPECT_FLOAT_EQ (out.back(), 1.0f);
    EXPECT_FLOAT_EQ (out[out.size() - 512], 1.0f);
}

TEST (AutoMixer, QuietSumsPassUnchangedAndOnlyALargerPeakRestartsTheReturn)
{
    MixerRig<AutoMixer8m> rig;
    rig.levels (0.9f / 8.0f);
    rig.g.run (2, 512);
    EXPECT_FLOAT_EQ (peakOf (rig.sink.audio[0]), 0.9f);
    rig.levels (1.0f / 8.0f);
    rig.g.run (1, 512);
    EXPECT_EQ (rig.mixer.getDivisor(), 1.0) << "exactly 1 passes";

    rig.levels (0.25f);      // 2.0
    rig.g.run (1, 512);
    rig.levels (1.5f / 8.0f);
    rig.g.run (1, 512);
    EXPECT_NEAR (rig.mixer.getDivisor(), 2.0 - 1024 / 9600.0, 1e-9) << "1.5 under a divisor above 1.5 changes nothing";
    rig.levels (3.0f / 8.0f);
    rig.g.run (1, 512);
    // The return from 3 is steeper: it covers 2.0 in the same 9600 samples, so one block takes off
    // 0.1067 and leaves 2.8933.
    EXPECT_NEAR (rig.mixer.getDivisor(), 3.0 - 512 * 2.0 / 9600.0, 1e-9) << "3.0 restarts the return from 3";
}

TEST (AutoMixer, AStereoMixerAppliesOneDivisorDrivenByTheLouderSide)
{
    MixerRig<AutoMixer4s> rig;
    rig.levels (0.25f, 0.5f);   // left 1.0, right 2.0
    rig.g.run (1, 512);
    EXPECT_FLOAT_EQ (rig.sink.audio[1][0], 1.0f);
    EXPECT_FLOAT_EQ (rig.sink.audio[0][0], 0.5f);
    EXPECT_NEAR (rig.sink.audio[0][511] * 2.0f, rig.sink.audio[1][511], 1e-6);
}

template <typename Mixer>
void expectSumsAndLimitsInEverySetup (float level)
{
    for (const auto& s : RunSetup::matrix())
    {
        SCOPED_TRACE (std::string (Mixer::typeName) + ", " + s.describe().toStdString());
        MixerRig<Mixer> rig (s);
        rig.levels (level, level / 2.0f);
        // Half a second outlasts the 0.2 s return: a divisor not held up by the sustained sum
        // would be back at 1 and let the whole sum through.
        rig.g.render ((juce::int64) (s.sampleRate / 2));
        const float sumLeft = level * MixerRig<Mixer>::inputs / MixerRig<Mixer>::outputs;
        const auto& left = rig.sink.audio[0];

        if (sumLeft <= 1.0f)
        {
            EXPECT_FLOAT_EQ (peakOf (left), sumLeft);
            EXPECT_FLOAT_EQ (left.front(), sumLeft);
        }
        else
        {
            // A constant sum over 1 keeps the divisor near it; the output stays near full scale.
            EXPECT_NEAR (left.front(), 1.0f, 1e-6);
            EXPECT_LT (peakOf (left), 1.1f);
            EXPECT_GT (left.back(), 0.95f);
        }
    }
}

TEST (AutoMixer, EveryMixerSumsItsInputsInEverySetup)
{
    // The mono mixers get sums of 0.8, which must pass unchanged; the stereo ones get left sums of
    // 2.0, 2.4 and 3.2, which must be limited.
    expectSumsAndLimitsInEverySetup<AutoMixer4m> (0.2f);
    expectSumsAndLimitsInEverySetup<AutoMixer4s> (0.5f);
    expectSumsAndLimitsInEverySetup<AutoMixer8m> (0.1f);
    expectSumsAndLimitsInEverySetup<AutoMixer8s> (0.3f);
    expectSumsAndLimitsInEverySetup<AutoMixer16m> (0.05f);
    expectSumsAndLimitsInEverySetup<AutoMixer16s> (0.2f);
}

TEST (AutoMixer, IsActiveOnlyWithAnInputAndAnOutputWired)
{
    for (auto* name : { "Auto Mixer 4m->1m", "Auto Mixer 16s->1s" })
    {
        AudioGraph g;
        auto& source = g.add<SourceBlock> (2, 0, 0);
        auto& sink = g.add<SinkBlock> (2, 0, 0);
        auto& mixer = g.make (name);
        g.wire (mixer, 0, sink, 0);
        EXPECT_FALSE (mixer.isActive()) << name;
        g.wire (source, 1, mixer, 3);
        EXPECT_TRUE (mixer.isActive()) << name;
        g.unwire (mixer, 0, sink, 0);
        EXPECT_FALSE (mixer.isActive()) << name;
    }
}

} // namespace
} // namespace deduvave::test
