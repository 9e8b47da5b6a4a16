/*
 * Renders an ADSR block inside a small graph and checks its envelope sample by sample, together
 * with the state it ends in. The rig wires a source into the block and the block into a sink; a
 * test schedules times and gate events on the source's value pins, runs the graph, then reads the
 * samples the sink has collected. Events have to be scheduled before the run that covers their
 * position. Because the audio input is a constant 1.0, the shaped output must equal the envelope,
 * so one output can be checked against the other.
 */
#include "AudioGraph.h"

#include "blocks/audio/ADSR.h"

namespace deduvave::test
{
namespace
{

// The rig wires source pin n to block pin n, so this order has to match the block's own value
// inputs. A further pin also needs the 5 raised in the rig's source and in its wiring loop.
enum Pin { gatePin = 0, attackPin, decayPin, sustainPin, releasePin };

// An ADSR on a constant 1.0 audio input; the sink gets the shaped audio (0) and the envelope (1).
struct EnvelopeRig
{
    explicit EnvelopeRig (RunSetup s = { 48000.0, 512, false })
        : setup (s), g (s),
          source (g.add<SourceBlock> (1, 0, 5)), sink (g.add<SinkBlock> (2, 0, 0)),
          adsr (g.make<ADSR> ("ADSR"))
    {
        source.setLevel (0, 1.0f);
        g.wire (source, 0, adsr, 0);
        for (int pin = 0; pin < 5; ++pin)
            g.wire (source, GraphHarness::value (pin), adsr, GraphHarness::value (pin));
        g.wire (adsr, 0, sink, 0);
        g.wire (adsr, 1, sink, 1);
        g.prepare();
    }

    // Attack, decay and release are in milliseconds and sustain is a level. The position is an
    // absolute sample count from the start of the rendering, not an offset into the next block.
    void times (double a, double d, double s, double r, double at = 0.0)
    {
        source.scheduleValue (attackPin, a, at);
        source.scheduleValue (decayPin, d, at);
        source.scheduleValue (sustainPin, s, at);
        source.scheduleValue (releasePin, r, at);
    }

    void gate (double v, double at) { source.scheduleValue (gatePin, v, at); }
    const std::vector<float>& env() const { return sink.audio[1]; }
    // The number of samples rendered so far, which is also the position of the next block's first
    // sample, so an event scheduled here takes effect at the start of the next run.
    double now() const { return (double) g.samplesRun; }

    // The graph is built from the setup and the three references point into the graph, so these
    // members have to stay in this order.
    RunSetup setup;
    AudioGraph g;
    SourceBlock& source;
    SinkBlock& sink;
    ADSR& adsr;
};

TEST (ADSR, SegmentsEndOnTheSampleThatReachesTheirTargetInEverySetup)
{
    for (const auto& s : RunSetup::matrix())
    {
        SCOPED_TRACE (s.describe().toStdString());
        EnvelopeRig rig (s);
        rig.times (100.0, 100.0, 0.5, 100.0);
        rig.gate (1.0, 0.0);
        // 300 ms covers the 100 ms attack, the 100 ms decay and 100 ms of sustain.
        rig.g.render ((juce::int64) (s.sampleRate * 0.3));

        const double perMs = s.sampleRate / 1000.0;
        // At 48 kHz this is 4800. Sample i holds (i + 1) / 4800, so sample 0 is already above zero
        // and sample 4799, not 4800, is the one that reaches 1.
        const auto attackEnd = (size_t) (100.0 * perMs);
        const auto& env = rig.env();
        for (size_t i : { (size_t) 0, attackEnd / 2, attackEnd - 1 })
            EXPECT_NEAR (env[i], std::min (1.0, (double) (i + 1) / (100.0 * perMs)), 1e-5) << i;
        EXPECT_LT (env[attackEnd + 10], env[attackEnd - 1]) << "the decay starts where the attack reached 1";
        // Halfway through the decay from 1 to 0.5, which is sample 7200 at 48 kHz.
        EXPECT_NEAR (env[attackEnd + attackEnd / 2], 0.75, 1e-3);
        EXPECT_FLOAT_EQ (env.back(), 0.5f) << "sustain";
        EXPECT_EQ (rig.adsr.getState(), ADSR::sustain);
        EXPECT_LE (peakOf (env), 1.0f);
        // ASSERT stops at the first differing sample instead of reporting thousands of them.
        for (size_t i = 0; i < env.size(); ++i)
            ASSERT_FLOAT_EQ (rig.sink.audio[0][i], env[i]) << "the input times the envelope, at " << i;
    }
}

TEST (ADSR, AShortAttackNeverOvershootsWithinABlock)
{
    // 1 ms at 48 kHz in blocks of 512: the level used to climb to about 10.7 before the block end.
    EnvelopeRig rig;
    rig.times (1.0, 50.0, 0.3, 50.0);
    rig.gate (1.0, 0.0);
    rig.g.run (1, 512);
    EXPECT_LE (peakOf (rig.env()), 1.0f);
    // 1 ms is 48 samples, so index 47 reaches the top and the other 464 samples of the block
    // belong to the decay, which needs 2400 and is therefore still running at the block's end.
    EXPECT_FLOAT_EQ (rig.env()[47], 1.0f);
    EXPECT_LT (rig.env()[511], 1.0f);
    EXPECT_EQ (rig.adsr.getState(), ADSR::decay);

    // a release of 50 ms ends at 0, never below
    rig.gate (0.0, rig.now());
    // The release takes 2400 samples and six blocks give 3072, so it ends within this run. The
    // exact comparison with 0 fails both for a level that dips below zero and for one that stops
    // short of it.
    rig.g.run (6, 512);
    EXPECT_EQ (*std::min_element (rig.env().begin(), rig.env().end()), 0.0f);
    EXPECT_EQ (rig.adsr.getState(), ADSR::idle);
}

TEST (ADSR, GateCases)
{
    // One row of the table: the script schedules gates and renders, the check reads the result.
    // Parameters are already scheduled when the script starts.
    struct Case
    {
        const char* what;
        double a, d, s, r;
        std::function<void (EnvelopeRig&)> script;
        std::function<void (EnvelopeRig&)> check;
    };

    // Positions count samples and blocks are 512 long, so a gate at 512 falls on the second block.
    // The two long releases mark a boundary: 10000 ms keeps the level, while 9999 ms has fallen
    // from 0.5 to about 0.495 after the nine blocks that follow the gate off.
    const Case cases[] {
        { "A = D = 0 jumps to the sustain level", 0, 0, 0.6, 10,
          [] (EnvelopeRig& r) { r.gate (1, 0); r.g.run (1, 512); },
          [] (EnvelopeRig& r) { EXPECT_FLOAT_EQ (r.env()[0], 0.6f); EXPECT_EQ (r.adsr.getState(), ADSR::sustain); } },

        { "a re-gate fades to 0 across its block, then attacks from 0", 10, 0, 0.8, 10,
          [] (EnvelopeRig& r) { r.gate (1, 0); r.g.run (2, 512); r.gate (1, 1024); r.g.run (1, 512); },
          [] (EnvelopeRig& r)
          {
              // The 10 ms attack is over after 480 samples and the decay is 0, so the level is at
              // sustain before the re-gate at 1024. The fade then loses 0.8 / 512 per sample,
              // reaching 0 at 1535, and the new attack starts only with the next block, hence
              // state attack at level 0.
              EXPECT_FLOAT_EQ (r.env()[1023], 0.8f);
              EXPECT_NEAR (r.env()[1024], 0.8 - 0.8 / 512, 1e-6);
              EXPECT_NEAR (r.env()[1535], 0.0, 1e-6);
              EXPECT_EQ (r.adsr.getState(), ADSR::attack);
              EXPECT_EQ (r.adsr.getLevel(), 0.0);
          } },

        { "a gate off in idle changes nothing", 10, 10, 0.5, 10,
          [] (EnvelopeRig& r) { r.gate (0, 0); r.g.run (1, 512); },
          [] (EnvelopeRig& r) { EXPECT_EQ (peakOf (r.env()), 0.0f); EXPECT_EQ (r.adsr.getState(), ADSR::idle); } },

        { "a release of 10000 ms holds", 0, 0, 0.5, 10000,
          [] (EnvelopeRig& r) { r.gate (1, 0); r.gate (0, 512); r.g.run (10, 512); },
          [] (EnvelopeRig& r) { EXPECT_FLOAT_EQ (r.env().back(), 0.5f); EXPECT_EQ (r.adsr.getState(), ADSR::release); } },

        { "a release of 9999 ms falls", 0, 0, 0.5, 9999,
          [] (EnvelopeRig& r) { r.gate (1, 0); r.gate (0, 512); r.g.run (10, 512); },
          [] (EnvelopeRig& r) { EXPECT_LT (r.env().back(), 0.5f); } },

        { "a release below 10 ms takes 10 ms", 0, 0, 1.0, -5,
          [] (EnvelopeRig& r) { r.gate (1, 0); r.gate (0, 512); r.g.run (3, 512); },
          [] (EnvelopeRig& r)
          {
              // 10 ms is 480 samples, so the 240th sample of the release, index 239, is at half
              // level and index 480 lies just past its end.
              EXPECT_NEAR (r.env()[512 + 239], 0.5, 1e-3);
              EXPECT_EQ (r.env()[512 + 480], 0.0f);
              EXPECT_EQ (r.adsr.getState(), ADSR::idle);
          } },

        { "idle outputs silence though the input sounds", 10, 10, 0.5, 10,
          [] (EnvelopeRig& r) { r.g.run (2, 512); },
          [] (EnvelopeRig& r) { EXPECT_EQ (peakOf (r.sink.audio[0]), 0.0f); } },

        { "a sustain of 0 is silent but stays in sustain", 0, 0, 0.0, 10,
          [] (EnvelopeRig& r) { r.gate (1, 0); r.g.run (2, 512); },
          [] (EnvelopeRig& r) { EXPECT_EQ (peakOf (r.sink.audio[0]), 0.0f); EXPECT_EQ (r.adsr.getState(), ADSR::sustain); } },

        { "gate on and off in one block: silence, then idle", 10, 10, 0.5, 10,
          [] (EnvelopeRig& r) { r.gate (1, 3); r.gate (0, 5); r.g.run (1, 512); },
          [] (EnvelopeRig& r) { EXPECT_EQ (peakOf (r.env()), 0.0f); EXPECT_EQ (r.adsr.getState(), ADSR::idle); } },

        { "gate events outside the block are ignored", 10, 10, 0.5, 10,
          [] (EnvelopeRig& r) { r.gate (1, -1); r.g.run (1, 512); },
          [] (EnvelopeRig& r) { EXPECT_EQ (r.adsr.getState(), ADSR::idle); } },

        { "parameters that are no number take their lower bound", std::nan (""), std::nan (""), std::nan (""), std::nan (""),
          [] (EnvelopeRig& r) { r.gate (1, 0); r.g.run (1, 512); },
          [] (EnvelopeRig& r) { EXPECT_EQ (r.env()[0], 0.0f); EXPECT_EQ (r.adsr.getState(), ADSR::sustain); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each row gets a new rig, so no envelope state carries over from the row before.
        EnvelopeRig rig;
        rig.times (c.a, c.d, c.s, c.r);
        c.script (rig);
        c.check (rig);
        EXPECT_LE (peakOf (rig.env()), 1.0f);
    }
}

TEST (ADSR, IsActiveWithAudioThroughOrTheEnvelopeWired)
{
    AudioGraph g;
    auto& source = g.add<SourceBlock> (1, 0, 0);
    auto& sink = g.add<SinkBlock> (2, 0, 0);
    auto& adsr = g.make ("ADSR");
    g.wire (source, 0, adsr, 0);
    EXPECT_FALSE (adsr.isActive());
    g.wire (adsr, 0, sink, 0);
    EXPECT_TRUE (adsr.isActive());
    // The audio output stays wired from here on, so the last check shows that the envelope output
    // is enough by itself, without an audio input.
    g.unwire (source, 0, adsr, 0);
    EXPECT_FALSE (adsr.isActive());
    g.wire (adsr, 1, sink, 1);
    EXPECT_TRUE (adsr.isActive());
}

} // namespace
} // namespace deduvave::test
