/*
 * Keeps a slider and a toggle in step with a plugin parameter in both directions. User changes
 * write the parameter first and then run the optional callback, so the callback can read the new
 * value. refresh() goes the other way without notification, so following the parameter never
 * counts as a user move.
 */
#include "blocks/timing/ParameterControls.h"

#include "blocks/timing/TimingBlock.h"

namespace deduvave
{

ParameterSlider::ParameterSlider (juce::RangedAudioParameter& p, const juce::String& text,
                                  double minimum, double maximum, double step, int textBoxWidth)
    : Slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight), parameter (p)
{
    setRange (minimum, maximum, step);
    setTextBoxStyle (juce::Slider::TextBoxRight, false, textBoxWidth, 24);
    caption.setText (text, juce::dontSendNotification);
    caption.attachToComponent (this, true);
    refresh();
}

void ParameterSlider::refresh()
{
    // The parameter stores 0 to 1, while the slider shows the plain range.
    const double value = parameter.convertFrom0to1 (parameter.getValue());
    if (getValue() != value)
        setValue (value, juce::dontSendNotification);
}

void ParameterSlider::valueChanged()
{
    const bool whole = getInterval() >= 1.0;
    // Whole-number sliders drop any fraction, so 12.7 is stored as 12.
    const double value = whole ? std::trunc (getValue()) : getValue();
    setPlainValue (parameter, (float) value);

    if (onUserMove)
        onUserMove();
}

ParameterToggle::ParameterToggle (juce::AudioParameterBool& p, const juce::String& text)
    : juce::ToggleButton (text), parameter (p)
{
    refresh();
}

void ParameterToggle::refresh()
{
    if (getToggleState() != parameter.get())
        setToggleState (parameter.get(), juce::dontSendNotification);
}

void ParameterToggle::clicked()
{
    // Skips the host notification when the parameter already has this state.
    if (getToggleState() != parameter.get())
        parameter.setValueNotifyingHost (getToggleState() ? 1.0f : 0.0f);

    if (onUserClick)
        onUserClick();
}

} // namespace deduvave
