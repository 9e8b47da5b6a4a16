#pragma once

#include "engine/types/BlockType.h"
#include "blocks/audio/AudioBlock.h"

namespace deduvave
{

/** "ADSR": a gated envelope of straight segments that multiplies its audio input and is also
    put out as audio. Gate events act before the block's first sample. Each segment ends at
    the sample where it reaches its target, so the envelope never leaves 0..1. */
class ADSR final : public BlockType<ADSR, AudioBlock>
{
public:
    static constexpr const char* typeCategory = AudioBlock::dspCategory;
    static constexpr const char* typeName = "ADSR";
    static constexpr const char* typeHelp = "ADSR envelope generator";
    static constexpr int typeListOrder = 610;
    static constexpr double longestMs = 10000.0;

    enum State { idle = 0, attack, decay, sustain, release, retriggerFade };

    ADSR();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    bool refreshActive() override;

    // Audio thread (or tests with processing stopped).
    State getState() const noexcept       { return state; }
    double getLevel() const noexcept      { return level; }
    double getIncrement() const noexcept  { return increment; }

private:
    void process (juce::AudioBuffer<float>& audio, ValueBuffers& values) override;

    void readParameters() noexcept;
    void gate (double value, int blockLength) noexcept;
    void startAttackOrDecay() noexcept;
    void startDecay() noexcept;
    void endSegment() noexcept;

    State state = idle;
    double level = 0.0, increment = 0.0;
    double samplesPerMs = 44.1;
    float a = 0.0f, d = 0.0f, s = 0.0f, r = 10.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSR)
};

} // namespace deduvave
