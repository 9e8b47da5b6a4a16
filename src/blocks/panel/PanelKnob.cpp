#include "blocks/panel/PanelKnob.h"
#include "blocks/panel/PanelKnobEditor.h"

namespace deduvave
{

PanelKnob::PanelKnob()
    : BlockType (typeName, true, 1)
{
    attachVar ("ShowLabel", showLabel);
    attachVar ("ShowValue", showValue);
    attachVar ("Touchable", touchable);
    attachVar ("DragStyle", dragStyle);
    attachVar ("FaceStyle", faceStyle);
    attachVar ("CustomImageOrientation", customImageOrientation);

    // "Max", "Min", "Step" and "Value" come first, from the value contract.
    setProperty ("DragStyle", 7, true);
    setProperty ("Touchable", true, true);
    setProperty ("FaceStyle", defaultFace(), false);
    setProperty ("CustomImagePath", juce::String(), false);
    setProperty ("CustomImageOrientation", 0, false);
    setProperty ("CustomImageFramesNumber", 128, false);
    setProperty ("ImageOpacity", 1.0, false);
    setProperty ("KnobColour", unchosenColour, false);
    setProperty ("MaskColour", colourText (juce::Colours::transparentWhite), true);
    setProperty ("BackColour", colourText (juce::Colours::transparentBlack), false);
    setProperty ("ShowLabel", true, false);
    setProperty ("ShowValue", false, false);
}

PanelKnob::~PanelKnob() = default;

juce::AudioProcessorEditor* PanelKnob::createEditor()
{
    return new PanelKnobEditor (*this);
}

} // namespace deduvave
