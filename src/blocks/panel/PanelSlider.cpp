#include "blocks/panel/PanelSlider.h"
#include "blocks/panel/PanelSliderEditor.h"

namespace deduvave
{

PanelSlider::PanelSlider()
    : BlockType (typeName, true, 1)
{
    attachVar ("ShowLabel", showLabel);
    attachVar ("ShowValue", showValue);

    setProperty ("Colour", unchosenColour, false);
    setProperty ("ShowLabel", true, false);
    setProperty ("ShowValue", false, false);
}

PanelSlider::~PanelSlider() = default;

juce::AudioProcessorEditor* PanelSlider::createEditor()
{
    return new PanelSliderEditor (*this);
}

void PanelSlider::onPropertySet (const juce::String& name, const juce::var& value)
{
    PanelValueBlock::onPropertySet (name, value);

    if (name == "Colour")
        barColour = juce::Colour::fromString (value.toString());
}

} // namespace deduvave
