#pragma once

#include "engine/types/BlockType.h"
#include "blocks/audio/AudioBlock.h"

namespace deduvave
{

/** "Auto Mixer N(m|s)->1(m|s)": sums N mono or stereo inputs into one output and keeps the sum
    from running past full scale: a block whose peak rises above 1 (and above the divisor in
    force) divides the output by that peak, and the divisor returns linearly to 1 over 0.2 s. */
template <int NumInputs, bool Stereo>
class AutoMixer final : public BlockType<AutoMixer<NumInputs, Stereo>, AudioBlock>
{
public:
    static constexpr const char* typeCategory = AudioBlock::audioCategory;
    static constexpr int channelsPerInput = Stereo ? 2 : 1;
    static constexpr const char* typeName =
        NumInputs == 4  ? (Stereo ? "Auto Mixer 4s->1s" : "Auto Mixer 4m->1m")
      : NumInputs == 8  ? (Stereo ? "Auto Mixer 8s->1s" : "Auto Mixer 8m->1m")
                        : (Stereo ? "Auto Mixer 16s->1s" : "Auto Mixer 16m->1m");
    static constexpr const char* typeHelp =
        NumInputs == 4  ? (Stereo ? "An automatic stereo 4-to-1 audio mixer" : "An automatic mono 4-to-1 audio mixer")
      : NumInputs == 8  ? (Stereo ? "An automatic stereo 8-to-1 audio mixer" : "An automatic mono 8-to-1 audio mixer")
                        : (Stereo ? "An automatic stereo 16-to-1 audio mixer" : "An automatic mono 16-to-1 audio mixer");
    static constexpr const char* typeIcon = "mixer";
    static constexpr int typeListOrder = (NumInputs == 4 ? 490 : NumInputs == 8 ? 510 : 530) + (Stereo ? 10 : 0);

    AutoMixer();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    bool refreshActive() override;

    /** The divisor in force (audio thread, or tests with processing stopped). */
    double getDivisor() const noexcept { return divisor.getCurrentValue(); }

private:
    static juce::AudioProcessor::BusesProperties makeBuses();
    void process (juce::AudioBuffer<float>& audio, ValueBuffers& values) override;

    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> divisor;
    int rampLength = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoMixer)
};

using AutoMixer4m = AutoMixer<4, false>;
using AutoMixer4s = AutoMixer<4, true>;
using AutoMixer8m = AutoMixer<8, false>;
using AutoMixer8s = AutoMixer<8, true>;
using AutoMixer16m = AutoMixer<16, false>;
using AutoMixer16s = AutoMixer<16, true>;

} // namespace deduvave
