/*
 * Converts between MIDI messages and value events in both directions. PackMIDI gathers its inputs
 * into bytes through makeBytes, once per trigger; UnpackMIDI splits channel messages into their
 * parts, and MIDINoteGate picks out the note messages. The last two count held notes on the audio
 * thread to know when to close the gate. UnpackMIDI's count can also be cleared from its
 * connection callbacks, through an atomic flag that process reads first.
 */
#include "blocks/value/MidiValueConversion.h"

#include <cmath>

namespace deduvave
{

namespace
{
    // For example 2.9 gives 2, 300 gives 44 and -1 gives 255. The range test comes first because
    // converting NaN, an infinity or a huge double to an integer is undefined.
    juce::uint8 lowByte (double v) noexcept
    {
        // truncated toward zero, low 8 bits kept; out-of-range values give 0
        if (! std::isfinite (v) || std::abs (v) > 2.0e9)
            return 0;
        return (juce::uint8) ((juce::int64) v & 0xff);
    }

    // A note-on with velocity 0 counts as a note-off, as the MIDI standard has it. The first byte
    // is read before the size is looked at, so the message must have at least one byte.
    bool isNoteOff (const juce::uint8* d, int size) noexcept
    {
        const auto kind = d[0] & 0xf0;
        return kind == 0x80 || (kind == 0x90 && size >= 3 && d[2] == 0);
    }

    bool isNoteOn (const juce::uint8* d, int size) noexcept
    {
        return (d[0] & 0xf0) == 0x90 && size >= 3 && d[2] != 0;
    }

    /** Status nibble, channel and data bytes of a channel message; false for system messages. */
    bool split (const juce::uint8* d, int size, ValueBuffers& values) noexcept
    {
        // System messages start at 0xf0 and have no channel, so they emit nothing.
        if (size < 1 || d[0] > 0xef)
            return false;
        // For example 0x93 gives status 9 and channel 3, so channels count from 0. A two-byte
        // message, such as a program change, leaves Data 2 without an event.
        ValueBlock::emit (*values.getUnchecked (0), d[0] >> 4);
        ValueBlock::emit (*values.getUnchecked (1), d[0] & 0x0f);
        if (size >= 2)
            ValueBlock::emit (*values.getUnchecked (2), d[1]);
        if (size >= 3)
            ValueBlock::emit (*values.getUnchecked (3), d[2]);
        return true;
    }
}

//==============================================================================
PackMIDI::PackMIDI()
    : ValueBlock ("Pack MIDI", 0, 1, 5, 0,
                  { "Trigger", "Status", "Channel", "Data 1", "Data 2" }, { "MIDI Output" },
                  { "Trig", "Status", "Channel", "Data 1", "Data 2" }, { "MIDI Out" }, BusesProperties())
{
}

juce::PluginDescription PackMIDI::getPluginDescription()
{
    return InternalPlugin::getPluginDescription ("Pack MIDI", false, true, eventsCategory);
}

// Returns the length of the message, or 0 when the inputs describe none. Status 9, channel 0, data
// 60 and 100 give 0x90, 60, 100 and a length of 3.
int PackMIDI::makeBytes (double s, double c, double d1, double d2, juce::uint8 (&bytes)[3]) noexcept
{
    // NaN would fail each comparison below, and a status above 15 does not fit the upper four
    // bits.
    if (std::isnan (s) || s > 15.0)
        return 0;

    bytes[1] = lowByte (d1);
    bytes[2] = lowByte (d2);

    if (s < 15.0)
    {
        bytes[0] = (juce::uint8) (lowByte (s) * 16 + lowByte (c));
        // Program change (12) and channel pressure (13) have one data byte; the second is filled
        // in but not counted.
        return (s >= 12.0 && s < 14.0) ? 2 : 3;
    }

    // At status 15 the channel input selects a system message: 2 is song position with two data
    // bytes, 3 is song select with one, and a higher one such as 8 gives the single byte 0xf8.
    // Channels 0 and 1 give no message.
    if (c == 2.0) { bytes[0] = 0xf2; return 3; }
    if (c == 3.0) { bytes[0] = 0xf3; return 2; }
    if (c > 3.0)  { bytes[0] = (juce::uint8) (0xf0 + lowByte (c)); return 1; }
    return 0;
}

void PackMIDI::process (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers&)
{
    // Only the number of trigger events matters here; their values and times are not read.
    const auto numTriggers = stagedValues (0).getNumEvents();
    if (numTriggers == 0)
        return;

    auto& out = *midi.getUnchecked (0);
    const auto lastSample = juce::jmax (0, blockLength (audio) - 1);

    // Event m of an input pairs with trigger m; an input with fewer events repeats its last.
    const auto pick = [this] (int input, int m)
    {
        const auto& staged = stagedValues (input);
        const auto n = staged.getNumEvents();
        // An input without events in this pass supplies its last value, so a channel set once
        // stays in force for later triggers.
        if (n == 0)
            return lastValue (input);
        return staged.getValue (juce::jmin (m, n - 1));
    };

    // Message m goes out at sample m, which keeps the triggers in order; those past the end of the
    // block share its last sample. With three triggers and two Data 1 events, 60 and 62, the
    // messages carry 60, 62 and 62.
    for (int m = 0; m < numTriggers; ++m)
    {
        juce::uint8 bytes[3] {};
        const auto size = makeBytes (pick (1, m), pick (2, m), pick (3, m), pick (4, m), bytes);
        // A first byte below 0x80 is no MIDI message; the buffer refuses it.
        if (size > 0 && bytes[0] >= 0x80)
            out.addEvent (bytes, size, juce::jmin (m, lastSample));
    }
}

//==============================================================================
UnpackMIDI::UnpackMIDI()
    : ValueBlock ("Unpack MIDI", 1, 0, 0, 5,
                  { "MIDI In" }, { "Status", "Channel", "Data 1", "Data 2", "Gate" },
                  { "MIDI In" }, { "Status", "Channel", "Data 1", "Data 2", "Gate" }, BusesProperties()),
      withGate (true)
{
}

UnpackMIDI::UnpackMIDI (WithoutGate)
    : ValueBlock ("MIDI->Gate", 1, 0, 0, 4,
                  { "MIDI Input" }, { "Gate", "Data 1", "Data 2" },
                  { "MIDI In" }, { "Gate", "Data1", "Data2" }, BusesProperties()),
      withGate (false)
{
}

juce::PluginDescription UnpackMIDI::getPluginDescription()
{
    return InternalPlugin::getPluginDescription ("Unpack MIDI", true, false, eventsCategory);
}

juce::PluginDescription UnpackMIDI::getPluginDescriptionX() const
{
    // The static description names Unpack MIDI, so an object built without the gate has to give
    // its own name here.
    return withGate ? getPluginDescription()
                    : InternalPlugin::getPluginDescription ("MIDI->Gate", true, false, eventsCategory);
}

// Runs outside process, so it leaves heldNotes alone and sets a flag instead; the added gate-off
// makes process send a 0 for a gate that may still be open.
void UnpackMIDI::forgetHeldNotes() noexcept
{
    heldNotesStale.store (true, std::memory_order_release);
    pendingGateOffs.add();
}

void UnpackMIDI::onPortConnected (int index, bool isInput, SignalType type)
{
    ValueBlock::onPortConnected (index, isInput, type);
    // The note-offs of held notes may never arrive once the MIDI wire changes, so connecting and
    // disconnecting both drop the count.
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
    // Cleared before the messages are read, so that notes arriving in this pass count from 0. The
    // exchange acts on a request once, and its acquire pairs with the release in forgetHeldNotes.
    if (heldNotesStale.exchange (false, std::memory_order_acquire))
        heldNotes = 0;

    for (const auto metadata : stagedMidiEvents (0))
    {
        const auto* d = metadata.data;
        // split has already emitted the parts by the time withGate is tested, so without the gate
        // a message is finished here and output 4 is not touched.
        if (! split (d, metadata.numBytes, values) || ! withGate)
            continue;

        auto& gate = *values.getUnchecked (4);
        if (isNoteOff (d, metadata.numBytes))
        {
            // A note-off nobody is holding (its note-on came before a wire change) is ignored,
            // so the count never drops below 0 and the gate closes with the last note.
            if (heldNotes > 0 && --heldNotes == 0)
                emit (gate, 0.0);
        }
        else
        {
            if (isNoteOn (d, metadata.numBytes))
                ++heldNotes;
            emit (gate, 1.0);
        }
    }

    // Zeros owed for wire changes go out after the messages of this pass.
    if (withGate)
        for (int n = pendingGateOffs.takeAll(); n > 0; --n)
            emit (*values.getUnchecked (4), 0.0);
}

//==============================================================================
MIDINoteGate::MIDINoteGate()
    : ValueBlock ("MIDI Note Gate", 1, 0, 0, 5,
                  { "MIDI In" },
                  { "Gate Trigger", "Note On Trigger with Pitch", "Note Off Trigger with Pitch", "Note On Velocity", "Note Off Velocity" },
                  { "MIDI In" }, { "GateTrig", "OnPitch", "OffPitch", "OnVel", "OffVel" }, BusesProperties())
{
}

juce::PluginDescription MIDINoteGate::getPluginDescription()
{
    return InternalPlugin::getPluginDescription ("MIDI Note Gate", true, false, eventsCategory);
}

void MIDINoteGate::process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers& values)
{
    auto& gate = *values.getUnchecked (0);
    for (const auto metadata : stagedMidiEvents (0))
    {
        const auto* d = metadata.data;
        const auto size = metadata.numBytes;
        if (isNoteOn (d, size))
        {
            emit (*values.getUnchecked (1), d[1]);
            emit (*values.getUnchecked (3), d[2]);
            // The gate carries the velocity, 1 to 127, rather than a plain 1. isNoteOn has checked
            // for three bytes, so d[1] and d[2] can be read.
            emit (gate, d[2]);
            ++heldNotes;
        }
        else if (size >= 2 && isNoteOff (d, size))
        {
            emit (*values.getUnchecked (2), d[1]);
            emit (*values.getUnchecked (4), size >= 3 ? d[2] : 0);
            // never below 0, so the gate always closes when the last held note ends
            if (heldNotes > 0 && --heldNotes == 0)
                emit (gate, 0.0);
        }
    }
}

} // namespace deduvave
