#include "blocks/midi/MIDIVelocityAmp.h"

#include <cmath>

namespace deduvave
{

MIDIVelocityAmp::MIDIVelocityAmp()
    : BlockType (typeName, { "Input signal" }, { "Output signal" }, { "In" }, { "Out" })
{
    rangeMin        = addBlockParameter (std::make_unique<MirroredParameter<juce::AudioParameterInt, std::uint8_t>> (settings.lowest, "rangeMin", "Lowest velocity", 0, 127, 0));
    rangeMax        = addBlockParameter (std::make_unique<MirroredParameter<juce::AudioParameterInt, std::uint8_t>> (settings.highest, "rangeMax", "Highest velocity", 0, 127, 127));
    velocityAmp     = addBlockParameter (std::make_unique<MirroredParameter<juce::AudioParameterFloat, float>> (settings.factor, "velocityAmp", "Velocity multiply factor",
                                                                    juce::NormalisableRange<float> (0.0f, 10.0f), 1.0f));
    includeNoteOffs = addBlockParameter (std::make_unique<MirroredParameter<juce::AudioParameterBool, bool>> (settings.noteOffs, "includeNoteOffs", "Include Note Off messages", false));
    includeZeros    = addBlockParameter (std::make_unique<MirroredParameter<juce::AudioParameterBool, bool>> (settings.zeros, "includeZeros", "Include messages with 0 velocity", false));
}

int MIDIVelocityAmp::mapVelocity (int velocity, int lo, int hi, float factor) noexcept
{
    // Single precision and ties to even throughout: that is what makes v -> v at the defaults.
    const float f = (float) velocity * 0.007874016f;
    const float t = ((float) (hi - lo) * f + (float) lo) / 127.0f;
    const auto ranged = juce::jlimit (0, 127, (int) std::nearbyintf (t * 127.0f));
    return juce::jlimit (0, 127, (int) std::nearbyintf (factor * (float) ranged));
}

void MIDIVelocityAmp::processMidi (int numSamples, MidiBuffers& ports)
{
    // Every message passes; only velocities change, so the port buffer is rewritten in place.
    filterInPlace (0, numSamples, ports, [this] (juce::uint8* data, int numBytes)
    {
        const auto status = data[0];
        const bool isNoteMessage = (status & 0xE0) == 0x80 && numBytes >= 3;
        if (! isNoteMessage)
            return true;

        const int velocity = data[2];
        const bool isNoteOn = (status & 0xF0) == 0x90;
        const bool isCandidate = (isNoteOn && velocity != 0) || mirrored (settings.noteOffs);
        const bool treated = isCandidate && (velocity != 0 || mirrored (settings.zeros));

        // A Note On with velocity 0 is a Note Off: raising its velocity would start a note that
        // nothing ends, so it keeps its 0.
        if (! treated || (isNoteOn && velocity == 0))
            return true;

        if (numBytes > 3)
            return false;   // not a channel message after all: a changed copy is never made of it

        data[2] = (juce::uint8) mapVelocity (velocity, mirrored (settings.lowest), mirrored (settings.highest), mirrored (settings.factor));
        return true;
    });
}

} // namespace deduvave

