/*
 * Shows the slider block as one bar with a label over it. The bar is installed once in the
 * constructor and never replaced here, so the other methods use the control without a null check.
 */
#include "blocks/panel/PanelSliderEditor.h"

#include "inspector/PropertyListBuilder.h"

namespace deduvave
{

PanelSliderEditor::PanelSliderEditor (PanelSlider& s)
    : PanelValueEditor (s, true),
      slider (s)
{
    auto bar = std::make_unique<juce::Slider> (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    bar->setWantsKeyboardFocus (false);
    // Must come before anything that lays out or colours the editor, since resized and the colour
    // callback dereference the control.
    installControl (std::move (bar));
    addLabel();
    finishCreation (256, 32, "Colour", [this] (juce::Colour colour)
    {
        slider.barColour = colour;
        control->setColour (juce::Slider::trackColourId, colour);
    });
}

PanelSliderEditor::~PanelSliderEditor() = default;

void PanelSliderEditor::applyLook (const juce::String& name, const juce::var&)
{
    if (name == "Colour")
    {
        control->setColour (juce::Slider::trackColourId, slider.barColour);
        label.setColour (juce::Label::textColourId, labelColourFor (slider.barColour, false));
    }
}

juce::String PanelSliderEditor::labelSeparator() const
{
    // Follows the bar's current style, not the editor's size, so the answer changes only after
    // resized has turned the bar.
    switch (control->getSliderStyle())
    {
        case juce::Slider::LinearHorizontal:
        case juce::Slider::LinearBar:
        case juce::Slider::TwoValueHorizontal:
        case juce::Slider::ThreeValueHorizontal:
            return " = ";
        default:
            return "\n";
    }
}

void PanelSliderEditor::resized()
{
    control->setBounds (getLocalBounds());
    label.setBounds (getLocalBounds());

    const auto style = control->getSliderStyle();
    // Changes the style only when it disagrees with the shape: a vertical bar at 256 by 32 turns
    // horizontal, a horizontal one at 100 by 100 turns vertical. Other styles are left alone.
    if (style == juce::Slider::LinearBarVertical && getWidth() > getHeight())
        control->setSliderStyle (juce::Slider::LinearBar);
    else if (style == juce::Slider::LinearBar && getHeight() >= getWidth())
        control->setSliderStyle (juce::Slider::LinearBarVertical);
}

} // namespace deduvave
