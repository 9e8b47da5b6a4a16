#include "blocks/midi/MIDIChFilter.h"

#include "engine/MidiBufferWriter.h"

namespace deduvave
{

MIDIChFilter::MIDIChFilter()
    : BlockType (typeName, { "Input" }, { "Output" }, { "In" }, { "Out" })
{
    for (int n = 1; n <= 16; ++n)
        channels[(size_t) n - 1] = addBlockParameter (std::make_unique<juce::AudioParameterBool> ("Channel" + juce::String (n),
                                                                                 "Channel " + juce::String (n), true));
}

void MIDIChFilter::processMidi (int numSamples, MidiBuffers& ports)
{
    const auto& input = captureInput (0, numSamples, ports);
    MidiBufferWriter output (*ports.getUnchecked (0));

    for (const auto event : input)
    {
        const auto status = event.data[0];
        if (status <= 0xEF && channels[status & 0x0F]->get())
            output.add (event);
    }
}

} // namespace deduvave

