#pragma once

#include "blocks/value/PinChangingBlock.h"

namespace deduvave
{

/** "Smoother": turns a stepwise control signal (a value input, or a mono audio input) into
    a smooth audio-rate signal: every new input value starts a straight-line ramp from the
    current level, lasting "TransitionTime" milliseconds.
    The ramp state belongs to the audio thread; a new transition time reaches it as a
    request taken at the start of the next pass. */
class SmoothedValue final : public BlockType<SmoothedValue, PinChangingBlock>
{
public:
    static constexpr const char* typeName = "Smoother";
    static constexpr const char* typeHelp = "Smooths value change";
    static constexpr int typeListOrder = 830;
    SmoothedValue();

    bool isCompactViewDefault() override { return true; }

    void prepareToPlay (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;
    juce::String refreshPorts (const juce::String&) override;

    /** Steps per transition for a time in milliseconds at a sample rate. */
    static int stepsFor (double milliseconds, double sampleRate) noexcept;

private:
    juce::Value inputType;
    std::atomic<bool> valueInput { true };
    std::atomic<int> requestedSteps { 0 };
    std::atomic<bool> stepsChanged { false };
    std::atomic<double> lastSampleRate { 0.0 };

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothed;   // audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmoothedValue)
};

} // namespace deduvave
