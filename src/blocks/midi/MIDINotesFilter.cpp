/*
 * Keeps a note message only if its note lies within the bounds set for its channel, reading the
 * bounds from mirrors of the block's parameters.
 */
#include "blocks/midi/MIDINotesFilter.h"

namespace deduvave
{

MIDINotesFilter::MIDINotesFilter()
    : BlockType (typeName, { "Input" }, { "Output" }, { "In" }, { "Out" })
{
    for (int n = 1; n <= 16; ++n)
    {
        const juce::String id ("Ch" + juce::String (n)), name ("Channel " + juce::String (n));
        auto& channel = bounds[(size_t) n - 1];
        minimums[(size_t) n - 1] = addBlockParameter (std::make_unique<MirroredParameter<juce::AudioParameterInt, std::uint8_t>> (channel.minimum, id + "Min", name + " Min", 0, 127, 0));
        maximums[(size_t) n - 1] = addBlockParameter (std::make_unique<MirroredParameter<juce::AudioParameterInt, std::uint8_t>> (channel.maximum, id + "Max", name + " Max", 0, 127, 127));
    }
}

void MIDINotesFilter::processMidi (int numSamples, MidiBuffers& ports)
{
    filterInPlace (0, numSamples, ports, [this] (const juce::uint8* data, int numBytes)
    {
        const auto status = data[0];
        // The mask leaves 0x80 for status 0x80 to 0x9F alone, which is note-off and note-on on all
        // channels; 0xA0 and above fail. The length test protects the read of data[1].
        if ((status & 0xE0) != 0x80 || numBytes < 2)
            return false;

        const auto channelIndex = status & 0x0F;
        const int note = data[1];
        const auto& channel = bounds[channelIndex];
        // Equal bounds pass a single note; a minimum above the maximum passes none.
        return mirrored (channel.minimum) <= note && note <= mirrored (channel.maximum);
    });
}

} // namespace deduvave

