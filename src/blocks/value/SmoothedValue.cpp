/*
 * Turns a value or audio input into a ramped signal in channel 0, each new input value becoming
 * the target of a linear ramp. stepsFor() gives the ramp length in samples from TransitionTime.
 * onPropertySet() does not touch the ramp: it leaves the length in requestedSteps and raises
 * stepsChanged, which process() takes before it writes samples. A new InputType asks for a pin
 * change, and refreshPorts() sets the pins and valueInput together.
 */
#include "blocks/value/SmoothedValue.h"
#include "inspector/PropertyRows.h"

#include <cmath>

namespace deduvave
{

SmoothedValue::SmoothedValue()
    : BlockType (typeName, { "Value Input" }, { "Smoothed Output" }, { "ValueIn" }, { "AudioOut" })
{
    installPinChangeActions ({});
    setProperty ("TransitionTime", 50.0, false);
    attachVar ("InputType", inputType);
    setProperty ("InputType", (int) valueSignal, false);
    refreshPorts ({});
}

// Rounds down to whole samples: 50 ms at 44100 Hz gives 2205. The limit comes before the cast
// because a double outside the int range has no defined conversion; a result that is not finite
// gives 0, which makes the output jump straight to its target.
int SmoothedValue::stepsFor (double ms, double sampleRate) noexcept
{
    const auto steps = std::floor (ms / 1000.0 * sampleRate);
    return std::isfinite (steps) ? (int) juce::jlimit (-1.0e9, 1.0e9, steps) : 0;
}

juce::String SmoothedValue::refreshPorts (const juce::String&)
{
    const bool isValue = (int) getProperty ("InputType", (int) valueSignal) == (int) valueSignal;
    PinCounts c;
    c.audioOuts = 1;
    if (isValue)
        c.valueIns = 1;
    else
        c.audioIns = 1;
    rebuildPins (c);
    valueInput = isValue;
    pinChangeDone();
    return {};
}

void SmoothedValue::prepareToPlay (double sampleRate, int blockSize)
{
    PinChangingBlock::prepareToPlay (sampleRate, blockSize);
    smoothed.reset (stepsFor ((double) getProperty ("TransitionTime", 0.0), sampleRate));
    // The property has just been read, so a request still waiting would only reset the ramp again.
    stepsChanged = false;
}

void SmoothedValue::onPropertySet (const juce::String& name, const juce::var& value)
{
    if (name == "TransitionTime")
    {
        auto rate = lastSampleRate.load();
        if (rate <= 0.0)
            rate = getSampleRate();
        // With no rate known yet the time stays in the property, and prepareToPlay() reads it from
        // there.
        if (rate <= 0.0)
            return;
        requestedSteps = stepsFor ((double) value, rate);
        // Stored after the steps: the release here and the acquire in process() make sure the new
        // count is seen with the flag.
        stepsChanged.store (true, std::memory_order_release);
    }
    else if (name == "InputType")
    {
        requestPinChange();
    }
}

void SmoothedValue::process (juce::AudioBuffer<float>& audio, MidiBuffers&, ValueBuffers&)
{
    lastSampleRate = getSampleRate();
    if (stepsChanged.exchange (false, std::memory_order_acquire))
        smoothed.reset (requestedSteps.load());   // a ramp in progress ends at once

    const auto n = audio.getNumSamples();
    if (audio.getNumChannels() < 1 || n <= 0)
        return;

    audio.setNotClear();
    auto* out = audio.getWritePointer (0);

    if (! valueInput.load (std::memory_order_relaxed))
    {
        for (int i = 0; i < n; ++i)
        {
            // Input and output share channel 0, so each sample is read before it is overwritten.
            // An unchanged input leaves the running ramp alone; a changed one starts a new ramp.
            smoothed.setTargetValue (out[i]);
            out[i] = smoothed.getNextValue();
        }
        return;
    }

    int sample = 0;
    const auto& in = stagedValues (0);
    for (int k = 0; k < in.getNumEvents(); ++k)
    {
        // An event at 10.7 leaves samples up to 9 on the old ramp and starts the new one at sample
        // 10. The limits keep a time before the current sample from moving back, and one past the
        // block from writing beyond n.
        const auto until = juce::jlimit (sample, n, (int) std::floor (in.getTime (k)));
        for (; sample < until; ++sample)
            out[sample] = smoothed.getNextValue();
        smoothed.setTargetValue ((float) in.getValue (k));
    }
    for (; sample < n; ++sample)
        out[sample] = smoothed.getNextValue();
}

void SmoothedValue::createPropertyEditors (PropertyListBuilder& builder, WithProperties* target)
{
    PropertyRows rows (builder, target != nullptr ? target : this, *this);
    rows.choice (inputType, "InputType", "Input Type", { "Value", "Audio" }, { (int) valueSignal, (int) audioSignal });
    rows.numerical ("TransitionTime", "Time [ms]", true);
    rows.finish();
}

} // namespace deduvave
