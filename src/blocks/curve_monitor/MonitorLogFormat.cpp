/*
 * Turns raw MIDI bytes and times into the text of one log line. The message text comes from a
 * chain of tests in which the first match wins, so their order matters as much as their
 * conditions. The time column comes from one of three formatters, two of which first decode a 0 to
 * 1 setting into ticks per beat or frames per second. The finished columns are joined last.
 * Nothing is kept between calls, and a time that is not finite is shown as zero.
 */
#include "blocks/curve_monitor/MonitorLogFormat.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace deduvave
{

namespace
{
    juce::String printed (const char* format, ...)
    {
        // vsnprintf cuts text that would overrun the buffer and still terminates it, so callers
        // keep their output short.
        char text[128];
        va_list args;
        va_start (args, format);
        std::vsnprintf (text, sizeof (text), format, args);
        va_end (args);
        return juce::String (text);
    }

    juce::String noteName (int key)
    {
        // Sharps, with the octave, counting middle C as octave 3: key 60 gives C3.
        return juce::MidiMessage::getMidiNoteName (key, true, true, 3);
    }

    /** Where a meta event's data start, after its variable-length length field; -1 when the
        message ends first. */
    int metaDataStart (const juce::uint8* b, int n) noexcept
    {
        // Skips at most four length bytes that have the continuation bit set. The result may equal
        // n when no data follow, so callers still check that the bytes they read exist.
        int i = 2;
        while (i < n && i < 6 && (b[i] & 0x80) != 0)
            ++i;
        return i + 1 <= n ? i + 1 : -1;
    }

    const char* machineCommand (int byte) noexcept
    {
        switch (byte)
        {
            case 1: return "stop";
            case 2: return "play";
            case 3: return "deferredplay";
            case 4: return "fastforward";
            case 5: return "rewind";
            case 6: return "recordStart";
            case 7: return "recordStop";
            case 9: return "pause";
            // An unlisted command gives an empty name, and the line then ends after "MMC: ".
            default: return "";
        }
    }
}

juce::String MonitorLogFormat::messageText (const juce::uint8* b, int n, const MonitorFilters& f)
{
    if (n <= 0)
        return {};

    const int status = b[0];
    // Strips the channel from the status: 93 3C 00 has kind 0x90 and channel 4, and its zero
    // velocity makes it read as Note Off.
    const int kind = status & 0xf0;
    const auto prefix = [status] { return "Ch." + juce::String ((status & 0x0f) + 1) + "  "; };

    // Channel messages too short for their data bytes fall through to the later tests.
    if (kind >= 0x80 && kind <= 0x90 && n >= 3 && f[MonitorFilters::notes])
        return prefix() + "Note " + (kind == 0x90 && b[2] != 0 ? "On: " : "Off: ") + noteName (b[1])
                 + " (" + juce::String (b[1]) + "), Velocity: " + juce::String (b[2]);
    if (kind == 0xb0 && n >= 3 && f[MonitorFilters::cc])
    {
        const auto* name = juce::MidiMessage::getControllerName (b[1]);
        return prefix() + "CC #" + juce::String (b[1]) + " (" + (name != nullptr ? juce::String (name) : juce::String()) + "), Value: " + juce::String (b[2]);
    }
    if (kind == 0xe0 && n >= 3 && f[MonitorFilters::pitchWheel])
    {
        // The second data byte holds the high seven bits: 00 40 gives 64 * 128 + 0 = 8192, the
        // centre.
        const int v = b[2] * 128 + b[1];
        const auto suffix = v == 8192 ? juce::String (" (Center)")
                          : v < 8192  ? " (" + juce::String (v - 8192) + ")"
                                      : " (+" + juce::String (v - 8192) + ")";
        return prefix() + "Pitch Wheel: " + juce::String (v) + suffix;
    }
    if (kind == 0xa0 && n >= 3 && f[MonitorFilters::polyAftertouch])
        return prefix() + "Poly Aftertouch: " + noteName (b[1]) + " (" + juce::String (b[1]) + "), Value: " + juce::String (b[2]);
    if (kind == 0xd0 && n >= 2 && f[MonitorFilters::channelPressure])
        return prefix() + "Channel Pressure: " + juce::String (b[1]);
    if (kind == 0xc0 && n >= 2 && f[MonitorFilters::programChange])
        return prefix() + "Program Change: " + juce::String (b[1] + 1);

    // Stands before the machine control and full frame tests, so those are reached only while the
    // sysex flag is off. The count leaves out the F0 and F7 framing bytes.
    if (status == 0xf0 && f[MonitorFilters::sysEx])
        return "Sysex: " + juce::String (juce::jmax (0, n - 2)) + " bytes";

    const bool other = f[MonitorFilters::other];
    if (other && n >= 2 && status == 0xff && b[1] == 0x58)
    {
        const int at = metaDataStart (b, n);
        if (at < 0 || at + 2 > n)
            return "Time Signature: (incomplete)";
        // The denominator is stored as a power of two: 06 03 reads 6 / 8. The cap at 62 keeps the
        // shift inside a signed 64-bit value.
        return "Time Signature: " + juce::String (b[at]) + " / " + juce::String ((juce::int64) 1 << juce::jmin ((int) b[at + 1], 62));
    }
    if (other && n >= 2 && status == 0xff && b[1] == 0x51)
    {
        const int at = metaDataStart (b, n);
        if (at < 0 || at + 3 > n)
            return "Tempo: (incomplete)";
        const int micros = (b[at] << 16) | (b[at + 1] << 8) | b[at + 2];
        // Shows seconds per quarter note, not beats per minute: 07 A1 20 is 500000 microseconds
        // and prints 0.5.
        return "Tempo: " + printed ("%g", micros / 1000000.0);
    }
    if (other && n >= 12 && status == 0xf0 && b[1] == 0x7f && b[3] == 0x06 && b[4] == 0x44 && b[5] == 0x06 && b[6] == 0x01)
        return "MMC GOTO: " + juce::String (b[7] % 24) + ":" + juce::String (b[8]) + ":" + juce::String (b[9]) + ":" + juce::String (b[10]);
    // Must follow the GOTO test, because a GOTO also passes isMachineControl and would end up here
    // without a command name.
    if (other && MonitorFilters::isMachineControl (b, n))
        return "MMC: " + juce::String (machineCommand (b[4]));
    if (other && status == 0xfa) return "MIDI Start";
    if (other && status == 0xfb) return "MIDI Continue";
    if (other && status == 0xfc) return "MIDI Stop";
    if (other && status == 0xf2 && n >= 3)
        return "Song Position: " + juce::String (b[2] * 128 + b[1]);
    if (other && status == 0xf3 && n == 2)
        return "Select Song: " + juce::String (b[1]);
    if (other && status == 0xf1 && n >= 2)
        return "MTC Quarter Frame: " + juce::String (b[1] / 16) + " " + juce::String (b[1] % 16);
    if (other && n >= 10 && status == 0xf0 && b[1] == 0x7f && b[3] == 0x01 && b[4] == 0x01)
    {
        static const char* const rates[] { "fps24", "fps25", "fps30drop", "fps30" };
        // The hour byte carries the rate above its low five bits: 0x61 is hour 1 and rate 3,
        // fps30. The mask keeps the index within the four names.
        return "MTC Full Frame: " + juce::String (b[5] % 32) + ":" + juce::String (b[6]) + ":" + juce::String (b[7]) + ":"
                 + juce::String (b[8]) + " timecode: " + rates[(b[5] / 32) & 3];
    }
    if (status == 0xf8 && f[MonitorFilters::clock])
        return "MIDI Clock";
    if (other && status == 0xfe) return "Active Sense";
    if (other && status == 0xf9) return "MIDI Tick";
    // Reached by a lone FF and by meta events other than the time signature and tempo handled
    // above.
    if (other && status == 0xff) return "MIDI Reset";
    // Takes whatever is left, including channel messages too short for their own test, so a
    // non-empty message yields no text only while this flag is off.
    if (other)
        return "??? (" + juce::String (n) + " bytes)";
    return {};
}

juce::String MonitorLogFormat::bytesColumn (const juce::uint8* bytes, int numBytes)
{
    return juce::String::toHexString (bytes, numBytes, 1).toUpperCase();
}

int MonitorLogFormat::ticksPerBeat (float v) noexcept
{
    // Only exactly 0 selects 960, and 1 or more hides the ticks. Between them each bound belongs
    // to the next step: 0.25 gives 384.
    if (v == 0.0f)  return 960;
    if (v < 0.1f)   return 768;
    if (v < 0.2f)   return 480;
    if (v < 0.3f)   return 384;
    if (v < 0.4f)   return 240;
    if (v < 0.5f)   return 192;
    if (v < 0.6f)   return 120;
    if (v < 0.65f)  return 100;
    if (v < 0.7f)   return 96;
    if (v < 0.8f)   return 48;
    if (v < 0.9f)   return 16;
    if (v < 1.0f)   return 4;
    return 0;
}

double MonitorLogFormat::framesPerSecond (float v) noexcept
{
    if (v == 0.0f)  return 1000.0;
    if (v < 0.1f)   return 10.0;
    if (v < 0.2f)   return 15.0;
    if (v < 0.3f)   return 24.0;
    if (v < 0.4f)   return 25.0;
    if (v < 0.5f)   return 29.97;
    if (v < 0.6f)   return 30.0;
    if (v < 0.7f)   return 50.0;
    if (v < 0.8f)   return 60.0;
    if (v < 0.9f)   return 75.0;
    if (v < 1.0f)   return 100.0;
    return 120.0;
}

juce::String MonitorLogFormat::barsBeatsTicks (double t, int numerator, int denominator, float codedTicks)
{
    if (! std::isfinite (t))
        t = 0.0;
    // A signature the transport should never give: counted in 4/4.
    const int n = numerator > 0 ? numerator : 4;
    const int d = denominator > 0 ? denominator : 4;
    const int ticksPer = ticksPerBeat (codedTicks);

    const double a = std::abs (t);
    // Bar length in quarter notes, while p below counts beats of the signature's denominator. In
    // 6/8 a bar is 3 quarters, so t = 4.5 lies in bar 2 with p = 3, giving 2|4|000 at 960 ticks.
    const double perBar = n * 4.0 / d;
    juce::int64 bar = (juce::int64) (a / perBar) + 1;
    const double p = std::fmod (a, perBar) / perBar * n;
    int beat = (int) p + 1;
    int tick = 0;

    if (ticksPer > 0)
    {
        const double x = (p - std::floor (p)) * ticksPer;
        // Only 960 rounds to the nearest tick; the coarser settings cut off. Rounding can reach a
        // full beat, which must carry: 3.9999 quarters in 4/4 gives tick 960, shown as 2|1|000.
        tick = ticksPer == 960 ? (int) std::nearbyint (x) : (int) x;
        if (tick == ticksPer)
        {
            tick = 0;
            if (++beat > n)
            {
                beat = 1;
                ++bar;
            }
        }
    }

    if (t < 0.0)
    {
        --bar;
        beat = n - beat + 1;
        tick = ticksPer - tick - 1;
    }

    // The bar just before zero is numbered 0 and gets no minus sign.
    auto text = juce::String (t < 0.0 && bar != 0 ? "-" : "") + juce::String (bar) + "|" + juce::String (beat);
    if (ticksPer > 0)
        text << "|" << juce::String (tick).paddedLeft ('0', ticksPer > 100 ? 3 : ticksPer >= 10 ? 2 : 1);
    return text;
}

juce::String MonitorLogFormat::smpte (double t, double bpm, float codedFrames)
{
    if (! std::isfinite (t))
        t = 0.0;
    const double tempo = bpm > 0.0 && std::isfinite (bpm) ? bpm : 120.0;
    const double rate = framesPerSecond (codedFrames);
    // The cap keeps the hours within an int and the later products with the rate within 64 bits.
    const double s = juce::jmin (std::abs (t) * 60.0 / tempo, 1.0e12);
    const char* sign = t < 0.0 ? "-" : "";

    const auto whole = [] (double v) { return (juce::int64) v; };
    const int hh = (int) whole (s / 3600.0);
    const int mm = (int) (whole (s / 60.0) % 60);
    const int ss = (int) (whole (s) % 60);
    // Counts frames since zero, then wraps at the rate; jmax guards the modulo against a zero
    // divisor.
    const int frames = (int) (whole (s * rate) % juce::jmax<juce::int64> (1, (juce::int64) rate));

    juce::String text;
    if (rate == 1000.0)
    {
        text = printed ("%s%02d:%02d:%02d.%03d", sign, hh, mm, ss, (int) (whole (s * 1000.0) % 1000));
    }
    else if (rate == 29.97)
    {
        // Drop-frame numbering: ten minutes hold 17982 real frames, and two numbers are skipped
        // each minute except every tenth. Frame 1800 has q = 0 and r = 1800, so k = 1802, shown as
        // 00;01;00;02. Hours wrap at 24 here, unlike in the other formats.
        const juce::int64 c = whole (s * 29.97);
        const juce::int64 q = c / 17982, r = c % 17982;
        const juce::int64 k = c + 18 * q + 2 * ((r - 2) / 1798);
        text = printed ("%s%02d;%02d;%02d;%.2d", sign, (int) ((k / 108000) % 24), (int) ((k / 1800) % 60), (int) ((k / 30) % 60), (int) (k % 30));
    }
    else if (rate <= 10.0)
    {
        text = printed ("%s%02d:%02d:%02d:%.1d", sign, hh, mm, ss, frames);
    }
    else if (rate <= 100.0)
    {
        text = printed ("%s%02d:%02d:%02d:%.2d", sign, hh, mm, ss, frames);
    }
    else
    {
        text = printed ("%s%02d:%02d:%02d:%03d", sign, hh, mm, ss, frames);
    }

    // Appends hundredths of a frame. Half a quarter note at 120 bpm is 0.25 s, or 6.25 frames at
    // 25 fps, giving 00:00:00:06::25.
    return text + "::" + printed ("%02d", (int) (whole (s * rate * 100.0) % 100));
}

juce::String MonitorLogFormat::sampleDelta (double stamp)
{
    if (! std::isfinite (stamp))
        stamp = 0.0;
    const double block = std::trunc (stamp);
    // Rounds because the fraction is rarely exact in a double, and truncation could lose a sample:
    // 3.000256 gives b.3 s.0256.
    const auto offset = (juce::int64) std::nearbyint ((stamp - block) * 1000000.0);
    return "b." + juce::String ((juce::int64) block) + " s." + juce::String (offset).paddedLeft ('0', 4);
}

juce::String MonitorLogFormat::line (const juce::String& time, const juce::String& bytes, const juce::String& text)
{
    juce::String result;
    // An empty column drops its separator too, so the text moves left instead of leaving a gap.
    if (time.isNotEmpty())
        result << time << "    ";
    if (bytes.isNotEmpty())
        result << bytes << "    ";
    return result + text;
}

} // namespace deduvave
