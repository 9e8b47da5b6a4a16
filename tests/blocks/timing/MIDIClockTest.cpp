// The MIDI clock: free-running and host-synced ticks, and MIDI time code, through the real graph
// driven by the player (whose transport is the play head).
#include "blocks/timing/MIDIClock.h"
#include "blocks/timing/TimingRig.h"

namespace deduvave::test
{
namespace
{

using Times = std::vector<juce::int64>;

/** The first sample at or after each tick of a constant tempo, ticks 0..count-1. */
Times exactTicks (double samplesPerTick, juce::int64 endSample)
{
    Times t;
    for (juce::int64 k = 0;; ++k)
    {
        const auto s = (juce::int64) std::ceil ((double) k * samplesPerTick - 1.0e-6);
        if (s >= endSample)
            return t;
        t.push_back (s);
    }
}

struct ClockRig : TimingRig
{
    ClockRig (bool host, int subdivision, Setup s = TimingSetup()) : TimingRig ("MIDI Clock", s)
    {
        set ("masterClock", host ? 1.0f : 0.0f);
        set ("subdivision", (float) subdivision);
    }
};

TEST (MIDIClockBlock, FreeRunningKeepsItsIntervalWithoutDrift)
{
    ClockRig rig (false, 4);
    rig.runSamples (48000 * 3, 512);
    EXPECT_EQ (timesOf (rig.out (0)), (Times { 0, 24000, 48000, 72000, 96000, 120000 }));
    EXPECT_EQ (rig.out (0)[1].bytes, (std::vector<juce::uint8> { 0xf8 }));

    // A new tempo restarts the phase at the next block.
    rig.clearRecorded();
    rig.set ("BPM", 240.0f);
    rig.runSamples (24000, 512);
    EXPECT_EQ (timesOf (rig.out (0)), (Times { 144000, 156000 }));
}

TEST (MIDIClockBlock, CustomSubdivisionAndItsLimits)
{
    EXPECT_DOUBLE_EQ (MIDIClock::ticksPerQuarter (8, 3.0f, 8.0f), 1.0 / 1.5);   // a tick every 1.5 quarter notes
    EXPECT_DOUBLE_EQ (MIDIClock::ticksPerQuarter (8, 0.0f, 0.0f), 1.0 / 32.0);  // numerator 0 as 1, denominator 0 as 0.125
    EXPECT_DOUBLE_EQ (MIDIClock::ticksPerQuarter (7, 1.0f, 1.0f), 24.0);
    EXPECT_DOUBLE_EQ (MIDIClock::ticksPerQuarter (0, 1.0f, 1.0f), 16.0);
}

// A tempo change while playing neither repeats a tick nor writes one before the block (F3).
TEST (MIDIClockBlock, ATempoChangeNeverDuplicatesATick)
{
    ClockRig rig (true, 4);
    rig.player().transportPlay (true);
    rig.runSamples (50000, 512);
    rig.player().setTempo (121.0);
    rig.runSamples (50000, 512);
    rig.player().setTempo (60.0);
    rig.runSamples (50000, 512);

    const auto ticks = timesOf (rig.out (0));
    ASSERT_GE (ticks.size(), 5u);
    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GT (ticks[i] - ticks[i - 1], 23000) << "tick " << i;
    for (auto& e : rig.out (0))
        EXPECT_EQ (e.bytes.size(), 1u);
}

std::vector<juce::uint8> fullFrame (int hourByte, int m, int s, int f)
{
    return { 0xf0, 0x7f, 0x7f, 0x01, 0x01, (juce::uint8) hourByte, (juce::uint8) m, (juce::uint8) s, (juce::uint8) f, 0xf7 };
}

TEST (MIDIClockBlock, TimeCodeStartsWithAFullFrameThenQuarterFrames)
{
    ClockRig rig (true, 4);
    rig.set ("smpteType", 1);   // 25 fps
    rig.set ("mtcEnabled", 1);
    rig.player().transportPlay (true);
    rig.run (2);
    const auto mtc = rig.out (1);
    ASSERT_GE (mtc.size(), 4u);
    EXPECT_EQ (mtc[0], event (0, fullFrame (0x20, 0, 0, 0)));
    EXPECT_EQ (mtc[1], event (0, { 0xf1, 0x00 }));
    EXPECT_EQ (mtc[2], event (480, { 0xf1, 0x10 }));
    EXPECT_EQ (mtc[3], event (960, { 0xf1, 0x20 }));

    // Stopped and started again: a new full frame on the next whole frame of the sample time.
    rig.clearRecorded();
    rig.player().transportPlay (false);
    rig.run (1);
    EXPECT_TRUE (rig.out (1).empty());
    rig.player().transportPlay (true);
    rig.run (2);
    const auto again = rig.out (1);
    ASSERT_FALSE (again.empty());
    EXPECT_EQ (again[0].bytes.size(), 10u);
    EXPECT_EQ (again[0].time, 1536 + (1920 - 1024));   // the transport stood at 1024 samples: next frame at 1920
}

/** What eight quarter frames starting with piece 0 say: { hours, minutes, seconds, frames, rate code }. */
std::array<int, 5> decodeQuarterFrames (const std::vector<Event>& mtc, size_t first)
{
    int n[8] {};
    for (int p = 0; p < 8; ++p)
    {
        const auto& bytes = mtc[first + (size_t) p].bytes;
        EXPECT_EQ (bytes[0], 0xf1);
        EXPECT_EQ (bytes[1] >> 4, p);
        n[p] = bytes[1] & 0xf;
    }
    return { n[6] | ((n[7] & 1) << 4), n[4] | (n[5] << 4), n[2] | (n[3] << 4), n[0] | (n[1] << 4), (n[7] >> 1) & 3 };
}

/** The clock's timing over 60 s of audio at 48 kHz for callbacks of 64, 256 and 1000 samples
    (1000 exceeds the prepared 512, so the graph cuts those callbacks): every tick and every
    quarter frame on the exact sample its rate gives, none missing or doubled, and every time
    code message telling the time of its own frame (F2). */
TEST (MIDIClockJitter, SixtySecondsAtEveryCallbackSizeLandOnTheExactSamples)
{
    const juce::int64 total = 48000 * 60;
    struct Mode { const char* name; bool host; int subdivision; double samplesPerTick; int smpte; };
    const Mode modes[] {
        { "host 24 PPQ, 30 fps", true, 7, 1000.0, 2 },
        { "host 1/16, 25 fps", true, 2, 6000.0, 1 },
        { "free 24 PPQ, 24 fps", false, 7, 1000.0, 0 },
    };

    for (auto& mode : modes)
        for (int callback : { 64, 256, 1000 })
        {
            SCOPED_TRACE (juce::String (mode.name) + ", callbacks of " + juce::String (callback));
            ClockRig rig (mode.host, mode.subdivision);
            rig.set ("smpteType", (float) mode.smpte);
            rig.set ("mtcEnabled", 1);
            rig.player().transportPlay (true);
            rig.runSamples (total, callback);

            EXPECT_EQ (timesOf (rig.out (0)), exactTicks (mode.samplesPerTick, total));

            const int fps = MIDIClock::framesPerSecond (mode.smpte);
            const auto mtc = rig.out (1);
            ASSERT_FALSE (mtc.empty());
            EXPECT_EQ (mtc[0], event (0, fullFrame (MIDIClock::rateCode (mode.smpte) << 5, 0, 0, 0)));

            const std::vector<Event> quarters (mtc.begin() + 1, mtc.end());
            EXPECT_EQ (timesOf (quarters), exactTicks (48000.0 / fps / 4.0, total));

            for (size_t j = 0; j + 8 <= quarters.size(); j += 8)
            {
                const auto frame = (int) (j / 4);
                const std::array<int, 5> expected { 0, frame / fps / 60, frame / fps % 60, frame % fps, MIDIClock::rateCode (mode.smpte) };
                if (decodeQuarterFrames (quarters, j) != expected)
                {
                    ADD_FAILURE() << "quarter frame " << j << " tells the wrong time";
                    break;
                }
            }
        }
}

} // namespace
} // namespace deduvave::test
