#include "blocks/midi/MIDINotesFilter.h"

#include "engine/MidiBufferWriter.h"

namespace deduvave
{

MIDINotesFilter::MIDINotesFilter()
    : BlockType (typeName, { "Input" }, { "Output" }, { "In" }, { "Out" })
{
    for (int n = 1; n <= 16; ++n)
    {
        const juce::String id ("Ch" + juce::String (n)), name ("Channel " + juce::String (n));
        minimums[(size_t) n - 1] = addBlockParameter (std::make_unique<juce::AudioParameterInt> (id + "Min", name + " Min", 0, 127, 0));
        maximums[(size_t) n - 1] = addBlockParameter (std::make_unique<juce::AudioParameterInt> (id + "Max", name + " Max", 0, 127, 127));
    }
}

void MIDINotesFilter::processMidi (int numSamples, MidiBuffers& ports)
{
    const auto& input = captureInput (0, numSamples, ports);
    MidiBufferWriter output (*ports.getUnchecked (0));

    for (const auto event : input)
    {
        const auto status = event.data[0];
        if ((status & 0xE0) != 0x80 || event.numBytes < 2)
            continue;

        const auto channelIndex = status & 0x0F;
        const int note = event.data[1];
        if (minimums[channelIndex]->get() <= note && note <= maximums[channelIndex]->get())
            output.add (event);
    }
}

} // namespace deduvave

