/*
 * Declares the meter block's look: its property defaults, the mirrors behind the face and toggle
 * rows, and the rows themselves. PanelMeterEditor responds to the same property names, so a
 * renamed property must be renamed in both places.
 */
#include "blocks/panel/PanelMeter.h"
#include "blocks/panel/PanelMeterEditor.h"
#include "inspector/PropertyListBuilder.h"
#include "inspector/BooleanPropertyComponent.h"
#include "inspector/ColourButtonPropertyComponent.h"
#include "inspector/SliderPropertyComponent.h"

namespace deduvave
{

PanelMeter::PanelMeter()
    : BlockType (typeName, false, 0)
{
    attachVar ("ShowLabel", showLabel);
    attachVar ("ShowValue", showValue);
    attachVar ("FaceStyle", faceStyle);

    // The default face is the one PanelMeterEditor::rebuildFace answers with a plain bar.
    setProperty ("FaceStyle", defaultFace(), false);
    setProperty ("ImageOpacity", 1.0, false);
    setProperty ("MainColour", unchosenColour, false);
    setProperty ("BackColour", colourText (juce::Colours::transparentBlack), false);
    setProperty ("ShowLabel", true, false);
    setProperty ("ShowValue", false, false);
}

PanelMeter::~PanelMeter() = default;

void PanelMeter::appendLookRows (PropertyListBuilder& builder, WithProperties* target)
{
    // No extra "From file" choice is passed, unlike the knob's row, because rebuildFace handles
    // only the default bar and images from the assets store.
    builder.add (imageRow (faceStyle, target, "FaceStyle", "Face style", AssetsStore::MeterFace));
    builder.add (new SliderPropertyComponent (target, "ImageOpacity", "Face opacity", 0.0, 1.0, 0.0, false, true));
    builder.add (new ColourButtonPropertyComponent (target, "MainColour", "Main colour", true, true));
    builder.add (new ColourButtonPropertyComponent (target, "BackColour", "Back colour", true, true));
    builder.add (new BooleanPropertyComponent (showLabel, target, "ShowLabel", "Show label"));
    builder.add (new BooleanPropertyComponent (showValue, target, "ShowValue", "Show value"));
}

juce::AudioProcessorEditor* PanelMeter::createEditor()
{
    // The editor keeps a reference to this block, which therefore has to outlive it.
    return new PanelMeterEditor (*this);
}

} // namespace deduvave
