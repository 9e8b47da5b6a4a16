// The senders, clock, transport, delay, buffer, random generator and time display through the
// family rig: every sample rate, callback size (split callbacks included) and sample precision.
#include "blocks/timing/MIDIBuffer.h"
#include "blocks/timing/MIDIClock.h"
#include "blocks/timing/MIDIRandomGenerator.h"
#include "blocks/timing/MIDISendMessage.h"
#include "blocks/timing/TimeDisplay.h"
#include "support/FamilyRig.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace deduvave::test
{
namespace
{

using Bytes = std::vector<juce::uint8>;

/** A sample time given in milliseconds plus whole samples, so that one case reads the same at
    every rate. */
struct At
{
    double ms = 0.0;
    juce::int64 plusSamples = 0;
    // { 10, 9 } is 480 + 9 = sample 489 at 48 kHz. The milliseconds scale with the rate while the
    // extra samples don't, which lets a case put two messages on neighbouring samples at any rate.
    juce::int64 in (const RunSetup& s) const { return s.ms (ms) + plusSamples; }
};

// Both are filled by position, and the order differs: an input lists its bytes before its time, an
// output its time before its bytes.
struct In { int port; Bytes bytes; At at; };
struct Out { int port; At at; Bytes bytes; };

/** The first sample at or after each moment `interval` samples apart, from 0 until `end`. */
std::vector<juce::int64> evenly (double interval, juce::int64 end)
{
    std::vector<juce::int64> times;
    // Each time is worked out from k afresh, so rounding errors don't add up. The interval must be
    // above zero, or the times would never reach `end`.
    for (juce::int64 k = 0;; ++k)
    {
        // The small subtraction keeps a product that lands a hair above a whole number from being
        // rounded up to the next sample. An interval of 918.75 gives 0, 919, 1838, 2757.
        const auto s = (juce::int64) std::ceil ((double) k * interval - 1.0e-6);
        if (s >= end)
            return times;
        times.push_back (s);
    }
}

// Messages a block makes at its trigger's position or after a set hold, and what it passes on.
TEST (TimingMatrix, TriggeredAndDelayedMessagesLandOnTheirSamples)
{
    const Bytes note { 0x92, 60, 100 }, noteOff { 0x82, 60, 0 }, trigger { 0xf8 };
    struct Case
    {
        const char* name;
        const char* type;
        std::function<void (FamilyRig&)> before;   // with the block wired, before the inputs
        std::vector<In> inputs;
        std::vector<Out> expected;
    };
    // The list is captured by value because the returned function runs long after the call's
    // temporary arguments are gone.
    const auto params = [] (std::vector<std::pair<const char*, float>> values)
    {
        return [values] (FamilyRig& rig) { for (auto& [id, v] : values) rig.set (id, v); };
    };
    // The delay travels as a value event at sample 0, so that it counts even in the 600-sample
    // case, whose note arrives on sample 0 too.
    const auto buffer = [] (int mode, double delay)
    {
        return [mode, delay] (FamilyRig& rig) { rig.block->setProperty ("Mode", mode); rig.sendValue (0, delay, 0); };
    };

    // Channels count from 1 in the parameters and from 0 in the status byte, so channel 16 gives
    // 0xbf and 0xcf. The delay's output 1 passes messages on at once and output 0 delays them. A
    // message keeps the delay that was set when it arrived: in the shortened case the first note,
    // sent at 0 with 250 ms, leaves at 250 ms, long after the second, which came at 40 ms plus 5
    // samples and left 20 ms later.
    std::vector<Case> cases {
        { "program alone, any message triggers", "MIDI Program", [] (FamilyRig&) {},
          { { 0, noteOff, { 0, 10 } }, { 0, trigger, { 0, 20 } }, { 0, { 0xf0, 0x7e, 0x01, 0xf7 }, { 0, 700 } } },
          { { 0, { 0, 10 }, { 0xc0, 0 } }, { 0, { 0, 20 }, { 0xc0, 0 } }, { 0, { 0, 700 }, { 0xc0, 0 } } } },
        { "program with both bank selects", "MIDI Program",
          params ({ { "Channel", 16 }, { "Program", 42 }, { "BankMSB", 3 }, { "BankLSB", 5 }, { "SendBankMSB", 1 }, { "SendBankLSB", 1 } }),
          { { 0, noteOff, { 10 } }, { 0, { 0xf0, 0x7e, 0x01, 0xf7 }, { 30, 1 } } },
          { { 0, { 10 }, { 0xbf, 0, 3 } }, { 0, { 10 }, { 0xbf, 32, 5 } }, { 0, { 10 }, { 0xcf, 42 } },
            { 0, { 30, 1 }, { 0xbf, 0, 3 } }, { 0, { 30, 1 }, { 0xbf, 32, 5 } }, { 0, { 30, 1 }, { 0xcf, 42 } } } },
        { "a custom SysEx message", "MIDI Send Message",
          [] (FamilyRig& rig) { rig.set ("Status", 15); rig.blockAs<MIDISendMessage>().setCustomText ("F0 7E 7F 06 01 F7"); },
          { { 0, note, { 20, 3 } } },
          { { 0, { 20, 3 }, { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 } } } },
        { "the default non-registered group per trigger", "MIDI (N)RPN", [] (FamilyRig&) {},
          { { 0, trigger, { 0, 1 } }, { 0, note, { 0, 2 } } },
          { { 0, { 0, 1 }, { 0xb0, 0x63, 0 } }, { 0, { 0, 1 }, { 0xb0, 0x62, 0 } }, { 0, { 0, 1 }, { 0xb0, 0x06, 0 } }, { 0, { 0, 1 }, { 0xb0, 0x26, 0 } },
            { 0, { 0, 2 }, { 0xb0, 0x63, 0 } }, { 0, { 0, 2 }, { 0xb0, 0x62, 0 } }, { 0, { 0, 2 }, { 0xb0, 0x06, 0 } }, { 0, { 0, 2 }, { 0xb0, 0x26, 0 } } } },
        { "a registered parameter group", "MIDI (N)RPN",
          params ({ { "IsNRPN", 0 }, { "Channel", 10 }, { "ParamMSB", 1 }, { "ParamLSB", 72 }, { "ValueMSB", 127 }, { "ValueLSB", 3 } }),
          { { 0, { 0xfe }, { 15 } } },
          { { 0, { 15 }, { 0xb9, 0x65, 1 } }, { 0, { 15 }, { 0xb9, 0x64, 72 } }, { 0, { 15 }, { 0xb9, 0x06, 127 } }, { 0, { 15 }, { 0xb9, 0x26, 3 } } } },
        { "delay 100 ms, thru at once", "MIDI Delay", params ({ { "delay", 100 } }),
          { { 0, note, { 0, 10 } }, { 0, noteOff, { 50 } } },
          { { 1, { 0, 10 }, note }, { 1, { 50 }, noteOff }, { 0, { 100, 10 }, note }, { 0, { 150 }, noteOff } } },
        { "delay 1 ms", "MIDI Delay", params ({ { "delay", 1 } }),
          { { 0, note, { 0, 10 } } },
          { { 1, { 0, 10 }, note }, { 0, { 1, 10 }, note } } },
        { "delay 2000 ms", "MIDI Delay", params ({ { "delay", 2000 } }),
          { { 0, note, { 0, 511 } } },
          { { 1, { 0, 511 }, note }, { 0, { 2000, 511 }, note } } },
        { "delay shortened between two notes", "MIDI Delay",
          [] (FamilyRig& rig) { rig.set ("delay", 250); rig.sendMidi (0, { 0x92, 1, 1 }, 0); rig.render (rig.setup.ms (40)); rig.set ("delay", 20); },
          { { 0, note, { 40, 5 } } },
          { { 1, { 0 }, { 0x92, 1, 1 } }, { 1, { 40, 5 }, note }, { 0, { 60, 5 }, note }, { 0, { 250 }, { 0x92, 1, 1 } } } },
        { "buffer: 10 ms", "MIDI Buffer", buffer (MIDIBuffer::timeMs, 10.0),
          { { 0, note, { 0, 100 } } },
          { { 0, { 10, 100 }, note } } },
        { "buffer: 10.9 ms counts as 10", "MIDI Buffer", buffer (MIDIBuffer::timeMs, 10.9),
          { { 0, note, { 0, 100 } } },
          { { 0, { 10, 100 }, note } } },
        { "buffer: a negative delay passes through", "MIDI Buffer", buffer (MIDIBuffer::timeMs, -5.0),
          { { 0, note, { 0, 100 } } },
          { { 0, { 0, 100 }, note } } },
        { "buffer: 1234 samples", "MIDI Buffer", buffer (MIDIBuffer::samples, 1234.0),
          { { 0, note, { 10, 9 } }, { 0, noteOff, { 20 } } },
          { { 0, { 10, 1234 + 9 }, note }, { 0, { 20, 1234 }, noteOff } } },
        { "buffer: 600 samples", "MIDI Buffer", buffer (MIDIBuffer::samples, 600.0),
          { { 0, note, { 0 } } },
          { { 0, { 0, 600 }, note } } },
        // Triggers far later than the messages: in a later block at every callback size.
        { "buffer: each queued trigger lets out the oldest", "MIDI Buffer", buffer (MIDIBuffer::triggerQueued, 0.0),
          { { 0, note, { 0, 5 } }, { 0, noteOff, { 0, 6 } }, { 0, { 0x92, 61, 1 }, { 0, 7 } },
            { 1, trigger, { 40 } }, { 1, trigger, { 50, 1 } }, { 1, { 0xfe }, { 60 } }, { 1, { 0xfe }, { 60, 1 } } },
          { { 0, { 40 }, note }, { 0, { 50, 1 }, noteOff }, { 0, { 60 }, { 0x92, 61, 1 } } } },
        { "buffer: the first trigger of a later block lets out all", "MIDI Buffer", buffer (MIDIBuffer::trigger, 1.0),
          { { 0, note, { 1 } }, { 0, noteOff, { 2 } }, { 1, trigger, { 40 } }, { 1, trigger, { 50 } } },
          { { 0, { 40 }, note }, { 0, { 40 }, noteOff } } },
    };

    // Each kind of short message the sender makes, once per trigger on consecutive samples.
    struct Kind { const char* name; int status, channel, data1, data2; Bytes expected; };
    // Status is the high half of the first byte and channel minus one the low half: 13 and 3 give
    // 0xd2. With Data2 at 99 in the two-byte kinds, a stray third byte would show up in the
    // comparison.
    static const Kind kinds[] {
        { "control change (the defaults)", 11, 1, 0, 0, { 0xb0, 0, 0 } },
        { "note on", 9, 16, 60, 100, { 0x9f, 60, 100 } },
        { "note off", 8, 2, 60, 0, { 0x81, 60, 0 } },
        { "program change: two bytes", 12, 1, 5, 99, { 0xc0, 5 } },
        { "channel pressure: two bytes", 13, 3, 64, 99, { 0xd2, 64 } },
        { "pitch bend", 14, 1, 0x7f, 0x40, { 0xe0, 0x7f, 0x40 } },
        { "key pressure", 10, 1, 60, 30, { 0xa0, 60, 30 } },
    };
    // Three triggers, two of them on the neighbouring samples 3 and 4, must give three messages.
    // The trigger's own bytes, 0x90 1 1, appear in no expected output, so passing it on would
    // fail.
    for (auto& k : kinds)
        cases.push_back ({ k.name, "MIDI Send Message",
                           params ({ { "Status", (float) k.status }, { "Channel", (float) k.channel }, { "Data1", (float) k.data1 }, { "Data2", (float) k.data2 } }),
                           { { 0, { 0x90, 1, 1 }, { 0, 3 } }, { 0, { 0x90, 1, 1 }, { 0, 4 } }, { 0, { 0x90, 1, 1 }, { 25 } } },
                           { { 0, { 0, 3 }, k.expected }, { 0, { 0, 4 }, k.expected }, { 0, { 25 }, k.expected } } });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        forEachSetup (RunSetup::matrix(), [&] (const RunSetup& setup)
        {
            FamilyRig rig (c.type, setup);
            // This may render as well: the shortened delay case has already run 40 ms here, so its
            // input has to lie later, at 40 ms plus 5 samples.
            c.before (rig);
            for (auto& i : c.inputs)
                rig.sendMidi (i.port, i.bytes, i.at.in (setup));
            juce::int64 last = 0;
            for (auto& o : c.expected)
                last = std::max (last, o.at.in (setup));
            // Running 20 ms past the latest expected message gives a surplus or repeated one time
            // to appear and fail the comparison.
            rig.renderUntil (last + setup.ms (20));

            // One list for each MIDI input of the sink, so an output that the case doesn't name is
            // expected to be silent. Entries are appended as written, so a case must list each
            // output's messages in time order.
            std::vector<Events> expected (rig.sink->midi.size());
            for (auto& o : c.expected)
                expected[(size_t) o.port].push_back (event (o.at.in (setup), o.bytes));
            for (size_t port = 0; port < expected.size(); ++port)
                EXPECT_EVENTS (expected[port], rig.midiOut ((int) port)) << "output " << port;
        });
    }
}

// "Blocks" holds for a number of blocks of the length of the block the message came in.
TEST (TimingMatrix, BufferHoldsForBlocksOfItsOwnLength)
{
    const Bytes note { 0x90, 64, 90 };
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& setup)
    {
        FamilyRig rig ("MIDI Buffer", setup, [] (FamilyRig& r) { r.block->setProperty ("Mode", (int) MIDIBuffer::blocks); });
        const auto at = setup.ms (10) + 3;
        rig.sendValue (0, 2.0, 0);
        rig.sendMidi (0, note, at);
        rig.render (setup.ms (100));
        // Callbacks may be split, so the length is taken from the block that really held the
        // message, known once it has rendered. If it is 256 samples long, a note at 483 is due at
        // 483 + 512 = 995.
        const auto blockLength = rig.passEnd (at) - rig.passStart (at);
        EXPECT_EVENTS ((Events { event (at + 2 * blockLength, note) }), rig.midiOut (0));
    });
}

// The play head moves: ticks, time code and transport messages through the player.
TEST (TimingMatrix, ClockTimeCodeAndTransportFollowThePlayHead)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& setup)
    {
        const auto end = setup.ms (600);
        // Locked to 120 BPM at 24 PPQ, with time code at each frame rate from the start (the
        // quarter frames of 24 and 30 fps fall between samples at 44.1 kHz).
        struct TimeCode { int smpte, fps, rateCode; };
        for (const auto code : { TimeCode { 0, 24, 0 }, TimeCode { 1, 25, 1 }, TimeCode { 2, 30, 3 } })
        {
            SCOPED_TRACE (juce::String (code.fps) + " fps");
            FamilyRig rig ("MIDI Clock", setup, [&] (FamilyRig& r) { r.set ("subdivision", 7); r.set ("smpteType", (float) code.smpte); r.set ("mtcEnabled", 1); });
            rig.throughPlayer = true;
            rig.player.transportPlay (true);
            rig.render (end);

            // A full-frame message opens the time code at sample 0. Its hours byte carries the
            // rate code in bits 5 and 6, so 30 fps gives 0x60; hours, minutes, seconds and frames
            // are zero.
            Events ticks, mtc { event (0, { 0xf0, 0x7f, 0x7f, 0x01, 0x01, (juce::uint8) (code.rateCode << 5), 0, 0, 0, 0xf7 }) };
            // 24 ticks to a quarter at 120 BPM: 1000 samples apart at 48 kHz, 918.75 at 44.1 kHz.
            for (auto t : evenly (setup.sampleRate * 60.0 / (120.0 * 24.0), end))
                ticks.push_back (event (t, { 0xf8 }));
            // Eight quarter frames tell the time of the frame they start on: 0:00:00:00, 0:00:00:02, ...
            int quarter = 0;
            for (auto t : evenly (setup.sampleRate / code.fps / 4.0, end))
            {
                // Eight pieces span two frames, so the frame moves on by 2 each round. At 30 fps
                // quarter 64 starts frame 16: piece 0 carries 0 and piece 1 carries 1. Pieces 2 to
                // 6 stay zero because the run ends before one second. Piece 7 holds the rate code
                // one bit up, so 30 fps gives 6 and the data byte 0x76.
                const int piece = quarter % 8, frame = quarter / 8 * 2;
                const int value = piece == 0 ? (frame & 0xf) : piece == 1 ? (frame >> 4) : piece == 7 ? code.rateCode << 1 : 0;
                mtc.push_back (event (t, { 0xf1, (juce::uint8) ((piece << 4) | value) }));
                ++quarter;
            }
            EXPECT_EVENTS (ticks, rig.midiOut (0));
            EXPECT_EVENTS (mtc, rig.midiOut (1));
        }
        {
            // Started later and slowed down while playing: the ticks follow the quarter notes of
            // the play head, none repeated, none missing.
            FamilyRig rig ("MIDI Clock", setup, [] (FamilyRig& r) { r.set ("subdivision", 7); });
            rig.throughPlayer = true;
            const auto start = setup.ms (30) + 1, change = setup.ms (250) + 3;
            const double newTempo = 137.0;
            rig.renderUntil (start);
            rig.player.transportPlay (true);
            rig.renderUntil (change);
            rig.player.setTempo (newTempo);
            rig.renderUntil (end);

            // At 48 kHz start is 1441 and change 12003, so 10562 / 24000 = 0.44008 quarters have
            // gone by when the tempo changes.
            const double quartersAtChange = (double) (change - start) * 120.0 / (setup.sampleRate * 60.0);
            Events ticks;
            for (juce::int64 k = 0;; ++k)
            {
                auto t = start + (juce::int64) std::ceil ((double) k * setup.sampleRate * 60.0 / (120.0 * 24.0) - 1.0e-6);
                // A tick that the old tempo would put at or after the change is placed by the
                // quarters still to go, at the new tempo. With the 48 kHz numbers, tick 11 at
                // 11/24 of a quarter would fall on 12441; the remaining 0.01825 quarters at 137
                // BPM are 383.65 samples, so it falls on 12387.
                if (t >= change)
                    t = change + (juce::int64) std::ceil (((double) k / 24.0 - quartersAtChange) * setup.sampleRate * 60.0 / newTempo - 1.0e-6);
                if (t >= end)
                    break;
                ticks.push_back (event (t, { 0xf8 }));
            }
            EXPECT_EVENTS (ticks, rig.midiOut (0));
        }
        {
            // Free-running 1/16 at 90 BPM, from the first sample, whether the transport plays or not.
            FamilyRig rig ("MIDI Clock", setup, [] (FamilyRig& r) { r.set ("masterClock", 0); r.set ("subdivision", 2); r.set ("BPM", 90); });
            rig.throughPlayer = true;
            // The transport isn't started here. A sixteenth at 90 BPM lasts 8000 samples at 48
            // kHz. This rig leaves mtcEnabled alone, and output 1 must stay empty.
            rig.render (end);
            Events ticks;
            for (auto t : evenly (setup.sampleRate * 60.0 / (90.0 * 4.0), end))
                ticks.push_back (event (t, { 0xf8 }));
            EXPECT_EVENTS (ticks, rig.midiOut (0));
            EXPECT_TRUE (rig.midiOut (1).empty());
        }
        {
            // Each change of the play state is sent at the first sample the player plays it.
            FamilyRig rig ("MIDI Transport", setup);
            rig.throughPlayer = true;
            const auto start = setup.ms (10) + 1, pause = setup.ms (120), resume = setup.ms (200) + 7, stop = setup.ms (400);
            // Rendering stops just before `start`, so the change made next takes effect on exactly
            // that sample; the steps below repeat this pattern.
            rig.renderUntil (start);
            rig.player.transportPlay (true);
            rig.renderUntil (pause);
            rig.player.transportPlay (false);
            rig.renderUntil (resume);
            rig.player.transportPlay (true);
            rig.renderUntil (stop);
            rig.player.transportPlay (false);   // stop and rewind at once: Reset alone
            rig.player.transportRewind();
            // Then stop and rewind apart: a Stop precedes the Reset.
            const auto again = setup.ms (450), halt = setup.ms (500) + 2, rewind = setup.ms (550) + 3;
            rig.renderUntil (again);
            rig.player.transportPlay (true);
            rig.renderUntil (halt);
            rig.player.transportPlay (false);
            rig.renderUntil (rewind);
            rig.player.transportRewind();
            rig.renderUntil (end);
            // Playing on after a pause gives Continue, 0xfb, as the play head was kept; after the
            // rewind at `stop` it gives Start, 0xfa, again.
            EXPECT_EVENTS ((Events { event (start, { 0xfa }), event (pause, { 0xfc }), event (resume, { 0xfb }), event (stop, { 0xff }),
                                     event (again, { 0xfa }), event (halt, { 0xfc }), event (rewind, { 0xff }) }),
                           rig.midiOut (0));
        }
    });
}

// Positions of random messages are drawn within the trigger's block and never at its last sample
// (but for a block of one); the fields copied from the trigger are exact.
TEST (TimingMatrix, RandomMessagesCopyTheTriggerWithinItsBlock)
{
    const Bytes trigger { 0x93, 60, 100 };
    // Outputs 0 to 6 each put their own message kind on the trigger's channel and data, and
    // program change and channel pressure drop the second data byte. Output 8 is checked apart
    // below, as its kind is drawn at random.
    const std::vector<std::pair<int, Bytes>> expected {
        { 0, { 0x93, 60, 100 } }, { 1, { 0x83, 60, 100 } }, { 2, { 0xb3, 60, 100 } }, { 3, { 0xc3, 60 } },
        { 4, { 0xd3, 60 } }, { 5, { 0xa3, 60, 100 } }, { 6, { 0xe3, 60, 100 } }, { 7, { 0x93, 60, 100 } },
    };
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& setup)
    {
        FamilyRig rig ("MIDI Random Generator", setup, [] (FamilyRig& r)
        {
            r.blockAs<MIDIRandomGenerator>().setSeed (7);
            for (auto* id : { "isChanRand", "isData1Rand", "isData2Rand" })
                r.set (id, 0);
        });
        const juce::int64 triggers[] { setup.ms (10) + 5, setup.ms (70) };
        for (auto t : triggers)
            rig.sendMidi (0, trigger, t);
        rig.render (setup.ms (100));

        for (auto& [output, bytes] : expected)
        {
            const auto got = rig.midiOut (output);
            // Guards got[i] below. The assertion returns from the lambda, so it ends the work on
            // this setup.
            ASSERT_EQ (got.size(), 2u) << "output " << output;
            for (size_t i = 0; i < 2; ++i)
            {
                const auto from = rig.passStart (triggers[i]), end = rig.passEnd (triggers[i]);
                EXPECT_EQ (got[i].bytes, bytes) << "output " << output;
                EXPECT_GE ((juce::int64) got[i].time, from) << "output " << output;
                // For a block from 512 to 768 the latest allowed time is 766. For a block of one
                // sample, end - 1 equals `from`, and the maximum leaves `from` itself as the one
                // valid time.
                EXPECT_LT ((juce::int64) got[i].time, juce::jmax (from + 1, end - 1)) << "output " << output;
            }
        }
        const auto anyKind = rig.midiOut (8);
        ASSERT_EQ (anyKind.size(), 2u);
        for (auto& e : anyKind)
        {
            // The kind is free but decides the length: program change and channel pressure have
            // one data byte, the others two. Channel nibble 3 and note 60 must still be the
            // trigger's.
            const int kind = e.bytes[0] & 0xf0;
            EXPECT_EQ (e.bytes[0] & 0x0f, 3);
            EXPECT_EQ (e.bytes.size(), (kind == 0xc0 || kind == 0xd0) ? 2u : 3u);
            EXPECT_EQ (e.bytes[1], 60);
        }
    });
}

// The display shows where the play head stood at the start of the last block it ran.
TEST (TimingMatrix, TimeDisplayPublishesThePositionOfItsLastBlock)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& setup)
    {
        FamilyRig rig ("Time Display", setup);
        rig.throughPlayer = true;
        rig.player.transportPlay (true);
        rig.render (setup.ms (750) + 3);

        const auto& reading = rig.blockAs<TimeDisplay>().latest();
        ASSERT_TRUE (reading.valid);
        // The last recorded pass start is the start of the last block. The fallback of -1 can't
        // equal a block start, so a missing position fails.
        const auto last = rig.passStarts.back();
        EXPECT_EQ (reading.position.getTimeInSamples().orFallback (-1), last);
        // 120 BPM is two quarters a second: sample 24000 at 48 kHz is quarter 1.0.
        EXPECT_NEAR (reading.position.getPpqPosition().orFallback (-1.0), (double) last / setup.sampleRate * 2.0, 1.0e-9);
        EXPECT_TRUE (reading.position.getIsPlaying());
        EXPECT_EQ (TimeDisplay::format (reading.position)[2], juce::String (last).paddedLeft ('0', 10));
        EXPECT_EQ (TimeDisplay::format (reading.position)[3], "120 BPM");
    });
}

} // namespace
} // namespace deduvave::test
