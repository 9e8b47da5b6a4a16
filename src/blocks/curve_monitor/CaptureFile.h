#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace deduvave
{

/** The MIDI Monitor's two kinds of saved capture: a standard MIDI file (format 1, one track,
    960 ticks per quarter note) and a text log. Both are written into a temporary file beside
    the target and moved over it only when complete: a save that fails leaves the file that was
    there, and says why. Message thread. */
struct CaptureFile
{
    static constexpr int ticksPerQuarterNote = 960;

    /** The message as a MIDI file can hold it: channel, system exclusive, system common and
        real-time messages of their proper length, and meta events, unchanged; anything else
        (a System Reset, which a file would read as the start of a meta event, an undefined
        status, a data byte of 0x80 or more, a message cut short) as a text event naming its
        bytes, so the file always reads back. */
    static juce::MidiMessage storable (const juce::MidiMessage& message);

    /** Writes the sequence (times in ticks) as the file's one track. */
    static juce::Result writeMidi (const juce::MidiMessageSequence& track, const juce::File& file);

    /** Writes the text with CR LF line ends, UTF-8 without a byte-order mark. */
    static juce::Result writeText (const juce::String& text, const juce::File& file);

    /** Writes the bytes as the file's whole content, through a temporary file beside it. */
    static juce::Result writeWhole (const juce::MemoryBlock& bytes, const juce::File& file);
};

} // namespace deduvave
