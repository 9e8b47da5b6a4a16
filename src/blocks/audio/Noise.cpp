/*
 * Fills one mono output with uniform white noise while that output is wired.
 */
#include "blocks/audio/Noise.h"

namespace deduvave
{

Noise::Noise()
    : BlockType (typeName, { 0, 1, 0, 0 }, {}, { "Output" }, {}, { "Output" },
                  BusesProperties().withOutput ("Output", juce::AudioChannelSet::mono(), true))
{
    random.setSeedRandomly();
}

bool Noise::refreshActive()
{
    return setActiveFlag (isWired (0, false));
}

void Noise::process (juce::AudioBuffer<float>& audio, ValueBuffers&)
{
    if (audio.getNumChannels() < 1)
        return;

    // nextFloat gives 0 up to but not including 1, so 0.25 becomes -0.5 and samples stay within -1
    // to 1.
    auto* out = audio.getWritePointer (0);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        out[i] = 2.0f * random.nextFloat() - 1.0f;
}

} // namespace deduvave
