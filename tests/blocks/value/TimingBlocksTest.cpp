/*
 * Drives the Buffer, Clock, Random and Geiger blocks with timed input events and checks which
 * values leave their outputs, and at which sample. A rig wires a source to the block and a sink
 * behind it; a test schedules events, renders enough samples to cover them, then reads what has
 * piled up at the outputs. Scheduled times count from the rig's first sample, not from the latest
 * render, so an event must be sent before the render that covers its time. Tests whose results
 * depend on the callback length fix that length, while the others run over the whole setup matrix.
 */
#include "support/FamilyRig.h"
#include "support/MessagePump.h"

#include "blocks/value/Buffer.h"
#include "blocks/value/Clock.h"
#include "blocks/value/ClockEditor.h"
#include "blocks/value/Geiger.h"
#include "blocks/value/Random.h"
#include "engine/events/EventCapacity.h"

namespace deduvave::test
{
namespace
{

// A rig around one Buffer. As the tests use its inputs, pin 0 takes the values, pin 1 the triggers
// and pin 2 the "Delay". The base class is constructed first, so blockAs can already find the
// block when the reference is bound.
struct BufferRig : FamilyRig
{
    BufferRig (const RunSetup& s, int mode) : FamilyRig ("Buffer", s), buffer (blockAs<Buffer>())
    {
        buffer.setProperty ("Mode", mode, true);
    }

    Buffer& buffer;
};

TEST (Buffer, DelayLinesBySamplesAndTime)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        struct Case { const char* name; int mode; double delay; juce::int64 in, expectedTime; };
        // A millisecond is cut to whole samples: at 44100 Hz 44.1 becomes 44, so a value sent at
        // 10 is due at 54, and at 48000 Hz at 58. A negative delay counts as none, so the value
        // leaves at 20, the sample it came in on.
        const Case cases[] {
            { "samples", Buffer::samples, 100, 10, 110 },
            { "milliseconds", Buffer::timeMs, 1, 10, 10 + (juce::int64) (s.sampleRate / 1000.0) },
            { "negative delay", Buffer::samples, -5, 20, 20 },
        };
        for (const auto& c : cases)
        {
            BufferRig rig (s, c.mode);
            rig.sendValue (2, c.delay, 0);
            rig.sendValue (0, 42, c.in);
            // Must reach past the latest expected time: 110 for the delay in samples, and 202 for
            // one millisecond at 192 kHz.
            rig.render (256);
            EXPECT_EVENTS ((Events { valueEvent ((double) c.expectedTime, 42) }), rig.valueOut (0)) << c.name;
        }
    });
}

TEST (Buffer, DelayLineByBlocks)
{
    // A delay in blocks is as long as the callbacks: every rate and precision at each fixed size.
    for (int callback : { 1, 64, 256, 1000 })
        forEachSetup (RunSetup::atCallbackSize (callback), [&] (const RunSetup& s)
        {
            BufferRig rig (s, Buffer::blocks);
            rig.sendValue (2, 2, 0);
            rig.sendValue (0, 42, 5);
            // The extra sample takes in the one the value is due on: with callbacks of 64 it is
            // due at 5 + 128 = 133, and 134 samples are rendered.
            rig.render (5 + 2 * callback + 1);
            EXPECT_EVENTS ((Events { valueEvent (5.0 + 2 * callback, 42) }), rig.valueOut (0));
        });
}

TEST (Buffer, QueuedTriggersReleaseOneEachInOrder)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        BufferRig rig (s, Buffer::triggerQueued);
        for (int v = 1; v <= 3; ++v)
            rig.sendValue (0, v, v);
        // A trigger's own value does not matter, so a 0 releases too. The triggers at 7 and 30 let
        // out 1 and 2, oldest first, and 3 stays held, which the count of one below confirms.
        rig.sendValue (1, 0, 7);
        rig.sendValue (1, 0, 30);
        rig.render (64);
        EXPECT_EVENTS ((Events { valueEvent (7, 1), valueEvent (30, 2) }), rig.valueOut (0));
        EXPECT_EQ (rig.buffer.getNumHeld(), 1);
    });
}

TEST (Buffer, CountedTriggersReleaseAndALateReleaseComesNextBlock)
{
    // Which triggers count, and where a release lands, is defined per callback: the cases are laid out for 64.
    forEachSetup (RunSetup::atCallbackSize (64), [&] (const RunSetup& s)
    {
        // With "Delay" 2 a value leaves at the second trigger that counts for it. The 5 comes in
        // block 0, so the trigger at 2 is ignored, those at 67 and 84 count, and it leaves at 85.
        // The 6 comes at 94 in block 1; the triggers at 133 and 191 count, which makes it due at
        // 192, the first sample of block 3.
        BufferRig rig (s, Buffer::trigger);
        rig.sendValue (2, 2, 0);
        rig.sendValue (0, 5, 1);
        rig.sendValue (1, 0, 2);            // does not count for a value of its own block
        rig.sendValue (1, 0, 64 + 3);
        rig.sendValue (1, 0, 64 + 20);       // the second trigger releases at its time + 1
        rig.sendValue (0, 6, 64 + 30);
        rig.sendValue (1, 0, 128 + 5);
        rig.sendValue (1, 0, 128 + 63);      // releases at 64: outside this block
        // Three blocks end just before sample 192, so the 6 is still inside the Buffer here and
        // only the 5 has come out. The render of one more block then delivers it.
        rig.render (3 * 64);
        EXPECT_EQ (valuesOf (rig.valueOut (0)), (std::vector<double> { 5 }));
        EXPECT_EQ (timesOf (rig.valueOut (0)), (std::vector<double> { 64 + 21 }));
        rig.render (64);
        EXPECT_EQ (valuesOf (rig.valueOut (0)), (std::vector<double> { 5, 6 }));
        EXPECT_EQ (rig.valueOut (0)[1].time, 192.0);   // delivered at the start of the next block

        BufferRig straight (s, Buffer::trigger);            // "Delay" 0: straight through
        straight.sendValue (0, 8, 9);
        straight.render (64);
        EXPECT_EQ (timesOf (straight.valueOut (0)), (std::vector<double> { 9 }));
    });
}

TEST (Buffer, HeldValuesSurviveStraightThroughPasses)
{
    // The newest Delay value of a callback applies to all of it: each change needs a callback of its own.
    for (int callback : { 1, 64 })
        forEachSetup (RunSetup::atCallbackSize (callback), [&] (const RunSetup& s)
    {
        // With "Delay" 1 the 5 is held from sample 1. "Delay" 0 lets the 6 pass at 66 without
        // letting the 5 go, and once "Delay" is 1 again the trigger at 196 releases it. All
        // changes of "Delay" lie on multiples of 64, so they start a callback at both sizes.
        BufferRig rig (s, Buffer::trigger);
        rig.sendValue (2, 1, 0);
        rig.sendValue (0, 5, 1);
        rig.sendValue (2, 0, 64);             // straight through for a while
        rig.sendValue (0, 6, 64 + 2);
        rig.sendValue (2, 1, 128 + 64);
        // A single counted trigger releases on its own sample, 196, unlike the second of two in
        // the test above, which releases one sample later.
        rig.sendValue (1, 0, 128 + 64 + 4);
        rig.render (4 * 64);
        EXPECT_EVENTS ((Events { valueEvent (66, 6), valueEvent (196, 5) }), rig.valueOut (0));
    });
}

TEST (Buffer, HeldEventsDueTogetherWaitForRoomInOrderAndOnlyWhatCannotBeHeldIsRefused)
{
    // How much one callback's output holds is per callback: the values are laid out for 512.
    forEachSetup (RunSetup::only (48000.0, 512), [&] (const RunSetup& s)
    {
        // The figure for refused values follows from 700 values per callback: 19 callbacks send
        // 13300, and what exceeds the store's capacity must be refused. The 4200 values of the
        // first case must all fit.
        struct Case { const char* name; int callbacks; int refused; };
        const Case cases[] {
            { "more than one block's output", 6, 0 },
            { "more than the block can hold", 19, 19 * 700 - Buffer::storeCapacity },
        };

        for (const auto& c : cases)
        {
            // "Trigger" with "Delay" 1: everything held goes at the next trigger.
            BufferRig rig (s, Buffer::trigger);
            rig.sendValue (2, 1, 0);
            const int sent = c.callbacks * 700;
            // Spreads 700 values over the 512 samples of a callback, so some share a sample.
            // Integer division keeps the times in order and inside their callback: the last one,
            // 699 * 512 / 700, lands on 511.
            for (int i = 0; i < sent; ++i)
                rig.sendValue (0, i, (i / 700) * 512 + (i % 700) * 512 / 700);   // in time order
            // The total is shared by all blocks and runs on from case to case, so only the
            // difference from here on belongs to this rig.
            const auto refusedBefore = EventCapacity::getTotalRefused();
            rig.render (c.callbacks * 512);
            EXPECT_EQ (rig.buffer.getNumHeld(), sent - c.refused) << c.name;

            rig.sendValue (1, 0, c.callbacks * 512 + 10);
            // Leaves many callbacks after the trigger, because what does not fit into one
            // callback's output waits for the next and the whole store has to drain before the
            // checks.
            rig.render (40 * 512);

            const auto out = rig.valueOut (0);
            // When the store is full it is the newcomers that are refused, not the oldest values,
            // so the expected output is an unbroken run counting up from 0.
            std::vector<double> expected;
            for (int i = 0; i < sent - c.refused; ++i)
                expected.push_back (i);
            EXPECT_EQ (valuesOf (out), expected) << c.name;
            EXPECT_EQ (EventCapacity::getTotalRefused() - refusedBefore, (std::uint64_t) c.refused) << c.name;
            EXPECT_EQ (rig.buffer.getNumHeld(), 0) << c.name;

            // The first go at the trigger; the rest at the start of the next callbacks, as many as fit.
            ASSERT_FALSE (out.empty());
            EXPECT_EQ (out.front().time, (double) (c.callbacks * 512 + 10)) << c.name;
            // Neighbours with equal times belong to the same batch; a new time must be the start
            // of a callback. In the first case the trigger is at 3072 + 10 = 3082, so the next
            // batch can come at 3584 at the earliest.
            for (size_t k = 1; k < out.size(); ++k)
                if (out[k].time != out[k - 1].time)
                {
                    EXPECT_EQ ((juce::int64) out[k].time % 512, 0) << c.name << ": event " << k;
                }
        }
    });
}

//==============================================================================
struct ClockRig
{
    // Source pin 0 feeds the Clock's tempo and pin 1 its frequency. Everything is wired before
    // prepare, so a test can write parameters or schedule events straight away.
    explicit ClockRig (const RunSetup& s)
        : g (s), source (g.add<SourceBlock> (0, 0, 2)),
          clock (g.make<Clock> ("Clock")), sink (g.add<SinkBlock> (0, 0, 1))
    {
        g.wire (source, GraphHarness::value (0), clock, GraphHarness::value (0));
        g.wire (source, GraphHarness::value (1), clock, GraphHarness::value (1));
        g.wire (clock, GraphHarness::value (0), sink, GraphHarness::value (0));
        g.prepare();
    }

    // Must stay the first member: members are initialised in the order they are declared, and the
    // references below are bound to blocks that g creates and holds.
    FamilyRig g;
    SourceBlock& source;
    Clock& clock;
    SinkBlock& sink;
};

TEST (Clock, PeriodsAndCouplingOfTempoAndFrequency)
{
    const RunSetup s;   // nothing is rendered
    ClockRig rig (s);
    auto& c = rig.clock;
    // A new Clock already stands at 120 BPM, as the free-running test relies on, so going by way
    // of 121 makes the write of 120 a real change that the frequency has to follow.
    Clock::writeParameter (c.getBpmParameter(), 121.0f);
    Clock::writeParameter (c.getBpmParameter(), 120.0f);
    EXPECT_FLOAT_EQ (c.getPeriodMs(), 500.0f);
    EXPECT_NEAR (c.getPeriodSamples(), 24000.0, 0.01);   // the tempo went through a normalised float
    EXPECT_FLOAT_EQ (c.getFrequencyParameter().get(), 2.0f);

    // The coupling is BPM = 60 * Hz, so 5 Hz gives 300 BPM.
    Clock::writeParameter (c.getFrequencyParameter(), 5.0f);
    EXPECT_NEAR (c.getBpmParameter().get(), 300.0f, 1.0e-3f);

    Clock::writeParameter (c.getFrequencyParameter(), 0.01f);        // would need BPM 0.6
    // The tempo stops at its lower limit of 10 BPM, and the frequency is then written back to
    // match it, 10 / 60 Hz, so the two parameters never disagree after the clamp.
    EXPECT_FLOAT_EQ (c.getBpmParameter().get(), 10.0f);
    EXPECT_NEAR (c.getFrequencyParameter().get(), 1.0f / 6.0f, 1.0e-5f);

    Clock::writeParameter (c.getBpmParameter(), 120.0f);
    Clock::writeParameter (c.getSubdivisionParameter(), (float) Clock::customSubdivision);
    Clock::writeParameter (c.getNumeratorParameter(), 3.0f);
    Clock::writeParameter (c.getDenominatorParameter(), 8.0f);
    // A beat at 120 BPM is a quarter note of 500 ms, a whole note is 2000 ms, and 3/8 of that is
    // 750 ms.
    EXPECT_NEAR (c.getPeriodMs(), 750.0f, 1.0e-3f);
    Clock::writeParameter (c.getNumeratorParameter(), 0.0f);
    Clock::writeParameter (c.getDenominatorParameter(), 0.0f);
    EXPECT_NEAR (c.getSubdivisionFactor(), 8.0f, 1.0e-6f);            // 1 / 0.125

    Clock::writeParameter (c.getSubdivisionParameter(), 7.0f);        // 24 PPQ
    // 24 ticks to a beat of 500 ms: 500 / 24 = 20.8333 ms.
    EXPECT_NEAR (c.getPeriodMs(), 20.8333f, 1.0e-3f);
}

TEST (Clock, FreeRunningTicksAtFractionalSampleTimes)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        ClockRig rig (s);
        Clock::writeParameter (rig.clock.getMasterClockParameter(), 0.0f);   // restarts the phase: one period from now
        rig.g.renderUntil (s.samples (1.05));
        ASSERT_GE (rig.sink.values[0].size(), 2u);
        EXPECT_EQ (rig.sink.values[0][0].time, (double) s.samples (0.5));   // 120 BPM: a whole number of samples at each rate
        EXPECT_EQ (rig.sink.values[0][1].time, (double) s.samples (1.0));

        // 24 PPQ at 120 BPM: a period of a 48th of a second, restarted at the next pass
        Clock::writeParameter (rig.clock.getSubdivisionParameter(), 7.0f);
        // The parameter is written between two renders, so the next pass begins at samplesRun and
        // the new phase counts from there. At 44100 Hz the period is 918.75 samples, which is why
        // tick times have to carry fractions.
        const auto restart = (double) rig.g.samplesRun, period = s.sampleRate / 48.0;
        rig.sink.values[0].clear();
        // 0.05 s has room for two periods of a 48th of a second, about 0.042 s, and the checks
        // below need both ticks.
        rig.g.render (s.samples (0.05));
        ASSERT_GE (rig.sink.values[0].size(), 2u);
        EXPECT_NEAR (rig.sink.values[0][0].time, restart + period, 1.0e-3);
        EXPECT_NEAR (rig.sink.values[0][1].time - rig.sink.values[0][0].time, period, 1.0e-3);
        EXPECT_NE (rig.sink.values[0][0].time, std::floor (rig.sink.values[0][0].time));
    });
}

TEST (Clock, ATempoInputChangingEveryPassKeepsTheClockTicking)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        // a change every 10 ms for 2.2 s: about 3.7 ticks at a tempo near 100, none if every change restarted
        const auto every = s.ms (10), end = s.samples (2.2);
        ClockRig rig (s);
        Clock::writeParameter (rig.clock.getMasterClockParameter(), 0.0f);
        for (juce::int64 k = 0; k * every < end; ++k)
            rig.source.scheduleValue (0, k % 2 == 0 ? 100.0 : 101.0, (double) (k * every));
        rig.g.renderUntil (end);
        EXPECT_GE (rig.sink.values[0].size(), 3u);

        ClockRig clamped (s);
        Clock::writeParameter (clamped.clock.getMasterClockParameter(), 0.0f);
        for (juce::int64 k = 0; k * every < end; ++k)
            clamped.source.scheduleValue (0, 1000.0, (double) (k * every));   // clamped to 400 once, then equal
        clamped.g.renderUntil (end);
        // At 400 BPM a tick comes every 0.15 s, about 14 in 2.2 s. Reaching 10 shows that
        // repeating an input which clamps to the tempo already set does not restart the phase.
        EXPECT_GE (clamped.sink.values[0].size(), 10u);
        EXPECT_FLOAT_EQ (clamped.clock.getBpmParameter().get(), 400.0f);
    });
}

TEST (Clock, OnlyTheNewestTempoEventOfAPassAndTheFrequencyWins)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        ClockRig rig (s);
        rig.source.scheduleValue (0, 100.0, 0);
        rig.source.scheduleValue (0, 130.0, (double) s.ms (0.2));
        rig.g.render (s.ms (10));
        EXPECT_FLOAT_EQ (rig.clock.getBpmParameter().get(), 130.0f);

        const auto t = (double) rig.g.samplesRun;
        rig.source.scheduleValue (0, 90.0, t);
        // Both events fall on the same sample: 90 BPM would give a period of 666.7 ms, 4 Hz gives
        // 250 ms, so the period tells which of the two won.
        rig.source.scheduleValue (1, 4.0, t);
        rig.g.render (s.ms (10));
        EXPECT_NEAR (rig.clock.getPeriodMs(), 250.0f, 1.0e-3f);
    });
}

TEST (Clock, LockedToTheTransport)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        ClockRig rig (s);
        // Sends the rendering through the player, whose transport the Clock follows here. The
        // master clock parameter is left as it starts out; the free-running tests are the ones
        // that set it to 0.
        rig.g.throughPlayer = true;
        Clock::writeParameter (rig.clock.getSubdivisionParameter(), 2.0f);   // 1/16
        rig.g.render (s.ms (40));
        EXPECT_TRUE (rig.sink.values[0].empty());                          // transport stopped

        rig.g.player.setTempo (120.0);
        rig.g.player.transportPlay (true);
        const auto start = (double) rig.g.samplesRun;
        rig.g.render (s.samples (1.0));
        const auto& ticks = rig.sink.values[0];
        // A second at 120 BPM holds eight 16ths, at 0 to 0.875 s after the start, provided the
        // first one falls on the very first sample played.
        ASSERT_GE (ticks.size(), 8u);
        EXPECT_NEAR (ticks[0].time, start, 1.0e-6);                         // the first sample played is on a tick
        for (size_t k = 1; k < ticks.size(); ++k)
            EXPECT_NEAR (ticks[k].time - ticks[k - 1].time, s.sampleRate * 0.125, 1.0e-6);   // a 16th at 120 BPM
    });
}

TEST (Clock, TapTempo)
{
    const RunSetup s;   // nothing is rendered
    // Arguments are the current tempo and the times of the last tap and this one in ms. A pause of
    // 500 ms means 120 BPM, and the result moves a fifth of the way there: 0.8 * 100 + 0.2 * 120 =
    // 104. A pause of 6000 ms leaves the tempo as it was.
    EXPECT_FLOAT_EQ (Clock::tappedTempo (100.0f, 1000.0, 1500.0), 104.0f);
    EXPECT_FLOAT_EQ (Clock::tappedTempo (104.0f, 1500.0, 2000.0), 107.2f);
    EXPECT_FLOAT_EQ (Clock::tappedTempo (104.0f, 1500.0, 7500.0), 104.0f);

    ClockRig rig (s);
    Clock::writeParameter (rig.clock.getBpmParameter(), 100.0f);
    // Declared after the rig, so the editor is destroyed before the Clock whose parameters it
    // shows.
    std::unique_ptr<juce::AudioProcessorEditor> editor (rig.clock.createEditor());
    auto& clockEditor = dynamic_cast<Clock::ClockEditor&> (*editor);
    // The first tap only sets a starting time; the next two, 500 ms apart, take the tempo from 100
    // to 104 and then to 107.2.
    clockEditor.tap (10000.0);
    clockEditor.tap (10500.0);
    clockEditor.tap (11000.0);
    EXPECT_NEAR (rig.clock.getBpmParameter().get(), 107.2f, 1.0e-3f);
    clockEditor.refreshFromParameters();
    EXPECT_NEAR (clockEditor.getBpmSlider().getValue(), 107.2, 1.0e-3);
    EXPECT_EQ (editor->getWidth(), 400);
    EXPECT_EQ (editor->getHeight(), 160);
}

TEST (Clock, EditorControlsWriteTheParameters)
{
    const RunSetup s;   // nothing is rendered
    ClockRig rig (s);
    Clock::writeParameter (rig.clock.getBpmParameter(), 100.0f);
    std::unique_ptr<juce::AudioProcessorEditor> editor (rig.clock.createEditor());
    auto& e = dynamic_cast<Clock::ClockEditor&> (*editor);

    // a new editor shows the parameters at once, before its first refresh tick
    EXPECT_EQ (e.getMasterClockButton().getToggleState(), rig.clock.getMasterClockParameter().get());
    EXPECT_NEAR (e.getBpmSlider().getValue(), 100.0, 1.0e-3);

    // two clicks of the button: the tempo moves towards the tapped one (the tempo a given pause
    // taps is TapTempo's to check; a pause waited for here would only slow the test)
    const auto before = rig.clock.getBpmParameter().get();
    e.getTapTempoButton().triggerClick();
    deliverPendingMessages();   // the click is a posted message: the first tap lands now
    EXPECT_EQ (rig.clock.getBpmParameter().get(), before) << "one tap alone sets no tempo";
    e.getTapTempoButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return rig.clock.getBpmParameter().get() != before; }));
    // Taps less than 6 s apart stand for more than 10 BPM, and a fifth of that adds more than 2 to
    // the 80 kept from the old 100. The bound holds however long the machine takes between the
    // clicks.
    EXPECT_GT (rig.clock.getBpmParameter().get(), before * 0.8f + 2.0f);   // taps less than 6 s apart

    // The synchronous notification runs the slider's listeners before setValue returns, so the
    // parameter can be read on the next line without pumping messages.
    e.getBpmSlider().setValue (150.0, juce::sendNotificationSync);
    EXPECT_NEAR (rig.clock.getBpmParameter().get(), 150.0f, 1.0e-3f);
    EXPECT_NEAR (rig.clock.getPeriodMs(), 400.0f, 1.0e-2f);
    e.getFrequencySlider().setValue (4.0, juce::sendNotificationSync);
    EXPECT_NEAR (rig.clock.getBpmParameter().get(), 240.0f, 1.0e-2f);

    EXPECT_FALSE (e.getNumeratorEditor().isVisible());
    e.getSubdivisionBox().setSelectedItemIndex (Clock::customSubdivision, juce::sendNotificationSync);
    EXPECT_EQ (rig.clock.getSubdivisionParameter().getIndex(), Clock::customSubdivision);
    EXPECT_TRUE (e.getNumeratorEditor().isVisible());
    e.getNumeratorEditor().setText ("3", true);
    e.getDenominatorEditor().setText ("8", true);
    // The editor's refresh may run before the text editors' (asynchronous) change messages:
    // it must not undo the typing.
    e.refreshFromParameters();
    EXPECT_EQ (e.getNumeratorEditor().getText(), "3");
    // The two fields report their changes in separate messages, so the factor may pass through a
    // mixture of old and new parts; waiting for 3 / 8 = 0.375 waits for both.
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (rig.clock.getSubdivisionFactor() - 0.375f) < 1.0e-6f; }))
        << rig.clock.getSubdivisionFactor();

    // a change made elsewhere shows in the editor
    Clock::writeParameter (rig.clock.getNumeratorParameter(), 5.0f);
    e.refreshFromParameters();
    EXPECT_EQ (e.getNumeratorEditor().getText(), "5");

    const bool wasMaster = rig.clock.getMasterClockParameter().get();
    e.getMasterClockButton().setToggleState (! wasMaster, juce::sendNotificationSync);
    EXPECT_EQ (rig.clock.getMasterClockParameter().get(), ! wasMaster);
}

//==============================================================================
/** A seeded Random, triggered by a source, with only its float output wired (a new wire on the
    integer output sends a pair). */
struct RandomRig : FamilyRig
{
    RandomRig (const RunSetup& s, int seed)
        : FamilyRig (s), source (add<SourceBlock> (0, 0, 1)), random (make<Random> ("Random")), sink (add<SinkBlock> (0, 0, 2))
    {
        // Seeded before anything is rendered, so the draws can be repeated from the first one on.
        random.setSeed (seed);
        wire (source, GraphHarness::value (0), random, GraphHarness::value (0));
        // Output 1 carries the numbers below one. Output 0, the integers, stays unwired until a
        // test wants it, as wiring it sends values of its own.
        wire (random, GraphHarness::value (1), sink, GraphHarness::value (1));
        prepare();
    }

    SourceBlock& source;
    Random& random;
    SinkBlock& sink;
};

TEST (Random, IntegersWithinInclusiveBoundsAndNumbersBelowOne)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        RandomRig g (s, 1234);
        auto& source = g.source;
        auto& random = g.random;
        auto& sink = g.sink;
        // Zero and negative values must trigger as well as others. There is one trigger per
        // sample, and the 300 of them fit into the 320 samples rendered, so 300 draws are
        // expected.
        for (int i = 0; i < 300; ++i)
            source.scheduleValue (0, i % 2 == 0 ? 0.0 : -1.0, i);
        g.render (5 * 64);
        ASSERT_EQ (sink.values[1].size(), 300u);
        for (auto& e : sink.values[1])
        {
            EXPECT_GE (e.value, 0.0);
            EXPECT_LT (e.value, 1.0);
        }

        g.wire (random, GraphHarness::value (0), sink, GraphHarness::value (0));   // the integer output: one pair
        random.altClicked();
        random.altClicked();
        source.scheduleValue (0, 1, g.samplesRun + 3);
        g.render (64);
        ASSERT_EQ (sink.values[0].size(), 4u);   // the trigger's pair, then the wire's and the two clicks'
        for (auto& e : sink.values[0])
        {
            EXPECT_GE (e.value, 0.0);
            EXPECT_LE (e.value, 127.0);
            EXPECT_EQ (e.value, std::floor (e.value));
        }

        struct Case { juce::var low, high; double expected; };
        // Equal bounds leave a single possible result, 5. With the bounds the wrong way round, Low
        // 10 and High 3, the draw gives Low.
        const Case cases[] { { 5, 5, 5 }, { 10, 3, 10 } };
        for (const auto& c : cases)
        {
            random.setProperty ("Low", c.low, true);
            random.setProperty ("High", c.high, true);
            sink.values[0].clear();
            source.scheduleValue (0, 1, g.samplesRun);
            g.render (64);
            ASSERT_EQ (sink.values[0].size(), 1u);
            EXPECT_EQ (sink.values[0][0].value, c.expected);
        }

        random.setProperty ("High", 3.7, true);
        random.setProperty ("Low", -2.5, true);
        // Fractions are cut towards zero, not rounded down: 3.7 becomes 3 and -2.5 becomes -2,
        // where rounding down would give -3. The text "3" shows that the property holds a whole
        // number after the conversion.
        EXPECT_EQ ((int) random.getProperty ("High"), 3);
        EXPECT_EQ ((int) random.getProperty ("Low"), -2);
        EXPECT_EQ (random.getProperty ("High").toString(), "3");
    });
}

TEST (Random, TheSameSeedGivesTheSameDraws)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        std::vector<double> runs[2];
        for (auto& drawn : runs)
        {
            RandomRig g (s, 42);
            for (int i = 0; i < 20; ++i)
                g.source.scheduleValue (0, 1, i);
            g.render (64);
            drawn = valuesOf (g.sink.values[1]);
        }
        // Without this check two runs that drew nothing would compare as equal and the test would
        // pass.
        EXPECT_EQ (runs[0].size(), 20u);
        EXPECT_EQ (runs[0], runs[1]);
    });
}

// A rig around one Geiger: input 0 takes the values and input 1 the probability. The probability
// is sent at sample 0, ahead of the values the tests send from sample 10 on.
struct GeigerRig : FamilyRig
{
    GeigerRig (const RunSetup& s, bool alternating) : FamilyRig ("Geiger", s), geiger (blockAs<Geiger>())
    {
        geiger.setSeed (99);
        geiger.setProperty ("Alternating", alternating, true);
        sendValue (1, 1.0, 0);   // probability 1
    }

    Geiger& geiger;
};

TEST (Geiger, PeaksWithOnAndOffAndAnOffPastTheBlockEndComesNext)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        GeigerRig rig (s, false);
        rig.sendValue (0, 1, 10);
        rig.sendValue (0, 1, 20);
        rig.sendValue (0, 2, 63);
        rig.render (2 * 64);
        // A value passes through output 0 on its own sample, and a 0 follows on output 1 one
        // sample later. The value at 63 therefore has its off at 64, in the second stretch of 64
        // samples, which is why 128 are rendered.
        EXPECT_EQ (valuesOf (rig.valueOut (0)), (std::vector<double> { 1, 1, 2 }));
        EXPECT_EQ (timesOf (rig.valueOut (0)), (std::vector<double> { 10, 20, 63 }));
        EXPECT_EQ (timesOf (rig.valueOut (1)), (std::vector<double> { 11, 21, 64 }));
        EXPECT_EQ (valuesOf (rig.valueOut (1)), (std::vector<double> { 0, 0, 0 }));
    });
}

TEST (Geiger, AlternatingAndProbabilityZero)
{
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        GeigerRig rig (s, true);
        for (int i = 0; i < 4; ++i)
            rig.sendValue (0, 5, 10 * (i + 1));
        rig.render (64);
        // The values take turns between the outputs: the first and third come out of output 0 at
        // 10 and 30, the second and fourth make output 1 fire at 20 and 40.
        EXPECT_EQ (timesOf (rig.valueOut (0)), (std::vector<double> { 10, 30 }));
        EXPECT_EQ (valuesOf (rig.valueOut (0)), (std::vector<double> { 5, 5 }));
        EXPECT_EQ (timesOf (rig.valueOut (1)), (std::vector<double> { 20, 40 }));

        rig.unwire (*rig.source, GraphHarness::value (1), rig.geiger, GraphHarness::value (1));   // probability 0 now
        rig.sendValue (0, 5, 64 + 3);
        rig.render (64);
        // The outputs keep what earlier renders delivered, so a count still at 2 means the value
        // sent at 67 added nothing.
        EXPECT_EQ (rig.valueOut (0).size(), 2u);
    });
}

} // namespace
} // namespace deduvave::test
