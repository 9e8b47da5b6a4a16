#pragma once

#include "blocks/lua/ParamSlider.h"

namespace deduvave
{

/** The block's 127 parameters as rows of a name and a bar, in a scrolling panel. Names come
    from the script when the panel is built and each time it is shown; a moved bar sets the
    parameter and tells the script. Message thread. */
class ParameterPanel final : public juce::Viewport,
                             private juce::Slider::Listener
{
public:
    explicit ParameterPanel (LuaRizeviderJuceAudioProcessor& block);
    ~ParameterPanel() override;

    static constexpr int rowHeight = 36;
    static constexpr int contentHeight = 128 * rowHeight;

    /** Row labels from the script's plugin_getParameterName ("[i] Parameter i+1" in grey without). */
    void updateNames();
    /** Every bar from the block's values, without notification. */
    void updateValues();

    ParamSlider& getSlider (int index) { return *sliders[index]; }
    juce::Label& getLabel (int index)  { return *labels[index]; }

    void resized() override;

private:
    void sliderValueChanged (juce::Slider*) override;

    LuaRizeviderJuceAudioProcessor& block;
    juce::Component content;
    juce::OwnedArray<ParamSlider> sliders;
    juce::OwnedArray<juce::Label> labels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterPanel)
};

} // namespace deduvave
