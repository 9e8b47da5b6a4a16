/*
 * Lets the user set the velocity range, the factor and the two switches of the amplifier block.
 * The range slider is built on its two parameters, while the factor slider and the switches are
 * tied to theirs by the callbacks below. Those callbacks carry user changes to the parameters, and
 * a timer carries parameter changes back to the controls, so both directions must be kept when a
 * control is added.
 */
#include "blocks/midi/MIDIVelocityAmp.h"

#include "inspector/InternalPluginEditor.h"
#include "inspector/RangeSlider.h"

namespace deduvave
{

/** The velocity range, the factor and the two switches. */
class MIDIVelocityAmp::MIDIVelocityAmpEditor final : public InternalPluginEditor,
                                                    private juce::Button::Listener,
                                                    private juce::Slider::Listener,
                                                    private juce::Timer
{
public:
    explicit MIDIVelocityAmpEditor (MIDIVelocityAmp& block)
        : InternalPluginEditor (block), amp (block), rangeSlider (*block.rangeMin, *block.rangeMax)
    {
        rangeLabel.setText ("Velocity remapping range", juce::dontSendNotification);
        rangeLabel.attachToComponent (&rangeSlider, true);
        // The range comes before the update, because a juce::Slider confines its values to the
        // range it has at that moment.
        rangeSlider.setRange (0.0, 127.0, 1.0);
        rangeSlider.updateSlider();
        rangeSlider.addListener (this);
        rangeValue.setJustificationType (juce::Justification::centred);

        factorLabel.setText ("Velocity amplification", juce::dontSendNotification);
        factorLabel.attachToComponent (&factorSlider, true);
        factorSlider.setSliderStyle (juce::Slider::LinearHorizontal);
        factorSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 100, 20);
        // The limits match the parameter's 0 to 10, and the slider moves in steps of 0.01.
        factorSlider.setRange (0.0, 10.0, 0.01);
        factorSlider.addListener (this);

        noteOffToggle.setButtonText ("Include Note Off messages");
        zeroToggle.setButtonText ("Include messages with 0 velocity");
        noteOffToggle.addListener (this);
        zeroToggle.addListener (this);

        // The casts give the list one element type. The two attached labels are left out because
        // each joins its slider's parent by itself.
        for (juce::Component* c : { (juce::Component*) &rangeSlider, (juce::Component*) &rangeValue,
                                    (juce::Component*) &factorSlider, (juce::Component*) &noteOffToggle,
                                    (juce::Component*) &zeroToggle })
            addAndMakeVisible (c);

        // Called directly to fill the range text at once, without waiting for the slider to move.
        sliderValueChanged (&rangeSlider);
        factorSlider.setValue (amp.velocityAmp->get(), juce::sendNotificationAsync);

        setResizable (false, false);
        // Runs resized(), so it follows the set-up of the controls. The timer then ticks about 15
        // times a second.
        setSize (560, 120);
        startTimer (66);
    }

    void resized() override
    {
        auto area = getLocalBounds();
        area.removeFromTop (10);

        auto rangeRow = area.removeFromTop (40);
        // JUCE places an attached label again when its slider moves, so the slider's bounds decide
        // where the label ends up, and these 150 pixels are the room left for it.
        rangeLabel.setBounds (rangeRow.removeFromLeft (150));
        rangeSlider.setBounds (rangeRow.removeFromLeft (300));
        rangeValue.setBounds (rangeRow.removeFromLeft (100));

        auto factorRow = area.removeFromTop (40);
        factorLabel.setBounds (factorRow.removeFromLeft (150));
        factorSlider.setBounds (factorRow.removeFromLeft (400));

        // The margin and two rows above use 90 of the 120 pixels, so removeFromTop can give only
        // 30 here, not the 40 asked for.
        auto toggleRow = area.removeFromTop (40);
        toggleRow.removeFromLeft (5);
        noteOffToggle.setBounds (toggleRow.removeFromLeft (200));
        zeroToggle.setBounds (toggleRow.removeFromLeft (200));
    }

private:
    void sliderValueChanged (juce::Slider* slider) override
    {
        if (slider == &rangeSlider)
        {
            rangeValue.setText (juce::String (rangeSlider.getMinValue()) + ":" + juce::String (rangeSlider.getMaxValue()),
                                juce::sendNotificationAsync);
        }
        else if (slider == &factorSlider)
        {
            auto& factor = *amp.velocityAmp;
            // The host takes values from 0 to 1, so the factor is converted through the
            // parameter's own range: 2.5 out of 10 is sent as 0.25.
            factor.setValueNotifyingHost (factor.convertTo0to1 ((float) factorSlider.getValue()));
        }
    }

    void buttonClicked (juce::Button* button) override
    {
        // With only two buttons registered, whichever is not the Note Off switch must be the zero
        // velocity one. A third would need a case of its own.
        auto* parameter = button == &noteOffToggle ? amp.includeNoteOffs : amp.includeZeros;
        const bool on = button->getToggleState();
        if (on != parameter->get())
            parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    void timerCallback() override
    {
        // Setting the value a slider already has triggers no callback, so an idle tick leaves the
        // parameter alone. The switches below are set without notification, which keeps
        // buttonClicked out of it; if both differ, the second follows on the next tick.
        factorSlider.setValue (amp.velocityAmp->get(), juce::sendNotificationAsync);

        // At most one switch is mended per tick.
        if (noteOffToggle.getToggleState() != amp.includeNoteOffs->get())
            noteOffToggle.setToggleState (amp.includeNoteOffs->get(), juce::dontSendNotification);
        else if (zeroToggle.getToggleState() != amp.includeZeros->get())
            zeroToggle.setToggleState (amp.includeZeros->get(), juce::dontSendNotification);
    }

    MIDIVelocityAmp& amp;
    juce::Label rangeLabel, rangeValue, factorLabel;
    RangeSlider rangeSlider;
    juce::Slider factorSlider;
    juce::ToggleButton noteOffToggle, zeroToggle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIVelocityAmpEditor)
};

// The editor keeps a reference to this block and so must be deleted before it. By JUCE's
// convention the caller owns it.
juce::AudioProcessorEditor* MIDIVelocityAmp::createEditor()
{
    return new MIDIVelocityAmpEditor (*this);
}

} // namespace deduvave
