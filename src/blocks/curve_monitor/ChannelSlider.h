#pragma once

#include "inspector/Slider.h"

namespace deduvave
{

/** A slider that names its zero ("Any" channel) and reads that name back, in any case. */
class ChannelSlider final : public Slider
{
public:
    explicit ChannelSlider (const juce::String& textForZero) : zeroText (textForZero) {}

    juce::String getTextFromValue (double value) override;
    double getValueFromText (const juce::String& text) override;

private:
    const juce::String zeroText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelSlider)
};

} // namespace deduvave
