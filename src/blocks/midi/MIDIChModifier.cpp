#include "blocks/midi/MIDIChModifier.h"

#include "engine/MidiBufferWriter.h"

namespace deduvave
{

MIDIChModifier::MIDIChModifier()
    : BlockType (typeName, { "Input" }, { "Output" }, { "In" }, { "Out" })
{
    for (int n = 1; n <= 16; ++n)
        channels[(size_t) n - 1] = addBlockParameter (std::make_unique<juce::AudioParameterInt> ("Channel" + juce::String (n),
                                                                                "Channel " + juce::String (n), 1, 16, n));
}

void MIDIChModifier::processMidi (int numSamples, MidiBuffers& ports)
{
    const auto& input = captureInput (0, numSamples, ports);
    MidiBufferWriter output (*ports.getUnchecked (0));

    for (const auto event : input)
    {
        const auto status = event.data[0];
        if (status > 0xEF || event.numBytes > 3)
            continue;

        const auto target = juce::jlimit (1, 16, channels[status & 0x0F]->get());
        output.addWithByte (event, 0, (juce::uint8) ((status & 0xF0) | (target - 1)));
    }
}

} // namespace deduvave

