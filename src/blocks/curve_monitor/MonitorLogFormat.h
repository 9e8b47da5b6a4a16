#pragma once

#include "blocks/curve_monitor/MonitorFilters.h"

#include <juce_core/juce_core.h>

namespace deduvave
{

/** The MIDI Monitor's log lines: the text of a message, its bytes, and the three kinds of time
    column. Pure functions, message thread (they build strings). */
struct MonitorLogFormat
{
    /** The message text, or an empty string when no test (with its flag on) takes the message:
        such a message leaves no line. */
    static juce::String messageText (const juce::uint8* bytes, int numBytes, const MonitorFilters& filters);

    /** Every byte as two upper-case hex digits, one space between. */
    static juce::String bytesColumn (const juce::uint8* bytes, int numBytes);

    /** Ticks per beat the coded TicksPerBeat parameter names (0: ticks hidden). */
    static int ticksPerBeat (float coded) noexcept;

    /** Frames per second the coded FramesPerSec parameter names (1000: milliseconds; 29.97 is
        the drop-frame rate). */
    static double framesPerSecond (float coded) noexcept;

    /** Bars, beats and ticks of a time in quarter notes. */
    static juce::String barsBeatsTicks (double quarterNotes, int numerator, int denominator, float codedTicks);

    /** Hours, minutes, seconds and frames of a time in quarter notes at a tempo. */
    static juce::String smpte (double quarterNotes, double beatsPerMinute, float codedFrames);

    /** Block number and sample offset of a stamp made as block + offset / 1,000,000. */
    static juce::String sampleDelta (double stamp);

    /** Time column (may be empty), bytes column (may be empty) and text, four spaces between. */
    static juce::String line (const juce::String& time, const juce::String& bytes, const juce::String& text);
};

} // namespace deduvave
