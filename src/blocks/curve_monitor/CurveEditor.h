#pragma once

#include "blocks/curve_monitor/ChannelSlider.h"
#include "blocks/curve_monitor/MidiEnvelope.h"
#include "inspector/InternalPluginEditor.h"

namespace deduvave
{

class MidiCurve;

/** The MIDI Curve's editor: the curve area beside a column of switches (velocity, controller,
    channel pressure, polyphonic aftertouch), the controller number and the channel, the last
    mapped message, and Reset. It keeps nothing of its own: the controls write the block's
    parameters, and the editor reads them again whenever the block announces a change. Its
    size is kept with the program in use.

    Message thread. The last mapped message is looked at on a timer: the audio thread never
    posts to the message thread. */
class CurveEditor final : public InternalPluginEditor,
                          private juce::ChangeListener,
                          private juce::Button::Listener,
                          private juce::Slider::Listener,
                          private juce::Timer
{
public:
    explicit CurveEditor (MidiCurve& block);
    ~CurveEditor() override;

    static constexpr int minWidth = 320, minHeight = 360, maxWidth = 1600, maxHeight = 1600;

    void resized() override;

    /** Reads the block's switches, numbers, points and size again. */
    void updateParameters();

    MidiEnvelope curve;
    juce::Label inputReadout { "new label", "In: --" }, outputReadout { "new label", "Out: --" };
    juce::ToggleButton velocity { "Velocity" }, controller { "CC" }, channelPressure { "Ch. Press." }, afterTouch { "Poly Aft." };
    Slider controllerNumber;
    ChannelSlider channel { "Any" };
    juce::Label channelCaption { "new label", "Channel" }, heading { "new label", "Last Message" }, inputsHeading { "new label", "Inputs" };
    juce::TextButton reset { "Reset" };

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void timerCallback() override;
    void showLastMessage();

    MidiCurve& block;
    juce::ComponentBoundsConstrainer constrainer;
    juce::ResizableCornerComponent corner { this, &constrainer };
    juce::uint32 shownCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveEditor)
};

} // namespace deduvave
