/*
 * Keeps the controls and the condition's parameters in step in both directions. A user change
 * arrives in a listener callback and goes through write() into the parameter. follow() goes the
 * other way, and its asynchronous notifications come back through the same callbacks, where
 * write() skips a value the parameter already holds. The data ranges differ: their sliders are
 * bound to the parameters directly, and the callback here only refreshes the readout.
 */
#include "blocks/midi/MessageConditionControls.h"

namespace deduvave
{

MessageConditionControls::MessageConditionControls (const MessageCondition& c, juce::Justification readoutJustification)
    : condition (c),
      data1 (c.data1Min(), c.data1Max()),
      data2 (c.data2Min(), c.data2Max())
{
    channel.setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 24);
    channel.setRange (1.0, 16.0, 1.0);
    channelCaption.setText ("MIDI Channel", juce::dontSendNotification);
    channelCaption.attachToComponent (&channel, true);
    channel.addListener (this);

    // Item IDs run from 8 to 14, the same numbers as the status parameter, so an ID is stored
    // without a lookup table. The order of the names therefore matters: "CC" is fourth and gets
    // 11.
    int id = 8;
    for (auto* item : { "Note Off", "Note On", "Poly Press", "CC", "PC", "Channel Press", "Pitch Bend" })
        kind.addItem (item, id++);
    kindCaption.setText ("Message type", juce::dontSendNotification);
    kindCaption.attachToComponent (&kind, true);
    kind.setSelectedId (11, juce::dontSendNotification);   // the parameter's value shows from the first follow()
    kind.addListener (this);

    for (auto [slider, caption, readout, text] : { std::make_tuple (&data1, &data1Caption, &data1Readout, "Data 1"),
                                                   std::make_tuple (&data2, &data2Caption, &data2Readout, "Data 2") })
    {
        slider->setRange (0.0, 127.0, 1.0);
        slider->updateSlider();
        slider->addListener (this);
        caption->setText (text, juce::dontSendNotification);
        caption->attachToComponent (slider, true);
        readout->setJustificationType (readoutJustification);
    }

    // Fills the readouts once by hand, because follow() notifies nobody while the thumbs already
    // equal the parameters.
    sliderValueChanged (&data1);
    sliderValueChanged (&data2);
}

MessageConditionControls::~MessageConditionControls()
{
    channel.removeListener (this);
    kind.removeListener (this);
    data1.removeListener (this);
    data2.removeListener (this);
}

void MessageConditionControls::addTo (juce::Component& editor)
{
    // The captions are not listed because an attached juce::Label joins its component's parent by
    // itself.
    for (juce::Component* c : { (juce::Component*) &kind, (juce::Component*) &channel, (juce::Component*) &data1,
                                (juce::Component*) &data2, (juce::Component*) &data1Readout, (juce::Component*) &data2Readout })
        editor.addAndMakeVisible (c);
}

void MessageConditionControls::write (juce::AudioParameterInt& parameter, int plainValue)
{
    // This test stops a change made by follow() from being sent to the host again. The host call
    // expects a normalised 0..1 value, hence the conversion.
    if (plainValue != parameter.get())
        parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) plainValue));
}

void MessageConditionControls::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &channel)
    {
        write (condition.channel(), (int) channel.getValue());
        return;
    }

    // The range slider writes its own parameters; the readout shows the thumbs.
    auto& readout = slider == &data1 ? data1Readout : data2Readout;
    readout.setText (juce::String ((int) slider->getMinValue()) + ":" + juce::String ((int) slider->getMaxValue()),
                     juce::dontSendNotification);
}

void MessageConditionControls::comboBoxChanged (juce::ComboBox*)
{
    // Written first, because the visibility below is read back from the parameter and not from the
    // box.
    write (condition.status(), kind.getSelectedId());

    const bool secondByte = ! MessageCondition::hasSingleDataByte (condition.status().get());
    data2.setVisible (secondByte);
    data2Caption.setVisible (secondByte);
}

void MessageConditionControls::followThumbs (RangeSlider& slider, const juce::AudioParameterInt& minimum,
                                             const juce::AudioParameterInt& maximum)
{
    // Each thumb on its own, without pushing the other: the upper one first when the lower
    // one moves above it, so that neither is clamped on the way.
    const auto setMin = [&] { if ((int) slider.getMinValue() != minimum.get()) slider.setMinValue (minimum.get(), juce::sendNotificationAsync, false); };
    const auto setMax = [&] { if ((int) slider.getMaxValue() != maximum.get()) slider.setMaxValue (maximum.get(), juce::sendNotificationAsync, false); };

    // With thumbs at 10:20 and parameters 30:40, the lower thumb cannot reach 30 until the upper
    // one has moved to 40.
    if (minimum.get() > (int) slider.getMaxValue())
    {
        setMax();
        setMin();
    }
    else
    {
        // This order suits a move downwards: from 10:20 to 0:5, the lower thumb must leave 10
        // before the upper one can reach 5.
        setMin();
        setMax();
    }
}

void MessageConditionControls::follow()
{
    if ((int) channel.getValue() != condition.channel().get())
        channel.setValue (condition.channel().get(), juce::sendNotificationAsync);

    followThumbs (data1, condition.data1Min(), condition.data1Max());
    followThumbs (data2, condition.data2Min(), condition.data2Max());

    // The notification is needed even though the parameter is already right: comboBoxChanged() is
    // what shows or hides the second data range.
    if (kind.getSelectedId() != condition.status().get())
        kind.setSelectedId (condition.status().get(), juce::sendNotificationAsync);
}

} // namespace deduvave
