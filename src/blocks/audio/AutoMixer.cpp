/*
 * Sums the inputs in place into the first input's channels, which are also the output, and turns
 * the result down when its peak passes 1. One divisor, shared by the output channels so that the
 * stereo balance holds, carries the reduction from block to block. prepareToPlay sets its ramp
 * length from the sample rate, process raises it at a peak and lets it fall, and refreshActive
 * switches the mixer by its wiring.
 */
#include "blocks/audio/AutoMixer.h"

namespace deduvave
{

template <int NumInputs, bool Stereo>
juce::AudioProcessor::BusesProperties AutoMixer<NumInputs, Stereo>::makeBuses()
{
    const auto set = Stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
    juce::AudioProcessor::BusesProperties buses;
    for (int i = 1; i <= NumInputs; ++i)
        buses = buses.withInput ("Input " + juce::String (i), set, true);
    return buses.withOutput ("Output", set, true);
}

template <int NumInputs, bool Stereo>
AutoMixer<NumInputs, Stereo>::AutoMixer()
    : BlockType<AutoMixer<NumInputs, Stereo>, AudioBlock> (typeName, { NumInputs * channelsPerInput, channelsPerInput, 0, 0 }, {}, {}, {}, {},
                  makeBuses())
{
    // The larger mixers start active; the 4-input ones, like the other audio blocks, inactive.
    // From the first change of wiring on, the wires decide (refreshActive).
    if constexpr (NumInputs >= 8)
        this->setActive (true);

    divisor.setCurrentAndTargetValue (1.0);
}

template <int NumInputs, bool Stereo>
void AutoMixer<NumInputs, Stereo>::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    AudioBlock::prepareToPlay (sampleRate, maximumBlockSize);
    rampLength = (int) std::floor (0.2 * sampleRate);
    divisor.reset (rampLength);
    divisor.setCurrentAndTargetValue (1.0);
}

template <int NumInputs, bool Stereo>
bool AutoMixer<NumInputs, Stereo>::refreshActive()
{
    // One wire on either side is enough, so each loop stops at the first it finds; a mixer wired
    // on one side alone is inactive.
    bool anyIn = false, anyOut = false;
    for (int c = 0; c < NumInputs * channelsPerInput && ! anyIn; ++c)
        anyIn = this->isWired (c, true);
    for (int c = 0; c < channelsPerInput && ! anyOut; ++c)
        anyOut = this->isWired (c, false);
    return this->setActiveFlag (anyIn && anyOut);
}

template <int NumInputs, bool Stereo>
void AutoMixer<NumInputs, Stereo>::process (juce::AudioBuffer<float>& audio, ValueBuffers&)
{
    const int n = audio.getNumSamples();
    // A buffer with fewer channels than the mixer has inputs is summed as far as it goes. In a
    // stereo mixer, channel 5 (the right side of input 3) adds into 5 % 2 = 1, the right output.
    const int channels = juce::jmin (audio.getNumChannels(), NumInputs * channelsPerInput);
    if (n <= 0 || channels < channelsPerInput)
        return;

    // Input k's channel c adds into output channel c; the outputs start with input 1.
    if (! audio.hasBeenCleared())
        for (int c = channelsPerInput; c < channels; ++c)
            juce::FloatVectorOperations::add (audio.getWritePointer (c % channelsPerInput), audio.getReadPointer (c), n);

    float peak = 0.0f;
    for (int c = 0; c < channelsPerInput; ++c)
        peak = juce::jmax (peak, audio.getMagnitude (c, 0, n));

    // The peak is that of the undivided sum, so it compares directly with the divisor: 1.2 while
    // the divisor is at 1.5 leaves the running ramp alone, but 1.8 starts a new one from 1.8.
    if (peak > 1.0f && (double) peak > divisor.getCurrentValue())
    {
        divisor.setCurrentAndTargetValue (peak);
        if (rampLength > 0)
            divisor.setTargetValue (1.0);
        else
            divisor.setCurrentAndTargetValue (1.0);
    }

    const double d = divisor.getCurrentValue();
    if (d <= 1.0)
        return;

    // The gain runs from this block's first divisor to the next block's, so blocks join without a
    // step. At 48 kHz the ramp is 9600 samples: a peak of 1.6 starts at gain 0.625, and 480
    // samples later the divisor is 1.57.
    const double next = divisor.skip (n);
    const auto g0 = (float) (1.0 / d);
    const auto g1 = (float) (1.0 / next);

    for (int c = 0; c < channelsPerInput; ++c)
    {
        if (g0 == g1)
            audio.applyGain (c, 0, n, g0);
        else
            audio.applyGainRamp (c, 0, n, g0, g1);
    }
}

// The template's methods are defined in this file, so each combination used elsewhere must be
// instantiated here.
template class AutoMixer<4, false>;
template class AutoMixer<4, true>;
template class AutoMixer<8, false>;
template class AutoMixer<8, true>;
template class AutoMixer<16, false>;
template class AutoMixer<16, true>;

} // namespace deduvave
