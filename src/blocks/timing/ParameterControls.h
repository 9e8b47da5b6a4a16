#pragma once

#include "inspector/Slider.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>

namespace deduvave
{

/** A horizontal slider bound to one block parameter, with its caption attached on the left.

    A move by the user writes the parameter (as a whole number when the slider steps by 1, the
    value truncated) and then calls onUserMove. refresh() brings the slider to the parameter
    without any notification, so following the block never writes it back or sends anything.
    Message thread. */
class ParameterSlider final : public Slider
{
public:
    ParameterSlider (juce::RangedAudioParameter& parameter, const juce::String& caption,
                     double minimum, double maximum, double step, int textBoxWidth = 40);

    void refresh();

    std::function<void()> onUserMove;
    juce::Label caption;

private:
    void valueChanged() override;

    juce::RangedAudioParameter& parameter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSlider)
};

/** A toggle button bound to a switch parameter: a click writes it, refresh() follows it
    without notification. Message thread. */
class ParameterToggle final : public juce::ToggleButton
{
public:
    ParameterToggle (juce::AudioParameterBool& parameter, const juce::String& text);

    void refresh();

    std::function<void()> onUserClick;

private:
    void clicked() override;

    juce::AudioParameterBool& parameter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterToggle)
};

} // namespace deduvave
