#include "blocks/panel/PanelMeter.h"
#include "blocks/panel/PanelMeterEditor.h"

namespace deduvave
{

PanelMeter::PanelMeter()
    : BlockType (typeName, false, 0)
{
    attachVar ("ShowLabel", showLabel);
    attachVar ("ShowValue", showValue);
    attachVar ("FaceStyle", faceStyle);

    setProperty ("FaceStyle", defaultFace(), false);
    setProperty ("ImageOpacity", 1.0, false);
    setProperty ("MainColour", unchosenColour, false);
    setProperty ("BackColour", colourText (juce::Colours::transparentBlack), false);
    setProperty ("ShowLabel", true, false);
    setProperty ("ShowValue", false, false);
}

PanelMeter::~PanelMeter() = default;

juce::AudioProcessorEditor* PanelMeter::createEditor()
{
    return new PanelMeterEditor (*this);
}

} // namespace deduvave
