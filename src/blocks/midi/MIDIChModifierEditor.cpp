/*
 * Ties 16 sliders to the remap parameters in both directions. Dragging a slider sends its
 * whole-number target to the host in normalised form, and a 200 ms timer brings parameter changes
 * made elsewhere back to the sliders without notification. Each side compares before it writes,
 * which keeps equal values from being sent again.
 */
#include "blocks/midi/MIDIChModifier.h"

#include "blocks/midi/VerticalToggleButton.h"
#include "inspector/InternalPluginEditor.h"
#include "inspector/Slider.h"

namespace deduvave
{

/** One slider per source channel choosing its target channel. Shows 1..16 until its first
    refresh. */
class MIDIChModifier::MIDIChModifierEditor final : public InternalPluginEditor,
                                                  private juce::Slider::Listener,
                                                  private juce::Timer
{
public:
    explicit MIDIChModifierEditor (MIDIChModifier& block)
        : InternalPluginEditor (block), remap (block)
    {
        // Set on the editor alone; the sliders and labels inherit it as its children.
        setLookAndFeel (VerticalToggleButton::getInstance());

        for (int i = 0; i < 16; ++i)
        {
            const auto n = juce::String (i + 1);
            auto& slider = sliders[(size_t) i];
            slider.setSliderStyle (juce::Slider::LinearHorizontal);
            slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 20);
            slider.setRange (1.0, 16.0, 1.0);
            slider.setValue (i + 1, juce::dontSendNotification);
            slider.addListener (this);
            addAndMakeVisible (slider);

            auto& label = labels[(size_t) i];
            label.setName ("Ch" + n);
            label.setText ("Ch " + n, juce::dontSendNotification);
            // Attaching puts the label into the slider's parent and keeps it at the slider's left,
            // so it is neither added nor placed in resized(); the sliders' x of 50 leaves it room.
            label.attachToComponent (&slider, true);
        }

        setSize (240, 400);
        startTimer (200);
    }

    ~MIDIChModifierEditor() override
    {
        setLookAndFeel (nullptr);
    }

    void resized() override
    {
        // Row 16 ends at 5 + 24 * 15 + 20 = 385, inside the height of 400.
        for (int i = 0; i < 16; ++i)
            sliders[(size_t) i].setBounds (50, 5 + 24 * i, 180, 20);
    }

private:
    void timerCallback() override
    {
        for (size_t i = 0; i < 16; ++i)
            if ((int) sliders[i].getValue() != remap.channels[i]->get())
                sliders[i].setValue (remap.channels[i]->get(), juce::dontSendNotification);
    }

    void sliderValueChanged (juce::Slider* slider) override
    {
        for (size_t i = 0; i < 16; ++i)
        {
            if (slider != &sliders[i])
                continue;

            auto& parameter = *remap.channels[i];
            const auto target = (int) slider->getValue();
            // The host takes values from 0 to 1: in the range 1..16, target 1 is sent as 0.0 and
            // target 16 as 1.0.
            if (target != parameter.get())
                parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) target));
        }
    }

    MIDIChModifier& remap;
    std::array<Slider, 16> sliders;
    std::array<juce::Label, 16> labels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIChModifierEditor)
};

juce::AudioProcessorEditor* MIDIChModifier::createEditor()
{
    return new MIDIChModifierEditor (*this);
}

} // namespace deduvave
