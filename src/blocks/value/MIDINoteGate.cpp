/*
 * Turns the note messages of its MIDI input into value events: a note-on sends pitch, velocity and
 * a gate equal to the velocity, a note-off sends pitch and release velocity, and heldNotes decides
 * when the gate gets its 0.
 */
#include "blocks/value/MIDINoteGate.h"
#include "blocks/value/NoteMessages.h"

namespace deduvave
{

MIDINoteGate::MIDINoteGate()
    : BlockType (typeName, 1, 0, 0, 5,
                 { "MIDI In" },
                 { "Gate Trigger", "Note On Trigger with Pitch", "Note Off Trigger with Pitch", "Note On Velocity", "Note Off Velocity" },
                 { "MIDI In" }, { "GateTrig", "OnPitch", "OffPitch", "OnVel", "OffVel" }, BusesProperties())
{
}

void MIDINoteGate::process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers& values)
{
    auto& gate = *values.getUnchecked (0);
    for (const auto metadata : stagedMidiEvents (0))
    {
        const auto* d = metadata.data;
        const auto size = metadata.numBytes;
        if (NoteMessages::isNoteOn (d, size))
        {
            emit (*values.getUnchecked (1), d[1]);
            emit (*values.getUnchecked (3), d[2]);
            emit (gate, d[2]);
            // Counts messages, not pitches: two note-ons of the same pitch need two note-offs
            // before the gate closes.
            ++heldNotes;
        }
        else if (size >= 2 && NoteMessages::isNoteOff (d, size))
        {
            emit (*values.getUnchecked (2), d[1]);
            // A two-byte note-off carries no velocity, so 0 is sent in its place.
            emit (*values.getUnchecked (4), size >= 3 ? d[2] : 0);
            // never below 0, so the gate always closes when the last held note ends
            if (heldNotes > 0 && --heldNotes == 0)
                emit (gate, 0.0);
        }
    }
}

} // namespace deduvave
