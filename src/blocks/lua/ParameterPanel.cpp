/*
 * Builds one label and one bar for each script parameter and keeps them in step with the block.
 * Values flow from the block to the bars without notification, so a refresh never comes back as an
 * edit. A bar the user moves goes the other way, through sliderValueChanged to the block. The rows
 * sit in a content component that the viewport scrolls but does not own.
 */
#include "blocks/lua/ParameterPanel.h"

#include "look/ColourContrast.h"
#include "look/CustomLookAndFeel.h"

namespace deduvave
{

ParameterPanel::ParameterPanel (LuaRizeviderJuceAudioProcessor& owner) : block (owner)
{
    content.setSize (320, contentHeight);
    for (int i = 0; i < LuaRizeviderJuceAudioProcessor::numParameters; ++i)
    {
        // Row 126 starts at 18 + 36 * 126 = 4554 and ends at 4576, inside the content height of
        // 128 * 36 = 4608.
        const int y = 18 + rowHeight * i;
        auto* label = labels.add (new juce::Label());
        label->setEditable (false);
        label->setBounds (10, y, 100, 22);
        content.addAndMakeVisible (label);

        auto* slider = sliders.add (new ParamSlider (block, i));
        slider->setSliderStyle (juce::Slider::LinearBar);
        slider->setRange (0.0, 1.0);
        slider->setValue (block.getParameterValue (i), juce::dontSendNotification);
        slider->updateText();
        slider->setBounds (110, y, 190, 22);
        slider->addListener (this);
        content.addAndMakeVisible (slider);
    }
    setViewedComponent (&content, false);
    updateNames();
}

ParameterPanel::~ParameterPanel()
{
    // The content is a member, so the viewport lets go of it before it is destroyed.
    setViewedComponent (nullptr, false);
}

void ParameterPanel::updateNames()
{
    for (int i = 0; i < labels.size(); ++i)
    {
        auto name = block.getParameterNameOf (i);
        const bool named = name.isNotEmpty();
        if (! named)
            name = "Parameter " + juce::String (i + 1);
        // Named rows in the look's text colour, default names dimmed as far as they still read.
        const auto text = getLookAndFeel().findColour (juce::Label::textColourId);
        const auto behind = CustomLookAndFeel::backdropOf (*this);
        const auto dimmed = ColourContrast::readableOn (behind.overlaidWith (text.withMultipliedAlpha (0.5f)), behind,
                                                        ColourContrast::minimumTextContrast);
        labels[i]->setColour (juce::Label::textColourId, named ? text : dimmed);
        labels[i]->setText ("[" + juce::String (i) + "] " + name, juce::dontSendNotification);
    }
}

void ParameterPanel::updateValues()
{
    for (int i = 0; i < sliders.size(); ++i)
    {
        sliders[i]->setValue (block.getParameterValue (i), juce::dontSendNotification);
        sliders[i]->updateText();
    }
}

void ParameterPanel::resized()
{
    juce::Viewport::resized();
    const int w = getWidth();
    content.setSize (juce::jmax (320, w - getLookAndFeel().getDefaultScrollbarWidth()), contentHeight);
    // Bars start at x = 110: a panel 400 wide gives 270, and one below 330 keeps the minimum of
    // 200.
    for (auto* slider : sliders)
        slider->setSize (juce::jmax (w, 330) - 130, 22);
    const auto position = getViewPosition();
    setViewPosition (position.translated (0, 1));
    setViewPosition (position);
}

void ParameterPanel::sliderValueChanged (juce::Slider* moved)
{
    for (auto* slider : sliders)
        if (slider == moved)
        {
            block.setParameterValue (slider->getIndex(), (float) slider->getValue());
            // Must follow setParameterValue, because ParamSlider builds its text from the block's
            // stored value and not from the bar's.
            slider->updateText();
            return;
        }
}

} // namespace deduvave
