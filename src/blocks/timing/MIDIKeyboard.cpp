/*
 * Turns keys pressed on a drawn keyboard into MIDI and mirrors the notes held at the input back
 * onto it. The key listeners post to a hand-over that process empties at the next block. In the
 * other direction process sets and clears one bit per channel and note, and showIncomingNotes
 * compares the bits with those last shown. While it moves the keys, a flag keeps the listeners
 * from posting those notes as played.
 */
#include "blocks/timing/MIDIKeyboard.h"

#include "engine/events/MidiBufferWriter.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

MIDIKeyboard::MIDIKeyboard()
    : BlockType (typeName, { 1, 2, 0, { "Input signal" }, { "Generated signal", "Thru" }, { "In" }, { "GenOut", "Thru" } })
{
    keyboardState.addListener (this);
}

MIDIKeyboard::~MIDIKeyboard()
{
    keyboardState.removeListener (this);
}

int MIDIKeyboard::noteOffsetForKey (juce::juce_wchar key) noexcept
{
    const juce::String lower (lowerKeys()), upper (upperKeys());
    if (const int i = lower.indexOfChar (key); i >= 0)
        return i - 12;
    if (const int i = upper.indexOfChar (key); i >= 0)
        return i;
    // Not -1, which is a valid offset: 'm' gives 11 - 12 = -1, and 'q' gives 0.
    return std::numeric_limits<int>::min();
}

void MIDIKeyboard::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    if (! showing)
        played.post (juce::MidiMessage::noteOn (channel, note, velocity));
}

void MIDIKeyboard::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    if (! showing)
        played.post (juce::MidiMessage::noteOff (channel, note, velocity));
}

void MIDIKeyboard::showIncomingNotes()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    const juce::ScopedValueSetter<bool> quiet (showing, true);
    for (size_t word = 0; word < heldByInput.size(); ++word)
    {
        const auto now = heldByInput[word].load (std::memory_order_relaxed);
        // Leaves a one for each key that differs from the last call; a note pressed and released
        // in between changes nothing.
        const auto changed = now ^ shownFromInput[word];
        shownFromInput[word] = now;
        for (int bit = 0; bit < 64; ++bit)
        {
            if ((changed >> bit & 1) == 0)
                continue;
            const int channel = (int) word / 2 + 1, note = (int) (word % 2) * 64 + bit;
            if ((now >> bit & 1) != 0)
                keyboardState.noteOn (channel, note, 1.0f);
            else if (keyboardState.isNoteOn (channel, note))
                keyboardState.noteOff (channel, note, 0.0f);
        }
    }
}

void MIDIKeyboard::process (int, MidiBuffers& ports)
{
    played.moveInto (*ports.getUnchecked (0), 0);

    MidiBufferWriter thru (*ports.getUnchecked (1));
    for (const auto m : captured (0))
    {
        thru.add (m);

        // Read from the bytes: a long SysEx made into a message would allocate.
        if (m.numBytes < 3)
            continue;
        const int status = m.data[0] & 0xf0, channel = m.data[0] & 0x0f, number = m.data[1] & 0x7f;
        // Note 60 on the second channel (1 here) uses bit 60 of word 2; showIncomingNotes turns
        // that back into channel 2, note 60.
        auto& word = heldByInput[(size_t) (channel * 2 + number / 64)];
        const auto bit = juce::uint64 (1) << (number % 64);
        // A note-on with velocity 0 counts as a note-off.
        if (status == 0x90 && m.data[2] > 0)
            word.fetch_or (bit, std::memory_order_relaxed);
        else if (status == 0x80 || status == 0x90)
            word.fetch_and (~bit, std::memory_order_relaxed);
        else if (status == 0xb0 && number == 123)
            for (size_t w = 0; w < 2; ++w)
                heldByInput[(size_t) channel * 2 + w].store (0, std::memory_order_relaxed);
    }
}

} // namespace deduvave
