/*
 * Declares a block that makes its audio in a private process override and whose one data member of
 * its own is a random generator, which outlives each callback.
 */
#pragma once

#include "engine/types/BlockType.h"
#include "blocks/audio/AudioBlock.h"

namespace deduvave
{

/** "Noise": full-scale white noise, uniform in [-1, 1), on one audio output. */
class Noise final : public BlockType<Noise, AudioBlock>
{
public:
    static constexpr const char* typeCategory = AudioBlock::dspCategory;
    static constexpr const char* typeName = "Noise";
    static constexpr const char* typeHelp = "Audio white noise generator";
    static constexpr int typeListOrder = 590;

    Noise();

    bool isCompactViewDefault() override { return true; }
    bool refreshActive() override;

private:
    void process (juce::AudioBuffer<float>& audio, ValueBuffers& values) override;

    // juce::Random takes no lock, so one thread at a time may draw from it.
    juce::Random random;   // audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Noise)
};

} // namespace deduvave
