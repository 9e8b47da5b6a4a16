#pragma once

#include "blocks/lua/LuaRizeviderJuceAudioProcessor.h"
#include "inspector/Slider.h"

namespace deduvave
{

/** One parameter's bar: its text is the script's text for the block's current value, and a
    typed text goes through the script's parser first. */
class ParamSlider final : public Slider
{
public:
    ParamSlider (LuaRizeviderJuceAudioProcessor& owner, int parameterIndex)
        : block (owner), index (parameterIndex)
    {
        setWantsKeyboardFocus (true);
    }

    juce::String getTextFromValue (double) override { return block.getParameterTextOf (index); }

    double getValueFromText (const juce::String& text) override
    {
        double value = 0.0;
        if (block.getLink().parameterText2Double (index, text, value))
            return value;
        return Slider::getValueFromText (text);
    }

    int getIndex() const noexcept { return index; }

private:
    LuaRizeviderJuceAudioProcessor& block;
    const int index;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamSlider)
};

} // namespace deduvave
