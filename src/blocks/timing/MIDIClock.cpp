/*
 * Writes clock ticks and MIDI time code into two output buffers, block by block. process reads the
 * play head once, then calls hostTicks or freeTicks for the first output and, when enabled,
 * timeCode for the second. These compute an event's sample from a running index times an interval,
 * so rounding does not add up. Resetting lastHostTick, freeInterval or fullFrameSent makes the
 * matching path start afresh at its next run.
 */
#include "blocks/timing/MIDIClock.h"

#include "engine/events/EventCapacity.h"
#include "engine/threads/ThreadChecks.h"

#include <cmath>
#include <limits>

namespace deduvave
{

namespace
{
    // A moment that falls within this many samples after a whole sample counts as that sample:
    // positions computed along different paths differ by rounding only.
    constexpr double sampleTolerance = 1.0e-6;

    // 1000.0000004 gives 1000, while 1000.2 gives 1001.
    juce::int64 firstSampleAtOrAfter (double exactSample) noexcept
    {
        return (juce::int64) std::ceil (exactSample - sampleTolerance);
    }

    // The order must match the table in ticksPerQuarter, with "Custom" at index 8; the editor also
    // looks for that word.
    const juce::StringArray subdivisionNames { "1/64", "1/32", "1/16", "1/8", "1/4", "1/2", "1", "24 PPQ", "Custom" };
}

MIDIClock::MIDIClock()
    : BlockType (typeName, { 0, 2, 0, {}, { "Clock signal", "MIDI Time Code" }, {}, { "ClkOut", "MTC" } })
{
    bpm = addBlockParameter (std::make_unique<juce::AudioParameterFloat> ("BPM", "BPM", juce::NormalisableRange<float> (10.0f, 400.0f, 0.01f), 120.0f));
    // Nine names less five is index 4, a default of "1/4".
    subdivision = addBlockParameter (std::make_unique<juce::AudioParameterChoice> ("subdivision", "Subdivision", subdivisionNames, subdivisionNames.size() - 5));
    masterClock = addBlockParameter (std::make_unique<juce::AudioParameterBool> ("masterClock", "UseMasterClock", true));
    smpteType = addBlockParameter (std::make_unique<juce::AudioParameterChoice> ("smpteType", "SMPTETimecodeType", juce::StringArray { "24 fps", "25 fps", "30 fps" }, 0));
    mtcEnabled = addBlockParameter (std::make_unique<juce::AudioParameterBool> ("mtcEnabled", "SendMTC", false));
    numerator = addBlockParameter (std::make_unique<juce::AudioParameterFloat> ("Numerator", "Numerator", juce::NormalisableRange<float> (0.0f, 16.0f), 1.0f));
    denominator = addBlockParameter (std::make_unique<juce::AudioParameterFloat> ("Denominator", "Denominator", juce::NormalisableRange<float> (0.0f, 64.0f), 1.0f));
}

double MIDIClock::ticksPerQuarter (int index, float num, float den) noexcept
{
    static constexpr double perQuarter[] { 16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25, 24.0 };
    if (index >= 0 && index < 8)
        return perQuarter[index];

    // The lower limits keep both divisions away from zero. A custom 3/8 is 0.375 of a whole note,
    // or 1.5 quarters, per tick: about 0.667 ticks per quarter.
    const double wholeNotesPerTick = (double) juce::jmax (num, 1.0f) / (double) juce::jmax (den, 0.125f);
    return 1.0 / (4.0 * wholeNotesPerTick);
}

void MIDIClock::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    TimingBlock::prepareToPlay (sampleRate, maximumBlockSize);
    freeInterval = 0.0;   // the free-running phase starts again at the next block's first sample
    lastHostTick = noTick;
    fullFrameSent = false;
}

void MIDIClock::process (int numSamples, MidiBuffers& ports)
{
    auto& clockOut = *ports.getUnchecked (0);
    auto& mtcOut = *ports.getUnchecked (1);
    const double tpq = ticksPerQuarter (subdivision->getIndex(), numerator->get(), denominator->get());
    const auto position = readPlayHead();

    if (masterClock->get())
    {
        if (position.has_value() && position->getIsPlaying())
            hostTicks (numSamples, clockOut, *position, tpq);
        else
            lastHostTick = noTick;
        // Makes freeTicks restart its phase once the master clock is switched off.
        wasMaster = true;
    }
    else
    {
        freeTicks (numSamples, clockOut, tpq);
    }

    if (! mtcEnabled->get())
        fullFrameSent = false;
    else if (position.has_value())
        timeCode (numSamples, mtcOut, *position);
}

void MIDIClock::hostTicks (int numSamples, juce::MidiBuffer& out, const juce::AudioPlayHead::PositionInfo& position, double tpq)
{
    const double tempo = position.getBpm().orFallback (120.0);
    // Written as a negation so that NaN is turned away too.
    if (! (tempo > 0.0))
        return;

    const double startTicks = position.getPpqPosition().orFallback (0.0) * tpq;
    // At 48000 Hz, 120 bpm and 24 ticks per quarter this is 1000 samples.
    const double samplesPerTick = rate() * 60.0 / (tempo * tpq);
    // Ticks are counted in 64 bits from the position: past that (or with no time between two
    // ticks) there is nothing to count.
    if (! (samplesPerTick > 0.0) || ! (std::abs (startTicks) + numSamples / samplesPerTick < 1.0e15))
        return;
    const auto sampleOf = [&] (juce::int64 k) { return firstSampleAtOrAfter (((double) k - startTicks) * samplesPerTick); };

    // Tick k lies at or before the block's start. It still belongs here if it fell less than a
    // sample earlier: a tick at -0.5 lands on sample 0, which the block before saw as its own
    // numSamples and left out.
    auto k = (juce::int64) std::floor (startTicks);
    if (sampleOf (k) < 0)
        ++k;

    // Prevents a repeat when host positions overlap: after tick 25, a k of 25 becomes 26. After
    // tick 40, a k of 25 counts as a jump back and is sent.
    if (lastHostTick != noTick)
    {
        if (lastHostTick > k)        // the position went back: start counting again from here
            lastHostTick = k - 1;
        k = juce::jmax (k, lastHostTick + 1);
    }

    const juce::uint8 tick = 0xf8;
    for (auto s = sampleOf (k); s < numSamples; s = sampleOf (++k))
    {
        if (! EventCapacity::fits (out, 1))
        {
            // A host tempo past any clock's: the ticks left in the block are counted at once,
            // never walked one by one (they may be billions).
            auto last = (juce::int64) std::floor (startTicks + ((double) numSamples - 1.0 + sampleTolerance) / samplesPerTick);
            // The division gives only an estimate; the two loops move it to the last tick inside
            // the block.
            while (last > k && sampleOf (last) >= numSamples)
                --last;
            while (sampleOf (last + 1) < numSamples)
                ++last;
            EventCapacity::refuse ((int) juce::jmin<juce::int64> (std::numeric_limits<int>::max(), last - k + 1));
            // The next block goes on after the refused ticks instead of trying them again.
            lastHostTick = last;
            return;
        }

        EventCapacity::add (out, &tick, 1, (int) juce::jmax ((juce::int64) 0, s));
        lastHostTick = k;
    }
}

void MIDIClock::freeTicks (int numSamples, juce::MidiBuffer& out, double tpq)
{
    // Above zero, since bpm is at least 10: the loop below therefore ends, and the 0 set by
    // prepareToPlay never matches.
    const double interval = rate() * 60.0 / ((double) bpm->get() * tpq);

    // A new tempo, subdivision or the switch from the host's clock restarts the phase here.
    if (interval != freeInterval || wasMaster)
    {
        freeInterval = interval;
        freeTickIndex = 0;
        freeSamplesSincePhase = 0;
        wasMaster = false;
    }

    const juce::uint8 tick = 0xf8;
    for (;;)
    {
        // Tick times count from the phase start. With an interval of 24000 and 46 blocks of 512
        // already passed, tick 1 is at 24000 - 23552 = sample 448.
        const auto s = firstSampleAtOrAfter ((double) freeTickIndex * interval) - freeSamplesSincePhase;
        if (s >= numSamples)
            break;
        EventCapacity::add (out, &tick, 1, (int) juce::jmax ((juce::int64) 0, s));
        ++freeTickIndex;
    }
    freeSamplesSincePhase += numSamples;
}

void MIDIClock::timeCode (int numSamples, juce::MidiBuffer& out, const juce::AudioPlayHead::PositionInfo& position)
{
    if (! position.getIsPlaying())
    {
        fullFrameSent = false;
        return;
    }

    const int rateIndex = smpteType->getIndex();
    const int fps = framesPerSecond (rateIndex);
    const int code = rateCode (rateIndex);
    const double samplesPerFrame = rate() / fps;
    const double samplesPerQuarter = samplesPerFrame * 0.25;
    const auto t = position.getTimeInSamples().orFallback (0);

    // nextQuarterFrame was counted at the old frame rate and would point to another time at the
    // new one.
    if (rateIndex != mtcRateIndex)
    {
        mtcRateIndex = rateIndex;
        fullFrameSent = false;
    }

    // A jump of the position (or a first block) starts again with a full frame.
    if (fullFrameSent)
    {
        // Distance from the block's start to the next quarter frame. Below zero, the position
        // leapt ahead; beyond a block plus a frame, it went back. With 512-sample blocks and
        // 2000-sample frames, 0 to 2512 is accepted.
        const auto next = firstSampleAtOrAfter ((double) nextQuarterFrame * samplesPerQuarter) - t;
        if (next < 0 || next > numSamples + (juce::int64) samplesPerFrame)
            fullFrameSent = false;
    }

    const auto timeOfFrame = [fps] (juce::int64 frameIndex)
    {
        const auto seconds = frameIndex / fps;
        // At 25 fps, frame 91530 is 3661 seconds and 5 frames, or 1:01:01:05.
        return std::array<int, 4> { (int) (seconds / 3600), (int) (seconds / 60 % 60), (int) (seconds % 60), (int) (frameIndex % fps) };
    };

    if (! fullFrameSent)
    {
        // The full frame waits for a frame boundary: at t = 3000 with 2000 samples per frame that
        // is frame 2, 1000 samples on. A block too short to reach it returns, and a later one
        // tries again.
        const auto frame = (juce::int64) std::ceil ((double) t / samplesPerFrame - sampleTolerance / samplesPerFrame);
        const auto s = firstSampleAtOrAfter ((double) frame * samplesPerFrame) - t;
        if (s >= numSamples)
            return;

        const auto [h, m, sec, f] = timeOfFrame (frame);
        // The hour byte carries the rate code above its five hour bits: code 1 with hour 1 is
        // 0x21.
        const juce::uint8 full[] { 0xf0, 0x7f, 0x7f, 0x01, 0x01, (juce::uint8) ((code << 5) | (h & 0x1f)),
                                   (juce::uint8) m, (juce::uint8) sec, (juce::uint8) f, 0xf7 };
        EventCapacity::add (out, full, 10, (int) juce::jmax ((juce::int64) 0, s));
        fullFrameSent = true;
        nextQuarterFrame = frame * 4;
        quarterFramePiece = 0;
    }

    for (;;)
    {
        const auto s = firstSampleAtOrAfter ((double) nextQuarterFrame * samplesPerQuarter) - t;
        if (s >= numSamples)
            break;

        // Eight pieces take two frames to send, so the time is fixed at piece 0; taking it anew
        // for each piece would mix two times. The index is a multiple of 4 here, as the count
        // starts at frame * 4 and a set is eight long.
        if (quarterFramePiece == 0)
        {
            // The time of this quarter frame's own frame.
            const auto [h, m, sec, f] = timeOfFrame (nextQuarterFrame / 4);
            // Frame 21 (0x15) splits into 5 and 1. The last piece joins the hour's top bit with
            // the rate code: hour 17 at code 3 gives 1 and 7.
            nibbles = { f & 0xf, (f >> 4) & 1, sec & 0xf, (sec >> 4) & 3, m & 0xf, (m >> 4) & 3,
                        h & 0xf, ((h >> 4) & 1) | ((code & 3) << 1) };
        }

        const juce::uint8 quarter[] { 0xf1, (juce::uint8) ((quarterFramePiece << 4) | nibbles[(size_t) quarterFramePiece]) };
        EventCapacity::add (out, quarter, 2, (int) juce::jmax ((juce::int64) 0, s));
        quarterFramePiece = (quarterFramePiece + 1) % 8;
        ++nextQuarterFrame;
    }
}

} // namespace deduvave
