/*
 * Runs the script once per incoming message. Each pass opens the output for sending, reads the
 * host position, then copies message after message into the variables the script is bound to and
 * evaluates it. The panel is published after the loop, so it shows the values the last message
 * left, and endSends comes last because it lets go of the output.
 */
#include "blocks/expression/MIDIScript.h"

namespace deduvave
{

MIDIScript::MIDIScript()
    : BlockType (typeName, 1, 1, 0, 0, { "MIDI/Clock signal" }, { "Output signal" }, { "In" }, { "Out" }, true)
{
}

MIDIScript::~MIDIScript() = default;

void MIDIScript::processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& midi)
{
    ValueBuffers none;
    takeInputs (audio, midi, none);
    run (midi);
}

void MIDIScript::processBlockInternal (juce::AudioBuffer<double>& audio, MidiBuffers& midi)
{
    ValueBuffers none;
    takeInputs (audio, midi, none);
    run (midi);
}

void MIDIScript::run (MidiBuffers& midi) noexcept
{
    beginSends (midi.isEmpty() ? nullptr : midi.getUnchecked (0), nullptr);
    readHostPosition();

    // The flag is checked before the slot, so a script is not run while the present text is in
    // error or held.
    auto* script = compileErrorFlag.load (std::memory_order_acquire) ? nullptr : slot.current();
    if (script != nullptr && ! internalMidiBuffers.isEmpty())
    {
        // One clock reading serves the whole pass: its messages are evaluated microseconds
        // apart, and a reading per message would cost as much as a short script.
        stampTime();
        const auto passTime = time;
        for (const auto event : *internalMidiBuffers.getUnchecked (0))
        {
            const auto length = event.numBytes;
            status = length > 0 ? event.data[0] : 0;
            data1 = length > 1 ? event.data[1] : 0;
            data2 = length > 2 ? event.data[2] : 0;
            const auto shown = juce::jmin (length, rawLength);
            rawSize = shown;
            // Only the first rawSize entries belong to this message: a 3-byte note after a 9-byte
            // SysEx leaves entries 3 to 8 as they were.
            if (auto* raw = ownRawNumbers())
                for (int k = 0; k < shown; ++k)
                    raw[(size_t) k] = event.data[k];
            for (int k = 0; k < juce::jmin (shown, (int) rawHead.size()); ++k)
                rawHead[(size_t) k] = event.data[k];
            sendTime = event.samplePosition;
            time = passTime;   // the script may have written it
            script->evaluate();
        }
    }

    publishPanel();
    dropStagedEvents();
    endSends();
}

} // namespace deduvave
