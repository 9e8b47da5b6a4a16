#include "blocks/midi/MIDIChSplitter.h"

#include "engine/MidiBufferWriter.h"

namespace deduvave
{

MIDIChSplitter::MIDIChSplitter()
    : MidiOnlyBlock<1, 16> (typeName,
                            { "Input signal" }, numberedPinNames ("Channel ", 16),
                            { "In" },           numberedPinNames ("Ch", 16))
{
}

void MIDIChSplitter::processMidi (int numSamples, MidiBuffers& ports)
{
    const auto& input = captureInput (0, numSamples, ports);

    for (int channelIndex = 0; channelIndex < 16; ++channelIndex)
    {
        MidiBufferWriter output (*ports.getUnchecked (channelIndex));

        for (const auto event : input)
        {
            const auto status = event.data[0];
            if (status <= 0xEF && (status & 0x0F) == channelIndex)
                output.add (event);
        }
    }
}

} // namespace deduvave
