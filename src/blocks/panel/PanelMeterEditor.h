#pragma once

#include "blocks/panel/PanelMeter.h"
#include "blocks/panel/PanelValueEditor.h"

namespace deduvave
{

class ImageKnob;

/** The Meter's panel editor: a disabled face (a plain bar along the editor's longer side, or a
    meter strip of 128 stacked frames from the assets store) behind the label, on the background
    colour. It takes no keys and no focus. A face text that names no image leaves no face shown
    until the face changes again. Message thread. */
class PanelMeterEditor final : public PanelValueEditor
{
public:
    explicit PanelMeterEditor (PanelMeter& meter);
    ~PanelMeterEditor() override;

    /** The face shown, or null when the face text named no image. */
    juce::Slider* getFace() const noexcept;
    ImageKnob* getImageFace() const noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void applyLook (const juce::String& name, const juce::var& value) override;
    /** The label's colour from the main colour, readable on the face and what lies behind it. */
    void refreshLabelColour();

    void rebuildFace (const juce::String& face);
    std::unique_ptr<juce::Slider> makeBar();

    PanelMeter& meter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelMeterEditor)
};

} // namespace deduvave
