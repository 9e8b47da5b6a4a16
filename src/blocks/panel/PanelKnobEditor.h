#pragma once

#include "blocks/panel/PanelKnob.h"
#include "blocks/panel/PanelValueEditor.h"

namespace deduvave
{

class ImageKnob;

/** The Knob's panel editor: a drawn knob (KnobLookAndFeel, in the knob colour) or an image strip
    (ImageKnob: a built-in face or an image file), with the label laid over it.

    The face follows "FaceStyle": 32 zeros draw the knob, an asset uuid shows that strip, the
    "From file" text loads "CustomImagePath" (absolute, "~" for the home folder, or relative to the
    executable's folder) with its frame count and orientation. A face text that names nothing, a
    missing file or a folder leave the face as it was. A new face takes the current range, drag
    style, enablement ("Touchable") and value. Message thread. */
class PanelKnobEditor final : public PanelValueEditor
{
public:
    explicit PanelKnobEditor (PanelKnob& knob);
    ~PanelKnobEditor() override;

    /** The image face, or null while the knob is drawn. */
    ImageKnob* getImageFace() const noexcept;

    /** Where a "CustomImagePath" text points. */
    static juce::File imageFileFor (const juce::String& path);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void applyLook (const juce::String& name, const juce::var& value) override;
    /** The label's colour from the main colour, readable on the face and what lies behind it. */
    void refreshLabelColour();

    void applyFace (const juce::String& face);
    std::unique_ptr<juce::Slider> makeDrawnKnob();

    PanelKnob& knob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelKnobEditor)
};

} // namespace deduvave
