/*
 * Posts transport, song select and song position messages when the user presses a button or moves
 * a slider. The controls are bound to the block's parameters, and a timer copies parameter values
 * back into them without sending. The Send buttons repeat the current value without the slider
 * having to move.
 */
#include "blocks/timing/MIDITransport.h"

#include "blocks/timing/ParameterControls.h"
#include "inspector/InternalPluginEditor.h"

namespace deduvave
{

/** "Send global", the four transport buttons, and Song Select and Song Position with their
    "Send" buttons. Moving a slider sends its message; following the block never does. */
class MIDITransport::MIDITransportEditor final : public InternalPluginEditor, private juce::Timer
{
public:
    explicit MIDITransportEditor (MIDITransport& b)
        : InternalPluginEditor (b), block (b)
    {
        const std::pair<const char*, juce::uint8> buttons[] { { "Play", 0xfa }, { "Pause", 0xfc }, { "Continue", 0xfb }, { "Reset", 0xff } };
        for (size_t i = 0; i < 4; ++i)
        {
            transportButtons[i].setButtonText (buttons[i].first);
            // The byte is captured by value because the buttons array ends with the constructor.
            transportButtons[i].onClick = [this, m = buttons[i].second] { block.post ({ m }); };
            addAndMakeVisible (transportButtons[i]);
        }

        selectSlider.onUserMove = [this] { block.sendSongSelect ((int) selectSlider.getValue()); };
        // Can read the parameter because the slider stores its new value there before it calls
        // onUserMove.
        positionSlider.onUserMove = [this] { block.sendSongPosition (block.songPosition->get()); };
        sendSelect.onClick = [this] { block.sendSongSelect ((int) selectSlider.getValue()); };
        sendPosition.onClick = [this] { block.sendSongPosition ((int) positionSlider.getValue()); };

        for (juce::Component* c : std::initializer_list<juce::Component*> { &globalToggle, &selectSlider, &sendSelect, &positionSlider, &sendPosition })
            addAndMakeVisible (c);

        setSize (480, 120);
        startTimer (200);
    }

    void resized() override
    {
        const int w = getWidth(), rowHeight = getHeight() / 3;
        globalToggle.setBounds (10, 0, juce::jmin (78, w - 10), rowHeight);
        // Centres the buttons in the space right of the toggle. At width 480, r is 380 and they
        // start at x 140, 176 less than the 316 of a third step short of the end; each step of 76
        // is a 70-wide button and a gap of 6.
        const int r = w - 100;
        for (int i = 0; i < 4; ++i)
            transportButtons[(size_t) i].setBounds (100 + (r - 300) / 2 + 76 * i, (rowHeight - 24) / 2, 70, 24);

        // Centres a 460-wide group: 120 for the caption attached to the slider's left, 280 for the
        // slider and 60 for Send. At width 480, s is 10 and the slider starts at 130.
        const int s = (w - 460) / 2;
        selectSlider.setBounds (s + 120, rowHeight + (rowHeight - 24) / 2, 280, 24);
        sendSelect.setBounds (s + 400, rowHeight + (rowHeight - 24) / 2, 60, 24);
        positionSlider.setBounds (s + 120, 2 * rowHeight + (rowHeight - 24) / 2, 280, 24);
        sendPosition.setBounds (s + 400, 2 * rowHeight + (rowHeight - 24) / 2, 60, 24);
    }

private:
    void timerCallback() override
    {
        // Silent: opening the editor of a project with stored values sends nothing.
        selectSlider.refresh();
        positionSlider.refresh();
        globalToggle.refresh();
    }

    // Must stay ahead of the controls, whose initialisers below dereference the block's parameters
    // through it.
    MIDITransport& block;
    ParameterToggle globalToggle { *block.sendGlobalTransport, "Send global" };
    std::array<juce::TextButton, 4> transportButtons;
    ParameterSlider selectSlider { *block.songSelect, "Song Select", 0, 127, 1 };
    juce::TextButton sendSelect { "Send" };
    ParameterSlider positionSlider { *block.songPosition, "Song Position (MIDI Beats)", 0, 16383, 1, 50 };
    juce::TextButton sendPosition { "Send" };
};

juce::AudioProcessorEditor* MIDITransport::createEditor()
{
    return new MIDITransportEditor (*this);
}

} // namespace deduvave
