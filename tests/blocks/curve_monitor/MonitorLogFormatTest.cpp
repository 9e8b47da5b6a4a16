// The MIDI Monitor's log lines: message texts in test order with their flags, the bytes column,
// and the three time columns with their rounding and carries.
#include "blocks/curve_monitor/MonitorLogFormat.h"

#include <gtest/gtest.h>

namespace deduvave::test::monitor_log_format_test
{
namespace
{

using Bytes = std::vector<juce::uint8>;

// Starts from the default filters, where the groups are on, and switches off the listed ones, so
// an empty list gives the defaults.
MonitorFilters logFiltersWithout (std::initializer_list<MonitorFilters::Group> off)
{
    MonitorFilters f;
    for (auto g : off)
        f.on[(size_t) g] = false;
    return f;
}

juce::String logTextOf (const Bytes& b, const MonitorFilters& f = {})
{
    return MonitorLogFormat::messageText (b.data(), (int) b.size(), f);
}

TEST (MonitorLogFormat, MessageTexts)
{
    struct Case { Bytes bytes; std::initializer_list<MonitorFilters::Group> off; const char* text; };
    // Some values are worked out from the bytes. Pitch wheel and song position put the low seven
    // bits first: 0x10, 0x01 is 16 + 1 * 128 = 144. The tempo bytes 07 A1 20 are 500000
    // microseconds, shown as 0.5 seconds per quarter note. The time signature stores its lower
    // number as a power of two, so 3 means 8. In the full frame, 0x61 holds the rate in its upper
    // bits and hour 1 in the lower five. Sysex lengths leave out the F0 and F7 bytes.
    const Case cases[] {
        { { 0x90, 60, 100 }, {}, "Ch.1  Note On: C3 (60), Velocity: 100" },
        { { 0x90, 60, 0 }, {}, "Ch.1  Note Off: C3 (60), Velocity: 0" },
        { { 0x8f, 0, 64 }, {}, "Ch.16  Note Off: C-2 (0), Velocity: 64" },
        { { 0x93, 127, 1 }, {}, "Ch.4  Note On: G8 (127), Velocity: 1" },
        { { 0xb0, 7, 100 }, {}, "Ch.1  CC #7 (Volume (coarse)), Value: 100" },
        { { 0xb0, 3, 64 }, {}, "Ch.1  CC #3 (), Value: 64" },
        { { 0xe0, 0, 64 }, {}, "Ch.1  Pitch Wheel: 8192 (Center)" },
        { { 0xe0, 0, 0 }, {}, "Ch.1  Pitch Wheel: 0 (-8192)" },
        { { 0xe0, 127, 127 }, {}, "Ch.1  Pitch Wheel: 16383 (+8191)" },
        { { 0xa1, 61, 5 }, {}, "Ch.2  Poly Aftertouch: C#3 (61), Value: 5" },
        { { 0xd0, 99 }, {}, "Ch.1  Channel Pressure: 99" },
        { { 0xc0, 0 }, {}, "Ch.1  Program Change: 1" },
        { { 0xc0, 127 }, {}, "Ch.1  Program Change: 128" },
        { { 0xf0, 0xf7 }, {}, "Sysex: 0 bytes" },
        { { 0xf0, 0x7f, 0x7f, 0x06, 0x02, 0xf7 }, {}, "Sysex: 4 bytes" },
        { { 0xf0, 0x7f, 0x7f, 0x06, 0x02, 0xf7 }, { MonitorFilters::sysEx }, "MMC: play" },
        { { 0xf0, 0x7f, 0x7f, 0x06, 0x08, 0xf7 }, { MonitorFilters::sysEx }, "MMC: " },
        { { 0xf0, 0x7f, 0x7f, 0x06, 0x44, 0x06, 0x01, 0x21, 0x02, 0x03, 0x04, 0x00, 0xf7 }, { MonitorFilters::sysEx }, "MMC GOTO: 9:2:3:4" },
        { { 0xf0, 0x7f, 0x7f, 0x01, 0x01, 0x61, 0x02, 0x03, 0x04, 0xf7 }, { MonitorFilters::sysEx }, "MTC Full Frame: 1:2:3:4 timecode: fps30" },
        { { 0xf0, 0x7f, 0x7f, 0x06, 0x02, 0xf7 }, { MonitorFilters::sysEx, MonitorFilters::other }, "" },
        { { 0xff, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08 }, {}, "Time Signature: 6 / 8" },
        { { 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20 }, {}, "Tempo: 0.5" },
        { { 0xff, 0x51, 0x03, 0x07 }, {}, "Tempo: (incomplete)" },
        { { 0xfa }, {}, "MIDI Start" },
        { { 0xfb }, {}, "MIDI Continue" },
        { { 0xfc }, {}, "MIDI Stop" },
        { { 0xf2, 0x10, 0x01 }, {}, "Song Position: 144" },
        { { 0xf3, 5 }, {}, "Select Song: 5" },
        { { 0xf3, 5, 6 }, {}, "??? (3 bytes)" },
        { { 0xf1, 0x35 }, {}, "MTC Quarter Frame: 3 5" },
        { { 0xf8 }, {}, "MIDI Clock" },
        { { 0xf8 }, { MonitorFilters::clock }, "??? (1 bytes)" },
        { { 0xf8 }, { MonitorFilters::clock, MonitorFilters::other }, "" },
        { { 0xfe }, {}, "Active Sense" },
        { { 0xf9 }, {}, "MIDI Tick" },
        { { 0xff }, {}, "MIDI Reset" },
        { { 0xf6 }, {}, "??? (1 bytes)" },
        { { 0x90, 60 }, {}, "??? (2 bytes)" },                // cut short: never read past its end
        { { 0x90, 60, 100 }, { MonitorFilters::notes }, "??? (3 bytes)" },
        { { 0x90, 60, 100 }, { MonitorFilters::notes, MonitorFilters::other }, "" },
    };

    // The bytes column is added to the failure message, since several rows share a text and differ
    // only in bytes or filters.
    for (const auto& c : cases)
        EXPECT_EQ (logTextOf (c.bytes, logFiltersWithout (c.off)), juce::String (c.text)) << MonitorLogFormat::bytesColumn (c.bytes.data(), (int) c.bytes.size());
}

TEST (MonitorLogFormat, BytesColumnAndLineAssembly)
{
    const Bytes note { 0x90, 0x3c, 0x64 };
    EXPECT_EQ (MonitorLogFormat::bytesColumn (note.data(), 3), juce::String ("90 3C 64"));
    EXPECT_EQ (MonitorLogFormat::line (MonitorLogFormat::barsBeatsTicks (0.0, 4, 4, 0.0f), MonitorLogFormat::bytesColumn (note.data(), 3), logTextOf (note)),
               juce::String ("1|1|000    90 3C 64    Ch.1  Note On: C3 (60), Velocity: 100"));
    // Empty columns must leave no separator behind, so a line with just a message starts with its
    // text.
    EXPECT_EQ (MonitorLogFormat::line ({}, {}, "MIDI Stop"), juce::String ("MIDI Stop"));
}

TEST (MonitorLogFormat, BarsBeatsAndTicks)
{
    // t is a position in quarter notes and "coded" selects the tick rate in the way ticksPerBeat()
    // decodes it, from 0.0 for 960 ticks to 1.0 for no tick column.
    struct Case { double t; int num, den; float coded; const char* text; };
    // At 960 ticks, 3.9999 lies 959.904 ticks into beat 4, rounds to 960 and so becomes the start
    // of bar 2; at 480 ticks, 479.952 is cut to 479 and stays in bar 1. Beats follow the lower
    // number of the signature: 1.5 quarter notes are three eighths, which is beat 4 in 6/8.
    // Positions before the start continue downwards through bar 0 to bar -1.
    const Case cases[] {
        { 0.0, 4, 4, 0.0f, "1|1|000" },
        { 0.0, 4, 4, 0.91f, "1|1|0" },
        { 0.0, 4, 4, 1.0f, "1|1" },
        { 3.9999, 4, 4, 0.0f, "2|1|000" },         // the rounded tick carries into the next bar
        { 3.9999, 4, 4, 0.11f, "1|4|479" },        // other rates truncate
        { -0.5, 4, 4, 0.0f, "0|4|479" },
        { -4.5, 4, 4, 0.0f, "-1|4|479" },
        { 1.5, 6, 8, 0.0f, "1|4|000" },
        { 0.25, 4, 4, 0.65f, "1|1|24" },           // 96 ticks: two digits
        { 0.0, 0, 0, 0.0f, "1|1|000" },            // no signature: 4/4
    };
    for (const auto& c : cases)
        EXPECT_EQ (MonitorLogFormat::barsBeatsTicks (c.t, c.num, c.den, c.coded), juce::String (c.text)) << c.t << " " << c.coded;
}

TEST (MonitorLogFormat, CodedChoicesDecodeToTheirItems)
{
    struct Tick { float v; int ticks; };
    // The value 7.0 is beyond the coded range and decodes like 1.0, which matters because the
    // block keeps parameters without limiting them.
    for (auto c : { Tick { 0.0f, 960 }, Tick { 0.051f, 768 }, Tick { 0.11f, 480 }, Tick { 0.21f, 384 }, Tick { 0.31f, 240 },
                    Tick { 0.41f, 192 }, Tick { 0.51f, 120 }, Tick { 0.61f, 100 }, Tick { 0.65f, 96 }, Tick { 0.71f, 48 },
                    Tick { 0.81f, 16 }, Tick { 0.91f, 4 }, Tick { 1.0f, 0 }, Tick { 7.0f, 0 } })
        EXPECT_EQ (MonitorLogFormat::ticksPerBeat (c.v), c.ticks) << c.v;

    struct Frame { float v; double fps; };
    // The code 0.0 stands for 1000 frames per second, so its frame number is the milliseconds.
    for (auto c : { Frame { 0.0f, 1000 }, Frame { 0.05f, 10 }, Frame { 0.1f, 15 }, Frame { 0.2f, 24 }, Frame { 0.3f, 25 },
                    Frame { 0.4f, 29.97 }, Frame { 0.5f, 30 }, Frame { 0.6f, 50 }, Frame { 0.7f, 60 }, Frame { 0.8f, 75 },
                    Frame { 0.9f, 100 }, Frame { 1.0f, 120 } })
        EXPECT_EQ (MonitorLogFormat::framesPerSecond (c.v), c.fps) << c.v;
}

TEST (MonitorLogFormat, SmpteAndSampleDelta)
{
    struct Case { double t, bpm; float coded; const char* text; };
    // t is in quarter notes, so 2.5 at tempo 120 is 1.25 seconds. At 25 frames the remaining 0.25
    // second is 6.25 frames, shown as frame 06 and 25 hundredths. A negative time gets a sign in
    // front of the text for its magnitude. In the drop-frame row, frame 1828 is labelled two
    // higher because two labels are skipped at minute 1, and 1830 at 30 labels a second is 1
    // minute 1 second, frame 0.
    const Case cases[] {
        { 2.5, 120.0, 0.0f, "00:00:01.250::00" },
        { 2.5, 120.0, 0.3f, "00:00:01:06::25" },
        { -2.5, 120.0, 0.3f, "-00:00:01:06::25" },
        { 122.0, 120.0, 0.4f, "00;01;01;00::16" },   // 61 s at 29.97 drop-frame; 61 x 29.97 x 100 falls just short of 182817 in doubles
        { 2.5, 120.0, 0.05f, "00:00:01:2::50" },
        { 2.5, 120.0, 1.0f, "00:00:01:030::00" },
        { 2.5, 0.0, 0.0f, "00:00:01.250::00" },      // no tempo: 120
    };
    for (const auto& c : cases)
        EXPECT_EQ (MonitorLogFormat::smpte (c.t, c.bpm, c.coded), juce::String (c.text)) << c.t << " " << c.coded;

    // Splits the stamp made by the monitor's block time mode: the whole part is the pass and the
    // fraction times a million the sample offset, padded to four digits. So 12.000255 is pass 12,
    // sample 255.
    EXPECT_EQ (MonitorLogFormat::sampleDelta (3.000005), juce::String ("b.3 s.0005"));
    EXPECT_EQ (MonitorLogFormat::sampleDelta (12.000255), juce::String ("b.12 s.0255"));
    EXPECT_EQ (MonitorLogFormat::sampleDelta (7.0), juce::String ("b.7 s.0000"));
}

} // namespace
} // namespace deduvave::test
