/*
 * Shows a block's parameters as controls and writes user changes back in the 0 to 1 range. Clicks
 * and slider moves go to the block through the listener callbacks; a change announced by the block
 * comes back through updateParameters(), which also reloads the points and the size. The last
 * mapped message takes another path: a 50 ms timer compares the block's atomics with what is shown
 * and refreshes the readouts and the curve's indicator.
 */
#include "blocks/curve_monitor/CurveEditor.h"
#include "blocks/curve_monitor/MidiCurve.h"

namespace deduvave
{

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
    void styleLabel (juce::Label& label, bool bold, juce::Justification justification)
    {
        label.setFont (juce::Font (15.0f, bold ? juce::Font::bold : juce::Font::plain));
        label.setJustificationType (justification);
        label.setEditable (false, false, false);
    }

    void styleNumber (juce::Slider& slider, double maximum)
    {
        slider.setName ("new slider");
        slider.setRange (0.0, maximum, 1.0);
        slider.setSliderStyle (juce::Slider::IncDecButtons);
        slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 35, 20);
        slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    }
}

CurveEditor::CurveEditor (MidiCurve& b)
    : InternalPluginEditor (b), curve (b), block (b)
{
    addAndMakeVisible (curve);
    for (auto* l : { &inputReadout, &outputReadout, &channelCaption })
    {
        styleLabel (*l, false, juce::Justification::centredLeft);
        addAndMakeVisible (*l);
    }
    for (auto* l : { &heading, &inputsHeading })
    {
        styleLabel (*l, true, juce::Justification::centred);
        addAndMakeVisible (*l);
    }

    for (auto* t : { &velocity, &controller, &channelPressure, &afterTouch })
    {
        t->setName ("new toggle button");
        t->addListener (this);
        addAndMakeVisible (*t);
    }

    styleNumber (controllerNumber, 127.0);
    styleNumber (channel, 16.0);
    // The casts give both sliders one pointer type, which the braced list needs.
    for (auto* s : { (juce::Slider*) &controllerNumber, (juce::Slider*) &channel })
    {
        s->addListener (this);
        addAndMakeVisible (*s);
    }

    reset.setName ("new button");
    reset.addListener (this);
    addAndMakeVisible (reset);

    constrainer.setSizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    addAndMakeVisible (corner);

    block.parameterChanges.addChangeListener (this);
    // Also gives the editor its first size, so it runs once the child components are in place.
    updateParameters();
    showLastMessage();
    startTimer (50);
}

CurveEditor::~CurveEditor()
{
    // The broadcaster belongs to the block and would otherwise keep a pointer to a destroyed
    // editor.
    block.parameterChanges.removeChangeListener (this);
}

void CurveEditor::resized()
{
    const int w = getWidth(), h = getHeight(), x = w - 78;
    // The curve ends 7 pixels short of the column: at width 400 it covers 8 to 315 and the column
    // starts at 322. The lower limit of 0 avoids negative sizes in a tiny window.
    curve.setBounds (8, 8, juce::jmax (0, w - 93), juce::jmax (0, h - 16));
    heading.setBounds (x, 6, 72, 32);
    inputReadout.setBounds (x, 41, 72, 16);
    outputReadout.setBounds (x, 57, 72, 16);
    inputsHeading.setBounds (x, 91, 72, 16);
    channelCaption.setBounds (x, 112, 72, 16);
    channel.setBounds (x, 128, 72, 16);
    velocity.setBounds (x, 160, 72, 24);
    controller.setBounds (x, 182, 72, 24);
    controllerNumber.setBounds (x, 205, 72, 16);
    channelPressure.setBounds (x, 223, 72, 24);
    afterTouch.setBounds (x, 244, 72, 24);
    reset.setBounds (x, 304, 72, 24);
    corner.setBounds (w - 24, h - 24, 24, 24);

    // Each layout stores the size in the block, where updateParameters() finds it again.
    block.lastUIWidth = w;
    block.lastUIHeight = h;
}

void CurveEditor::buttonClicked (juce::Button* button)
{
    const auto send = [this] (int index, const juce::Button& b) { block.setParameterNotifyingHost (index, b.getToggleState() ? 1.0f : 0.0f); };

    if (button == &velocity)             send (MidiCurve::velocitySwitch, velocity);
    else if (button == &controller)      send (MidiCurve::ccSwitch, controller);
    else if (button == &channelPressure) send (MidiCurve::channelPressureSwitch, channelPressure);
    else if (button == &afterTouch)      send (MidiCurve::afterTouchSwitch, afterTouch);
    else if (button == &reset)           block.resetPoints();
}

void CurveEditor::sliderValueChanged (juce::Slider* slider)
{
    // Controller 64 is sent as 64 / 127 = 0.504 and channel 10 as 10 / 16 = 0.625;
    // updateParameters() multiplies by the same numbers. Channel 0 is the slider's "Any".
    if (slider == &controllerNumber)
        block.setParameterNotifyingHost (MidiCurve::ccNumber, (float) (controllerNumber.getValue() / controllerNumber.getMaximum()));
    else if (slider == &channel)
        block.setParameterNotifyingHost (MidiCurve::channel, (float) (channel.getValue() / 16.0));
}

void CurveEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &block.parameterChanges)
        updateParameters();
}

void CurveEditor::timerCallback()
{
    const auto count = block.mappedCount.load (std::memory_order_acquire);
    // The count catches a new message that repeats the last value, which a comparison of values
    // would miss.
    if (count != shownCount || block.lastInputValue.load() != curve.indicator.lastInputValue)
        showLastMessage();
}

void CurveEditor::showLastMessage()
{
    // The count is read before the values: a message that arrives in between leaves it out of
    // date, so the next tick shows the readouts again. A value of -1 leaves the text as it is.
    shownCount = block.mappedCount.load (std::memory_order_acquire);
    const int in = block.lastInputValue.load(), out = block.lastOutputValue.load();
    if (in != -1)
        inputReadout.setText ("In: " + juce::String (in), juce::dontSendNotification);
    if (out != -1)
        outputReadout.setText ("Out: " + juce::String (out), juce::dontSendNotification);
    curve.indicator.lastInputValue = in;
    curve.indicator.lastOutputValue = out;
    curve.indicator.repaint();
}

void CurveEditor::updateParameters()
{
    // If this moves a slider, sliderValueChanged() follows later and writes the slider's value to
    // the block. The switches are set without notice.
    controllerNumber.setValue (block.getParameter (MidiCurve::ccNumber) * 127.0, juce::sendNotificationAsync);
    channel.setValue (block.getParameter (MidiCurve::channel) * 16.0, juce::sendNotificationAsync);
    velocity.setToggleState (block.getParameter (MidiCurve::velocitySwitch) >= 0.5f, juce::dontSendNotification);
    controller.setToggleState (block.getParameter (MidiCurve::ccSwitch) >= 0.5f, juce::dontSendNotification);
    afterTouch.setToggleState (block.getParameter (MidiCurve::afterTouchSwitch) >= 0.5f, juce::dontSendNotification);
    channelPressure.setToggleState (block.getParameter (MidiCurve::channelPressureSwitch) >= 0.5f, juce::dontSendNotification);
    curve.readPoints();

    // The size kept with the program; one that no editor could have (none, or out of the
    // limits) is not taken over.
    const int w = block.lastUIWidth, h = block.lastUIHeight;
    // Both sides must fit: 300 by 400 is refused because the width is under 320. A new editor then
    // starts at 400 by 400, while one already sized keeps its size and stores it in the block
    // through resized().
    if (w >= minWidth && w <= maxWidth && h >= minHeight && h <= maxHeight)
        setSize (w, h);
    else if (getWidth() == 0)
        setSize (400, 400);
    else
        resized();
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

} // namespace deduvave
