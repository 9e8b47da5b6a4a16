/*
 * Builds one row per channel from the block's minimum and maximum parameters and lays the rows out
 * as a table. A slider change refreshes the text of its own row, while a 200 ms timer makes the
 * rows follow their parameters.
 */
#include "blocks/midi/MIDINotesFilter.h"

#include "blocks/midi/NoteRangeRow.h"
#include "inspector/InternalPluginEditor.h"

namespace deduvave
{

/** One note range per channel. */
class MIDINotesFilter::MIDINotesFilterEditor final : public InternalPluginEditor,
                                                    private juce::Slider::Listener,
                                                    private juce::Button::Listener,
                                                    private juce::Timer
{
public:
    explicit MIDINotesFilterEditor (MIDINotesFilter& block)
        : InternalPluginEditor (block)
    {
        for (int i = 0; i < 16; ++i)
        {
            const auto n = juce::String (i + 1);
            // The array owns the rows and keeps them in channel order, so row i serves channel i +
            // 1.
            auto& row = *rows.add (new NoteRangeRow (*block.minimums[(size_t) i], *block.maximums[(size_t) i],
                                                     "Ch" + n, "From Ch " + n));
            row.slider.addListener (this);
            addAndMakeVisible (row.caption);
            addAndMakeVisible (row.slider);
            addAndMakeVisible (row.value);
            // Fills in the text at once, ahead of the first slider change or timer tick.
            row.showRange();
        }

        setSize (450, 400);
        startTimer (200);
    }

    void resized() override
    {
        for (int i = 0; i < rows.size(); ++i)
        {
            // The last row starts at 5 + 24 * 15 = 365 and ends at 385 of 400; across, the value
            // column ends at 440 of 450.
            const auto y = 5 + 24 * i;
            rows[i]->caption.setBounds (5, y, 100, 20);
            rows[i]->slider.setBounds (110, y, 245, 20);
            rows[i]->value.setBounds (360, y, 80, 20);
        }
    }

private:
    void timerCallback() override
    {
        // Asks for no notification, as this is a refresh and not an edit by the user.
        for (auto* row : rows)
            row->followParameters (juce::dontSendNotification);
    }

    void sliderValueChanged (juce::Slider* slider) override
    {
        // The sender is recognised by address, so only the row that owns the slider is redrawn.
        for (auto* row : rows)
            if (slider == &row->slider)
                row->showRange();
    }

    void buttonClicked (juce::Button*) override {}

    juce::OwnedArray<NoteRangeRow> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDINotesFilterEditor)
};

juce::AudioProcessorEditor* MIDINotesFilter::createEditor()
{
    return new MIDINotesFilterEditor (*this);
}

} // namespace deduvave
