/*
 * Captures the input first, then hands each channel message to the output its status nibble
 * selects.
 */
#include "blocks/midi/MIDIChSplitter.h"

#include "engine/events/MidiBufferWriter.h"

namespace deduvave
{

MIDIChSplitter::MIDIChSplitter()
    : BlockType (typeName,
                 { "Input signal" }, numberedPinNames ("Channel ", 16),
                 { "In" },           numberedPinNames ("Ch", 16))
{
}

void MIDIChSplitter::processMidi (int numSamples, MidiBuffers& ports)
{
    const auto& input = captureInput (0, numSamples, ports);
    MidiBufferWriters<numMidiOuts> outputs (ports);

    for (const auto event : input)
    {
        const auto status = event.data[0];
        // 0x90 goes to index 0 and 0x9F to index 15; from 0xF0 on the low nibble is no channel.
        if (status <= 0xEF)
            outputs[status & 0x0F].add (event);
    }
}

} // namespace deduvave
