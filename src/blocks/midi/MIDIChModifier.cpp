/*
 * Rewrites the channel nibble of each message in place through a table mirroring the block's
 * parameters.
 */
#include "blocks/midi/MIDIChModifier.h"

namespace deduvave
{

MIDIChModifier::MIDIChModifier()
    : BlockType (typeName, { "Input" }, { "Output" }, { "In" }, { "Out" })
{
    // The default n maps each channel to itself.
    for (int n = 1; n <= 16; ++n)
        channels[(size_t) n - 1] = addBlockParameter (std::make_unique<MirroredParameter<juce::AudioParameterInt, std::uint8_t>> (targets[(size_t) n - 1],
                                                                                "Channel" + juce::String (n), "Channel " + juce::String (n), 1, 16, n));
}

void MIDIChModifier::processMidi (int numSamples, MidiBuffers& ports)
{
    filterInPlace (0, numSamples, ports, [this] (juce::uint8* data, int numBytes)
    {
        const auto status = data[0];
        if (status > 0xEF || numBytes > 3)
            return false;

        // Targets count from 1, the nibble from 0: 0x95 with target 3 becomes 0x92. The clamp
        // keeps target - 1 within 0..15, so a stored 0 cannot spill into the message type.
        const auto target = juce::jlimit (1, 16, (int) mirrored (targets[status & 0x0F]));
        data[0] = (juce::uint8) ((status & 0xF0) | (target - 1));
        return true;
    });
}

} // namespace deduvave

