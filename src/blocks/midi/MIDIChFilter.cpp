/*
 * Refuses or keeps each message in place by its status byte, looking up one switch per channel
 * that mirrors the block's parameters.
 */
#include "blocks/midi/MIDIChFilter.h"

namespace deduvave
{

MIDIChFilter::MIDIChFilter()
    : BlockType (typeName, { "Input" }, { "Output" }, { "In" }, { "Out" })
{
    for (int n = 1; n <= 16; ++n)
        channels[(size_t) n - 1] = addBlockParameter (std::make_unique<MirroredParameter<juce::AudioParameterBool, bool>> (passes[(size_t) n - 1],
                                                                                 "Channel" + juce::String (n), "Channel " + juce::String (n), true));
}

void MIDIChFilter::processMidi (int numSamples, MidiBuffers& ports)
{
    filterInPlace (0, numSamples, ports, [this] (const juce::uint8* data, int)
    {
        const auto status = data[0];
        // Status 0x93 reads passes[3], channel 4's switch; 0xF0 and above carry no channel, so
        // they are refused before the mask.
        return status <= 0xEF && mirrored (passes[status & 0x0F]);
    });
}

} // namespace deduvave

