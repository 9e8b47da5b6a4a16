/*
 * Splits each staged channel message into status, channel and data values on separate outputs, and
 * in the gated form derives a gate from the number of held notes. A wire change on the MIDI input
 * does not touch that number directly: forgetHeldNotes() leaves a flag and a pending gate-off.
 * process() clears the count before it reads the messages and sends the pending zeros after them.
 */
#include "blocks/value/UnpackMIDI.h"
#include "blocks/value/NoteMessages.h"

namespace deduvave
{

namespace
{
    /** Status nibble, channel and data bytes of a channel message; false for system messages. */
    bool split (const juce::uint8* d, int size, ValueBuffers& values) noexcept
    {
        // Status bytes from 0xF0 up are system messages and carry no channel. The bytes 0x93 0x3C
        // 0x64 give 9, 3, 60 and 100; a two-byte message sends nothing on Data 2.
        if (size < 1 || d[0] > 0xef)
            return false;
        ValueBlock::emit (*values.getUnchecked (0), d[0] >> 4);
        ValueBlock::emit (*values.getUnchecked (1), d[0] & 0x0f);
        if (size >= 2)
            ValueBlock::emit (*values.getUnchecked (2), d[1]);
        if (size >= 3)
            ValueBlock::emit (*values.getUnchecked (3), d[2]);
        return true;
    }
}

UnpackMIDI::UnpackMIDI()
    : BlockType (typeName, 1, 0, 0, 5,
                 { "MIDI In" }, { "Status", "Channel", "Data 1", "Data 2", "Gate" },
                 { "MIDI In" }, { "Status", "Channel", "Data 1", "Data 2", "Gate" }, BusesProperties()),
      withGate (true)
{
}

// This form has value outputs 0 to 3 only, so each use of output 4 must stay behind withGate.
UnpackMIDI::UnpackMIDI (const char* withoutGateTypeName)
    : BlockType (withoutGateTypeName, 1, 0, 0, 4,
                 { "MIDI Input" }, { "Gate", "Data 1", "Data 2" },
                 { "MIDI In" }, { "Gate", "Data1", "Data2" }, BusesProperties()),
      withGate (false)
{
}

// heldNotes belongs to the audio thread, so only the atomic flag and the pending count are touched
// here.
void UnpackMIDI::forgetHeldNotes() noexcept
{
    heldNotesStale.store (true, std::memory_order_release);
    pendingGateOffs.add();
    wakeForNextPass();
}

void UnpackMIDI::onPortConnected (int index, bool isInput, SignalType type)
{
    ValueBlock::onPortConnected (index, isInput, type);
    if (withGate && isInput && type == midiSignal)
        forgetHeldNotes();
}

void UnpackMIDI::onPortDisconnected (int index, bool isInput, SignalType type)
{
    ValueBlock::onPortDisconnected (index, isInput, type);
    if (withGate && isInput && type == midiSignal)
        forgetHeldNotes();
}

void UnpackMIDI::process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers& values)
{
    if (heldNotesStale.exchange (false, std::memory_order_acquire))
        heldNotes = 0;

    for (const auto metadata : stagedMidiEvents (0))
    {
        const auto* d = metadata.data;
        // split() has already sent its values by the time withGate is tested, so both forms share
        // it.
        if (! split (d, metadata.numBytes, values) || ! withGate)
            continue;

        auto& gate = *values.getUnchecked (4);
        if (NoteMessages::isNoteOff (d, metadata.numBytes))
        {
            // A note-off nobody is holding (its note-on came before a wire change) is ignored,
            // so the count never drops below 0 and the gate closes with the last note.
            if (heldNotes > 0 && --heldNotes == 0)
                emit (gate, 0.0);
        }
        else
        {
            // Only a note-on adds to the count, but the 1 is sent each time, so a second held note
            // repeats it.
            if (NoteMessages::isNoteOn (d, metadata.numBytes))
                ++heldNotes;
            emit (gate, 1.0);
        }
    }

    if (withGate)
        for (int n = pendingGateOffs.takeAll(); n > 0; --n)
            emit (*values.getUnchecked (4), 0.0);
}

} // namespace deduvave
