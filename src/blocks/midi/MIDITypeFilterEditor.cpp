/*
 * Shows three range sliders and a switch for the filter block and keeps them tied to its
 * parameters. Each slider is built on its pair of parameters, and its callback here only refreshes
 * the text beside it. The switch is tied by hand: a click writes to the parameter, and a timer
 * brings changes made elsewhere back to the button.
 */
#include "blocks/midi/MIDITypeFilter.h"

#include "inspector/InternalPluginEditor.h"
#include "inspector/RangeSlider.h"

namespace deduvave
{

/** Channel, data 1 and data 2 ranges and the "All but" switch. */
class MIDITypeFilter::MIDITypeFilterEditor final : public InternalPluginEditor,
                                                  private juce::Button::Listener,
                                                  private juce::Slider::Listener,
                                                  private juce::Timer
{
public:
    explicit MIDITypeFilterEditor (MIDITypeFilter& block)
        : InternalPluginEditor (block), filter (block)
    {
        // The limits repeat the ranges given to the parameters in the block's constructor and have
        // to stay equal to them.
        addRow (*block.channelRangeMin, *block.channelRangeMax, 1.0, 16.0, "Channel range");
        addRow (*block.data1RangeMin, *block.data1RangeMax, 0.0, 127.0, "Data 1 range");
        addRow (*block.data2RangeMin, *block.data2RangeMax, 0.0, 127.0, "Data 2 range");

        allBut.setButtonText ("\"All but\" mode");
        allBut.addListener (this);
        addAndMakeVisible (allBut);

        // This calls resized(), so the rows must exist by now. Of the 160 pixels left inside the
        // margins, the rows take 120 and the switch 30.
        setSize (500, 180);
        startTimer (200);
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced (10);
        area.removeFromLeft (80);   // room for the captions attached to the sliders

        for (auto* row : rows)
        {
            auto strip = area.removeFromTop (40);
            row->slider.setBounds (strip.removeFromLeft (300));
            row->value.setBounds (strip.removeFromLeft (80));
        }

        allBut.setBounds (area.removeFromTop (30));
    }

private:
    struct Row
    {
        Row (juce::AudioParameterInt& min, juce::AudioParameterInt& max) : slider (min, max) {}
        RangeSlider slider;
        juce::Label caption, value;
    };

    void addRow (juce::AudioParameterInt& min, juce::AudioParameterInt& max,
                 double start, double end, const juce::String& captionText)
    {
        auto& row = *rows.add (new Row (min, max));
        // A juce::Slider keeps its values inside its range, so the range is set before the slider
        // is updated.
        row.slider.setRange (start, end, 1.0);
        row.slider.updateSlider();
        row.slider.addListener (this);
        row.caption.setText (captionText, juce::dontSendNotification);
        // An attached label joins its slider's parent by itself, which is why the caption is not
        // added below.
        row.caption.attachToComponent (&row.slider, true);
        row.value.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (row.slider);
        addAndMakeVisible (row.value);
        // Fills the text for the first time. The row must already be in the array, since the
        // callback finds it by searching there.
        sliderValueChanged (&row.slider);
    }

    void sliderValueChanged (juce::Slider* slider) override
    {
        for (auto* row : rows)
            if (slider == &row->slider)
                row->value.setText (juce::String (slider->getMinValue()) + ":" + juce::String (slider->getMaxValue()),
                                    juce::sendNotificationAsync);
    }

    void buttonClicked (juce::Button*) override
    {
        const bool on = allBut.getToggleState();
        // Writing only a real change spares the host needless notifications.
        if (on != filter.allButMode->get())
            filter.allButMode->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    void timerCallback() override
    {
        // No notification is sent, so following the parameter does not run buttonClicked.
        if (allBut.getToggleState() != filter.allButMode->get())
            allBut.setToggleState (filter.allButMode->get(), juce::dontSendNotification);
    }

    MIDITypeFilter& filter;
    // The array holds pointers, so a row keeps its address as others are added, and the slider
    // comparison in sliderValueChanged stays valid.
    juce::OwnedArray<Row> rows;
    juce::ToggleButton allBut;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDITypeFilterEditor)
};

// Defined here because the editor class is complete only in this file. By JUCE's convention the
// caller owns the result.
juce::AudioProcessorEditor* MIDITypeFilter::createEditor()
{
    return new MIDITypeFilterEditor (*this);
}

} // namespace deduvave
