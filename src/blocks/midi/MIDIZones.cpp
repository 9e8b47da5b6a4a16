/*
 * Copies channel messages onto the channels of the active zones, filtering notes by each zone's
 * range. The input is captured first and the output is then written to the same port, in zone
 * order for each event. With no zone active, nothing goes out.
 */
#include "blocks/midi/MIDIZones.h"

#include "engine/events/MidiBufferWriter.h"

namespace deduvave
{

MIDIZones::MIDIZones()
    : BlockType (typeName, { "Input" }, { "Output" }, { "In" }, { "Out" })
{
    for (int k = 1; k <= 16; ++k)
    {
        const juce::String id ("Ch" + juce::String (k)), name ("Channel " + juce::String (k));
        const auto i = (size_t) k - 1;
        auto& zone = zones[i];
        minimums[i] = addBlockParameter (std::make_unique<MirroredParameter<juce::AudioParameterInt, std::uint8_t>> (zone.minimum, id + "Min", name + " Min", 0, 127, 0));
        maximums[i] = addBlockParameter (std::make_unique<MirroredParameter<juce::AudioParameterInt, std::uint8_t>> (zone.maximum, id + "Max", name + " Max", 0, 127, 127));
        actives[i]  = addBlockParameter (std::make_unique<MirroredParameter<juce::AudioParameterBool, bool>> (zone.active, id + "Active", name + " Active", k == 1));
    }
}

void MIDIZones::processMidi (int numSamples, MidiBuffers& ports)
{
    const auto& input = captureInput (0, numSamples, ports);
    MidiBufferWriter output (*ports.getUnchecked (0));

    for (const auto event : input)
    {
        const auto status = event.data[0];
        if (status > 0xEF || event.numBytes > 3)
            continue;

        const bool isNote = (status & 0xE0) == 0x80 && event.numBytes >= 2;
        // The 0 is never compared, as the range test below applies to notes alone.
        const int note = isNote ? event.data[1] : 0;

        for (int k = 0; k < 16; ++k)
        {
            const auto& zone = zones[(size_t) k];
            if (! mirrored (zone.active))
                continue;

            // Both ends count, and overlapping zones each send their own copy.
            if (isNote && ! (mirrored (zone.minimum) <= note && note <= mirrored (zone.maximum)))
                continue;

            // The upper four bits keep the message type and the lower four become the zone's
            // index: 0x93 in the fifth zone goes out as 0x94.
            output.addWithByte (event, 0, (juce::uint8) ((status & 0xF0) | k));
        }
    }
}

} // namespace deduvave

