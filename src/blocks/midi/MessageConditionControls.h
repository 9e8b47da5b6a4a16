#pragma once

#include "blocks/midi/MessageCondition.h"
#include "inspector/RangeSlider.h"
#include "inspector/Slider.h"

namespace deduvave
{

/** The controls of one message condition in a block editor (gate, switches): a message-kind
    box, a channel slider and one range slider per data byte with a readout ("0:127"), each
    with its caption attached on its left. The owner adds them with addTo() and places them.

    A user change is written into its parameter, with the listeners told, only when it differs
    from the parameter's integer value. follow() brings the controls into line with the
    parameters (asynchronous notification), as the editors' timers do. The second data range
    is hidden for the kinds with a single data byte; its readout stays. Message thread only. */
class MessageConditionControls : private juce::Slider::Listener,
                                 private juce::ComboBox::Listener
{
public:
    MessageConditionControls (const MessageCondition& condition, juce::Justification readoutJustification);
    ~MessageConditionControls() override;

    void addTo (juce::Component& editor);

    /** Pulls the parameters into the controls: channel, data thumbs, then the kind. */
    void follow();

    const MessageCondition& condition;
    juce::ComboBox kind;
    Slider channel { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    RangeSlider data1, data2;
    juce::Label kindCaption, channelCaption, data1Caption, data2Caption;
    juce::Label data1Readout, data2Readout;

private:
    void sliderValueChanged (juce::Slider*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    static void write (juce::AudioParameterInt& parameter, int plainValue);
    static void followThumbs (RangeSlider& slider, const juce::AudioParameterInt& minimum, const juce::AudioParameterInt& maximum);

    JUCE_DECLARE_NON_COPYABLE (MessageConditionControls)
};

} // namespace deduvave
