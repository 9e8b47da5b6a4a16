/*
 * Lays out sixteen rows, each with a note range slider and a switch, and ties them to the zones'
 * parameters. Rows, switches and parameter arrays share one index, which is how a click finds its
 * zone. User clicks go to the parameters through buttonClicked, and a timer brings changes made
 * elsewhere back to the controls.
 */
#include "blocks/midi/MIDIZones.h"

#include "blocks/midi/NoteRangeRow.h"
#include "inspector/InternalPluginEditor.h"

namespace deduvave
{

/** One row per zone: its note range and its on/off switch, which also enables the range. */
class MIDIZones::MIDIZonesEditor final : public InternalPluginEditor,
                                        private juce::Slider::Listener,
                                        private juce::Button::Listener,
                                        private juce::Timer
{
public:
    explicit MIDIZonesEditor (MIDIZones& block)
        : InternalPluginEditor (block), zones (block)
    {
        for (int i = 0; i < 16; ++i)
        {
            const auto k = juce::String (i + 1);
            auto& row = *rows.add (new NoteRangeRow (*block.minimums[(size_t) i], *block.maximums[(size_t) i],
                                                     "Ch" + k, "To Ch " + k));
            row.slider.addListener (this);
            addAndMakeVisible (row.caption);
            addAndMakeVisible (row.slider);
            addAndMakeVisible (row.value);

            auto& toggle = *toggles.add (new juce::ToggleButton());
            toggle.addListener (this);
            addAndMakeVisible (toggle);
        }

        // Runs once all the controls exist, because the notifications sent here can reach
        // buttonClicked, which looks up both the switch and its row.
        for (int i = 0; i < 16; ++i)
        {
            rows[i]->followParameters (juce::sendNotification);
            toggles[i]->setToggleState (zones.actives[(size_t) i]->get(), juce::sendNotification);
            // Needed even after the line above: a new switch is off, so for an inactive zone its
            // state does not change, no click is sent, and the slider would stay enabled.
            rows[i]->slider.setEnabled (zones.actives[(size_t) i]->get());
            rows[i]->showRange();
        }

        setSize (480, 400);
        startTimer (200);
    }

    void resized() override
    {
        for (int i = 0; i < rows.size(); ++i)
        {
            // The sixteenth row starts at 5 + 24 * 15 = 365 and ends at 385, inside the height of
            // 400. More rows need a taller window.
            const auto y = 5 + 24 * i;
            rows[i]->caption.setBounds (5, y, 60, 20);
            rows[i]->slider.setBounds (75, y, 245, 20);
            rows[i]->value.setBounds (320, y, 80, 20);
            toggles[i]->setBounds (410, y, 24, 20);
        }
    }

private:
    void timerCallback() override
    {
        for (int i = 0; i < rows.size(); ++i)
        {
            rows[i]->followParameters (juce::sendNotification);

            const bool active = zones.actives[(size_t) i]->get();
            if (toggles[i]->getToggleState() != active)
            {
                // The notification runs buttonClicked, which finds the parameter already equal and
                // writes nothing back.
                toggles[i]->setToggleState (active, juce::sendNotification);
                rows[i]->slider.setEnabled (active);
            }
        }
    }

    void sliderValueChanged (juce::Slider* slider) override
    {
        for (auto* row : rows)
            if (slider == &row->slider)
                row->showRange();
    }

    void buttonClicked (juce::Button* button) override
    {
        // The cast holds because this listener is registered only on ToggleButtons. The index is
        // -1 for a button not in the array.
        const auto i = toggles.indexOf (static_cast<juce::ToggleButton*> (button));
        if (i < 0)
            return;

        auto& active = *zones.actives[(size_t) i];
        const bool on = button->getToggleState();
        if (on != active.get())
            active.setValueNotifyingHost (on ? 1.0f : 0.0f);

        // Stands outside the comparison, so the slider follows the switch even when the parameter
        // needed no change.
        rows[i]->slider.setEnabled (on);
    }

    MIDIZones& zones;
    // Both arrays are filled in the same loop and must keep the same length and order, since one
    // index serves both.
    juce::OwnedArray<NoteRangeRow> rows;
    juce::OwnedArray<juce::ToggleButton> toggles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIZonesEditor)
};

// The editor refers to this block throughout its life, so it has to be deleted first.
juce::AudioProcessorEditor* MIDIZones::createEditor()
{
    return new MIDIZonesEditor (*this);
}

} // namespace deduvave
