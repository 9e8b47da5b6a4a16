/*
 * Tests a gain block and a noise block inside a small audio graph. The gain's output is its input
 * times the level property times the last control value, with one factor for a whole block;
 * GainRig feeds it audio at 0.5, so an expected output is 0.5 x level x control. Control values
 * are scheduled at sample times before the run that reaches them. Noise has no input to compare
 * with, so its output is judged by range, spread and mean over many samples. Both blocks are also
 * checked for being active only while wired.
 */
#include "AudioGraph.h"

#include "blocks/audio/Gain.h"
#include "blocks/audio/Noise.h"
#include "inspector/PropertyListBuilder.h"
#include "ui/structure/BlockGestureOf.h"

namespace deduvave::test
{
namespace
{

// A Gain between a source of constant audio and a sink, its control from a value source.
struct GainRig
{
    explicit GainRig (RunSetup s = { 48000.0, 64, false })
        : setup (s), g (s),
          source (g.add<SourceBlock> (1, 0, 1)), sink (g.add<SinkBlock> (1, 0, 0)),
          gain (g.make<Gain> ("Gain"))
    {
        source.setLevel (0, 0.5f);
        g.wire (source, 0, gain, 0);
        g.wire (gain, 0, sink, 0);
        g.wire (source, GraphHarness::value (0), gain, GraphHarness::value (0));
        g.prepare();
    }

    /** Runs and returns the output level at the end. */
    float runAndRead (juce::int64 samples = 2048)
    {
        g.render (samples);
        return sink.audio[0].back();
    }

    RunSetup setup;
    AudioGraph g;
    SourceBlock& source;
    SinkBlock& sink;
    Gain& gain;
};

TEST (Gain, ScalesByLevelTimesTheLastControlOfABlockInEverySetup)
{
    for (const auto& s : RunSetup::matrix())
    {
        SCOPED_TRACE (s.describe().toStdString());
        GainRig rig (s);
        EXPECT_FLOAT_EQ (rig.runAndRead(), 0.5f) << "level 1, control 1 at the start: unchanged";

        rig.gain.setProperty ("Level", 0.5);
        // Times count from the start of the graph, so samplesRun places these events 2 and 3
        // samples into the next run. The later one, 4.0, wins: 0.5 x 0.5 x 4 = 1.0.
        rig.source.scheduleValue (0, 2.0, (double) rig.g.samplesRun + 2);
        rig.source.scheduleValue (0, 4.0, (double) rig.g.samplesRun + 3);
        EXPECT_FLOAT_EQ (rig.runAndRead(), 1.0f) << "0.5 x 4: the last control event counts";

        rig.source.scheduleValue (0, 0.0, (double) rig.g.samplesRun);
        rig.runAndRead();
        EXPECT_EQ (peakOf (rig.sink.audio[0], rig.sink.audio[0].size() - 1000), 0.0f) << "control 0 silences";
    }
}

TEST (Gain, TheFactorChangesAtBlockBoundariesOnly)
{
    GainRig rig;
    // The event falls on sample 10, yet samples 0 to 9 must carry the factor 2 as well: 0.5 x 2 =
    // 1.0 across the block.
    rig.source.scheduleValue (0, 2.0, 10);
    rig.g.run (1, 64);
    for (int i = 0; i < 64; ++i)
        ASSERT_FLOAT_EQ (rig.sink.audio[0][(size_t) i], 1.0f) << i;
}

TEST (Gain, RemovingTheControlWireBringsTheFactorBackToOne)
{
    GainRig rig;
    rig.source.scheduleValue (0, 0.25, 0);
    EXPECT_FLOAT_EQ (rig.runAndRead (256), 0.125f);

    rig.g.unwire (rig.source, GraphHarness::value (0), rig.gain, GraphHarness::value (0));
    EXPECT_FLOAT_EQ (rig.runAndRead (256), 0.5f) << "not the engine's 0 for a removed wire";
}

TEST (Gain, LevelIsKeptWithinZeroToTenAndTextThatIsNoNumberChangesNothing)
{
    GainRig rig;
    struct Case { juce::var typed; double kept; };
    // The order matters: NaN and infinity must leave the 2.5 of the case before them in place,
    // whereas 12 and -3 are moved to the nearer limit.
    for (const auto& c : { Case { 12.0, 10.0 }, Case { -3.0, 0.0 }, Case { 2.5, 2.5 }, Case { std::nan (""), 2.5 }, Case { INFINITY, 2.5 } })
    {
        rig.gain.setProperty ("Level", c.typed);
        deliverPendingMessages();
        EXPECT_EQ (rig.gain.getLevel(), c.kept) << c.typed.toString();
        EXPECT_EQ ((double) rig.gain.getProperty ("Level"), c.kept) << c.typed.toString();
    }
    EXPECT_FLOAT_EQ (rig.runAndRead(), 1.25f);
}

TEST (Gain, AControlThatIsNoNumberIsIgnored)
{
    GainRig rig;
    rig.source.scheduleValue (0, 0.5, 0);
    // With blocks of 64, samples 600 and 900 fall in blocks 9 and 14, counted from 0. Each is the
    // only event of its block, so the 0.5 from block 0 must carry on to the end.
    rig.source.scheduleValue (0, std::nan (""), 600);
    rig.source.scheduleValue (0, INFINITY, 900);
    EXPECT_FLOAT_EQ (rig.runAndRead (2048), 0.25f);
    for (float v : rig.sink.audio[0])
        ASSERT_TRUE (std::isfinite (v));
}

TEST (Gain, AltDragChangesTheLevelByAHundredthPerPixelAlongTheLongerAxis)
{
    Gain gain;
    juce::Component surface;
    surface.setBounds (0, 0, 400, 400);
    auto& actions = gain.getCustomActions();
    ASSERT_TRUE (actions.mouseDownHook && actions.dragHook);

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto event = [&] (juce::Point<float> at)
    {
        return juce::MouseEvent (source, at, juce::ModifierKeys::altModifier, 1.0f, 0, 0, 0, 0,
                                 &surface, &surface, juce::Time(), { 200.0f, 200.0f }, juce::Time(), 1, false);
    };

    struct Case { float dx, dy; double level; };
    // Up and right raise the level. 50 across and 20 up give 1.0 + 50 x 0.01 = 1.5, as the shorter
    // axis is left out; 1500 up would give 16 and stops at 10.
    for (const auto& c : { Case { 0, -50, 1.5 }, Case { 50, -20, 1.5 }, Case { -30, 10, 0.7 }, Case { 0, -1500, 10.0 } })
    {
        gain.setLevel (1.0);
        actions.mouseDownHook (blockGestureOf (event ({ 200.0f, 200.0f })));
        actions.dragHook (blockGestureOf (event ({ 200.0f + c.dx, 200.0f + c.dy })));
        deliverPendingMessages();
        EXPECT_NEAR (gain.getLevel(), c.level, 1e-9) << c.dx << ", " << c.dy;
    }
    EXPECT_EQ (actions.labelHook(), juce::String (10.0));
}

TEST (Gain, IsActiveOnlyWithItsInputAndOutputWired)
{
    AudioGraph g;
    auto& source = g.add<SourceBlock> (1, 0, 0);
    auto& sink = g.add<SinkBlock> (1, 0, 0);
    auto& gain = g.make<Gain> ("Gain");
    EXPECT_FALSE (gain.isActive());
    g.wire (source, 0, gain, 0);
    EXPECT_FALSE (gain.isActive());
    g.wire (gain, 0, sink, 0);
    EXPECT_TRUE (gain.isActive());
    g.unwire (source, 0, gain, 0);
    EXPECT_FALSE (gain.isActive());
}

TEST (Noise, FullScaleWhiteNoiseThatDiffersBetweenBlocksInEverySetup)
{
    for (const auto& s : RunSetup::matrix())
    {
        SCOPED_TRACE (s.describe().toStdString());
        AudioGraph g (s);
        auto& a = g.make ("Noise");
        auto& b = g.make ("Noise");
        auto& sink = g.add<SinkBlock> (2, 0, 0);
        g.wire (a, 0, sink, 0);
        g.wire (b, 0, sink, 1);
        g.prepare();
        g.render (20000);

        double sum = 0.0;
        int same = 0;
        // Started at the opposite ends, so that the first sample replaces both; with no output at
        // all they would fail the checks below.
        float lo = 1.0f, hi = -1.0f;
        const auto& x = sink.audio[0];
        for (size_t i = 0; i < x.size(); ++i)
        {
            sum += x[i];
            lo = std::min (lo, x[i]);
            hi = std::max (hi, x[i]);
            same += x[i] == sink.audio[1][i] ? 1 : 0;
        }
        EXPECT_GE (lo, -1.0f);
        EXPECT_LT (hi, 1.0f);
        EXPECT_LT (lo, -0.99f);
        EXPECT_GT (hi, 0.99f);
        // Uniform noise between -1 and 1 has a standard deviation of 0.577, so the mean of 20000
        // samples strays by about 0.004. A limit of 0.02 makes a failure by chance very unlikely.
        EXPECT_NEAR (sum / (double) x.size(), 0.0, 0.02);
        EXPECT_LT (same, 5);
    }
}

TEST (Noise, IsComputedOnlyWhileItsOutputIsWired)
{
    AudioGraph g;
    auto& noise = g.make ("Noise");
    auto& sink = g.add<SinkBlock> (1, 0, 0);
    EXPECT_FALSE (noise.isActive());
    g.wire (noise, 0, sink, 0);
    EXPECT_TRUE (noise.isActive());
    g.unwire (noise, 0, sink, 0);
    EXPECT_FALSE (noise.isActive());
}

} // namespace
} // namespace deduvave::test
