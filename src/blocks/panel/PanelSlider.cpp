/*
 * Declares the slider block's colour and label properties with their inspector rows, and caches
 * the colour for the editor.
 */
#include "blocks/panel/PanelSlider.h"
#include "blocks/panel/PanelSliderEditor.h"
#include "inspector/PropertyListBuilder.h"
#include "inspector/BooleanPropertyComponent.h"
#include "inspector/ColourButtonPropertyComponent.h"

namespace deduvave
{

PanelSlider::PanelSlider()
    : BlockType (typeName, true, 1)
{
    attachVar ("ShowLabel", showLabel);
    attachVar ("ShowValue", showValue);

    // Written after the mirrors are attached; the colour has none and goes through onPropertySet
    // instead.
    setProperty ("Colour", unchosenColour, false);
    setProperty ("ShowLabel", true, false);
    setProperty ("ShowValue", false, false);
}

PanelSlider::~PanelSlider() = default;

void PanelSlider::appendLookRows (PropertyListBuilder& builder, WithProperties* target)
{
    builder.add (new ColourButtonPropertyComponent (target, "Colour", "Colour", true, true));
    builder.add (new BooleanPropertyComponent (showLabel, target, "ShowLabel", "Show label"));
    builder.add (new BooleanPropertyComponent (showValue, target, "ShowValue", "Show value"));
}

juce::AudioProcessorEditor* PanelSlider::createEditor()
{
    return new PanelSliderEditor (*this);
}

// Lets the base class handle each property first, then keeps the parsed colour.
// PanelSliderEditor::applyLook ignores the value it is passed and reads barColour, so the cache
// must be current by the time it runs.
void PanelSlider::onPropertySet (const juce::String& name, const juce::var& value)
{
    PanelValueBlock::onPropertySet (name, value);

    if (name == "Colour")
        barColour = juce::Colour::fromString (value.toString());
}

} // namespace deduvave
