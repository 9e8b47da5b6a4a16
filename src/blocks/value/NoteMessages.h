#pragma once

#include <juce_core/juce_core.h>

namespace deduvave
{

/** Note-on and note-off tests on raw MIDI bytes, as the MIDI-to-value blocks read them: a
    note-on with velocity 0 is a note-off. */
struct NoteMessages
{
    static bool isNoteOff (const juce::uint8* d, int size) noexcept
    {
        const auto kind = d[0] & 0xf0;
        return kind == 0x80 || (kind == 0x90 && size >= 3 && d[2] == 0);
    }

    static bool isNoteOn (const juce::uint8* d, int size) noexcept
    {
        return (d[0] & 0xf0) == 0x90 && size >= 3 && d[2] != 0;
    }
};

} // namespace deduvave
