/*
 * Shows a piano keyboard bound to the block's keyboardState, with sliders for key width and
 * scroll. A key pressed here, by mouse or computer key, changes that state, and the block's
 * listener sends the note on. The input's notes come the other way, when the timer asks the block
 * to update the state. The state lives in the block, so it outlasts the editor.
 */
#include "blocks/timing/MIDIKeyboard.h"

#include "inspector/InternalPluginEditor.h"
#include "inspector/Slider.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace deduvave
{

/** The drawn keyboard with its key width and scroll sliders. Its timer brings the input's
    notes to the display. */
class MIDIKeyboard::MIDIKeyboardEditor final : public InternalPluginEditor, private juce::Timer
{
public:
    explicit MIDIKeyboardEditor (MIDIKeyboard& b)
        : InternalPluginEditor (b), block (b)
    {
        const auto background = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, background.brighter (0.4f));
        keyboard.setColour (juce::MidiKeyboardComponent::blackNoteColourId, background.darker (0.4f));
        // 0x33 is an alpha of 20 percent and 0x4c below about 30, so the key's own shade shows
        // through both overlays.
        keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, juce::Colours::lightpink.withAlpha ((juce::uint8) 0x33));
        keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, juce::Colours::darkmagenta.withAlpha ((juce::uint8) 0x4c));

        // The component starts with mappings of its own, which would otherwise play beside these.
        // With the mapping octave at note 72, 'z' (offset -12) plays 60 and 'q' (offset 0) plays
        // 72.
        keyboard.clearKeyMappings();
        for (const auto* keys : { lowerKeys(), upperKeys() })
            for (auto p = keys; *p != 0; ++p)
                keyboard.setKeyPressForNote (juce::KeyPress (*p, 0, 0), noteOffsetForKey ((juce::juce_wchar) *p));

        for (auto* slider : { &keyWidth, &scroll })
        {
            slider->setSliderStyle (juce::Slider::LinearHorizontal);
            slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            addAndMakeVisible (*slider);
        }
        keyWidth.setRange (10.0, 100.0);
        keyWidth.setValue (10.0, juce::dontSendNotification);
        keyWidth.onValueChange = [this] { keyboard.setKeyWidth ((float) keyWidth.getValue()); };
        scroll.setRange (0.0, 127.0);
        scroll.setValue (3.0, juce::dontSendNotification);
        scroll.onValueChange = [this] { keyboard.setLowestVisibleKey ((int) scroll.getValue()); };

        keyWidthLabel.setText ("Key width:", juce::dontSendNotification);
        scrollLabel.setText ("Scroll:", juce::dontSendNotification);
        addAndMakeVisible (keyWidthLabel);
        addAndMakeVisible (scrollLabel);
        addAndMakeVisible (keyboard);

        setResizeLimits (300, 100, 10000, 10000);
        setSize (600, 160);
        // Shows notes already held when the editor opens, without waiting for the first timer
        // tick.
        block.showIncomingNotes();
        startTimer (30);
    }

    void resized() override
    {
        auto strip = getLocalBounds().reduced (5).removeFromTop (40);
        // At a width of 600 each slider asks for 240, but the strip is 590 wide, so scroll gets
        // the 230 that remain.
        const int sliderWidth = (getWidth() - 120) / 2;
        keyWidthLabel.setBounds (strip.removeFromLeft (60));
        keyWidth.setBounds (strip.removeFromLeft (sliderWidth));
        scrollLabel.setBounds (strip.removeFromLeft (60));
        scroll.setBounds (strip.removeFromLeft (sliderWidth));
        keyboard.setBounds (5, 45, getWidth() - 10, getHeight() - 50);
    }

    juce::MidiKeyboardComponent& getKeyboard() noexcept { return keyboard; }

private:
    void timerCallback() override { block.showIncomingNotes(); }

    MIDIKeyboard& block;
    // Refers to block, so it must stay declared after it: members are initialised in order of
    // declaration.
    juce::MidiKeyboardComponent keyboard { block.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard };
    Slider keyWidth, scroll;
    juce::Label keyWidthLabel, scrollLabel;
};

juce::AudioProcessorEditor* MIDIKeyboard::createEditor()
{
    return new MIDIKeyboardEditor (*this);
}

} // namespace deduvave
