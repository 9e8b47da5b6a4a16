/*
 * Keeps 16 toggle buttons and the filter's channel parameters in step in both directions. A click
 * writes its button's state to the parameter, while a 200 ms timer copies the parameters back to
 * the buttons without notification, so that a refresh is not taken for a click. Both paths compare
 * first and write only on a difference.
 */
#include "blocks/midi/MIDIChFilter.h"

#include "blocks/midi/VerticalToggleButton.h"
#include "inspector/InternalPluginEditor.h"

namespace deduvave
{

/** 16 channel switches in a row. Shows every switch off until its first refresh. */
class MIDIChFilter::MIDIChFilterEditor final : public InternalPluginEditor,
                                              private juce::Button::Listener,
                                              private juce::Timer
{
public:
    explicit MIDIChFilterEditor (MIDIChFilter& block)
        : InternalPluginEditor (block), filter (block)
    {
        for (int i = 0; i < 16; ++i)
        {
            auto& button = buttons[(size_t) i];
            button.setButtonText (juce::String (i + 1));
            button.setClickingTogglesState (true);
            button.setLookAndFeel (VerticalToggleButton::getInstance());
            button.addListener (this);
            addAndMakeVisible (button);
        }

        setSize (360, 50);
        startTimer (200);
    }

    ~MIDIChFilterEditor() override
    {
        // The buttons only borrow the shared look-and-feel, so each lets go of it before it is
        // destroyed.
        for (auto& button : buttons)
            button.setLookAndFeel (nullptr);
    }

    void resized() override
    {
        // The pitch of 22 leaves 2 pixels between buttons; the last spans 335 to 355, 5 short of
        // the editor's 360.
        for (int i = 0; i < 16; ++i)
            buttons[(size_t) i].setBounds (5 + 22 * i, 5, 20, 35);
    }

private:
    void timerCallback() override
    {
        for (size_t i = 0; i < 16; ++i)
            if (buttons[i].getToggleState() != filter.channels[i]->get())
                buttons[i].setToggleState (filter.channels[i]->get(), juce::dontSendNotification);
    }

    void buttonClicked (juce::Button* button) override
    {
        for (size_t i = 0; i < 16; ++i)
        {
            if (button != &buttons[i])
                continue;

            // The state has already flipped when the listener runs, so this is the new value.
            const bool on = button->getToggleState();
            if (on != filter.channels[i]->get())
                filter.channels[i]->setValueNotifyingHost (on ? 1.0f : 0.0f);
        }
    }

    MIDIChFilter& filter;
    std::array<juce::ToggleButton, 16> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIChFilterEditor)
};

juce::AudioProcessorEditor* MIDIChFilter::createEditor()
{
    return new MIDIChFilterEditor (*this);
}

} // namespace deduvave
