/*
 * Sets up the knob block's stored look and the inspector rows that change it. The constructor ties
 * six properties to juce::Value mirrors and then writes the defaults. The choice and toggle rows
 * show those mirrors, while every row names the property it edits on the target it is given. The
 * editor later looks the same properties up by name, so a name must be spelled alike in the
 * constructor, the rows and PanelKnobEditor.
 */
#include "blocks/panel/PanelKnob.h"
#include "blocks/panel/PanelKnobEditor.h"
#include "inspector/PropertyListBuilder.h"
#include "inspector/BooleanPropertyComponent.h"
#include "inspector/ChoicePropertyComponent.h"
#include "inspector/ColourButtonPropertyComponent.h"
#include "inspector/NumericalPropertyComponent.h"
#include "inspector/SliderPropertyComponent.h"
#include "inspector/TextPropertyComponent.h"

namespace deduvave
{

PanelKnob::PanelKnob()
    : BlockType (typeName, true, 1)
{
    // The mirrors are attached before the defaults below are written, so they are already in place
    // for the first values.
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
    // The same number serves as the fallback in PanelKnobEditor::applyFace, so the two should
    // change together.
    setProperty ("CustomImageFramesNumber", 128, false);
    setProperty ("ImageOpacity", 1.0, false);
    setProperty ("KnobColour", unchosenColour, false);
    setProperty ("MaskColour", colourText (juce::Colours::transparentWhite), true);
    setProperty ("BackColour", colourText (juce::Colours::transparentBlack), false);
    setProperty ("ShowLabel", true, false);
    setProperty ("ShowValue", false, false);
}

PanelKnob::~PanelKnob() = default;

void PanelKnob::appendLookRows (PropertyListBuilder& builder, WithProperties* target)
{
    // The extra choice stores fromFileFace, the text that applyFace compares with to take the
    // image file branch.
    builder.add (imageRow (faceStyle, target, "FaceStyle", "Face style", AssetsStore::KnobFace,
                           { "From file" }, { juce::String (fromFileFace) }));
    builder.add (new SliderPropertyComponent (target, "ImageOpacity", "Face opacity", 0.0, 1.0, 0.0, false, true));
    builder.add (new TextPropertyComponent (target, "CustomImagePath", "Image path", 4096, false, true));
    // Labels and numbers pair by position: "Horizontal" stores 1, which applyFace hands to the
    // image knob as its frame orientation.
    builder.add (new ChoicePropertyComponent (customImageOrientation, target, "CustomImageOrientation", "Orientation",
                                              { "Vertical", "Horizontal" }, { 0, 1 }));
    builder.add (new NumericalPropertyComponent (target, "CustomImageFramesNumber", "Frames #"));
    builder.add (new ColourButtonPropertyComponent (target, "KnobColour", "Knob colour", true, true));
    builder.add (new ColourButtonPropertyComponent (target, "MaskColour", "Mask colour", true, true));
    builder.add (new ColourButtonPropertyComponent (target, "BackColour", "Back colour", true, true));
    builder.add (new BooleanPropertyComponent (showLabel, target, "ShowLabel", "Show label"));
    builder.add (new BooleanPropertyComponent (showValue, target, "ShowValue", "Show value"));
    builder.add (new BooleanPropertyComponent (touchable, target, "Touchable", "Touchable"));
    // The numbers are juce::Slider::SliderStyle values, cast straight back by the editor. "Mixed"
    // stores 7, RotaryHorizontalVerticalDrag, which is also the default set in the constructor.
    builder.add (new ChoicePropertyComponent (dragStyle, target, "DragStyle", "Drag style",
                                              { "Horizontal", "Vertical", "Mixed", "Rotary" }, { 5, 6, 7, 4 }));
}

juce::AudioProcessorEditor* PanelKnob::createEditor()
{
    return new PanelKnobEditor (*this);
}

} // namespace deduvave
