#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace deduvave
{

/** An LV2 input control port as a parameter: ID "sym:" + the port's symbol, its range,
    default, steps (integer, toggled, enumeration) and the labels of its scale points, all read
    as UTF-8. The plain value is what the port gets before each run. Any thread. */
class Lv2Parameter : public juce::HostedAudioProcessorParameter
{
public:
    struct Description
    {
        juce::uint32 portIndex = 0;
        juce::String symbol, name, unit;
        float minimum = 0.0f, maximum = 1.0f, defaultValue = 0.0f;
        bool toggled = false, integer = false, enumeration = false, logarithmic = false;
        std::vector<std::pair<float, juce::String>> scalePoints;   // sorted by value
    };

    explicit Lv2Parameter (Description);

    const Description& getDescription() const noexcept   { return description; }

    /** The value the port gets. */
    float getPlainValue() const noexcept                  { return plain.load (std::memory_order_relaxed); }

    /** Sets the port's value (clamped to the port's range); listeners hear of it when `notify`. */
    void setPlainValue (float value, bool notify);

    float convertToNormalised (float plainValue) const noexcept;
    float convertFromNormalised (float normalised) const noexcept;

    // juce::AudioProcessorParameter
    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override                { return description.unit; }
    juce::String getText (float normalised, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override                       { return description.toggled; }
    juce::StringArray getAllValueStrings() const override;
    juce::String getParameterID() const override          { return "sym:" + description.symbol; }

private:
    float snap (float plainValue) const noexcept;

    const Description description;
    std::atomic<float> plain;
};

} // namespace deduvave
