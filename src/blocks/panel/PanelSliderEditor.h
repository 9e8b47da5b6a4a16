#pragma once

#include "blocks/panel/PanelSlider.h"
#include "blocks/panel/PanelValueEditor.h"

namespace deduvave
{

/** The Slider's panel editor: a bar that lies along the editor's longer side (a square counts as
    tall), with the label over it: name and value on one line (" = ") while the bar is horizontal,
    on two once it is vertical and the label is next rebuilt. Message thread. */
class PanelSliderEditor final : public PanelValueEditor
{
public:
    explicit PanelSliderEditor (PanelSlider& slider);
    ~PanelSliderEditor() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    void applyLook (const juce::String& name, const juce::var& value) override;
    juce::String labelSeparator() const override;

    PanelSlider& slider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelSliderEditor)
};

} // namespace deduvave
