/*
 * Shows the block's parameters as sliders and switches, each bound to its parameter when it is
 * constructed, and asks the block to send when the button is pressed. A 200 ms timer refreshes the
 * controls, so changes made outside the editor appear too. The bank sliders follow their switches
 * through one shared method, run on clicks and on each tick.
 */
#include "blocks/timing/MIDIProgram.h"

#include "blocks/timing/ParameterControls.h"
#include "inspector/InternalPluginEditor.h"

namespace deduvave
{

/** Channel, bank MSB and LSB with their switches, program and "Send". */
class MIDIProgram::MIDIProgramEditor final : public InternalPluginEditor, private juce::Timer
{
public:
    explicit MIDIProgramEditor (MIDIProgram& b)
        : InternalPluginEditor (b), block (b)
    {
        for (juce::Component* c : std::initializer_list<juce::Component*> { &channelSlider, &msbSlider, &msbToggle, &lsbSlider, &lsbToggle,
                                    &programSlider, &sendButton })
            addAndMakeVisible (c);

        // Runs at once on a click, so the slider does not wait up to 200 ms for the next tick.
        msbToggle.onUserClick = [this] { enableBankSliders(); };
        lsbToggle.onUserClick = [this] { enableBankSliders(); };
        sendButton.onClick = [this] { block.send(); };
        enableBankSliders();

        setSize (400, 200);
        startTimer (200);
    }

    void resized() override
    {
        // At width 400 the full rows span 100 to 390; a bank slider spans 100 to 270 and its
        // switch 275 to 395.
        const int w = getWidth();
        channelSlider.setBounds (100, 10, w - 110, 24);
        // The switches are wider than their slider row leaves in a plain layout, so that their
        // names stay readable.
        msbSlider.setBounds (100, 40, w - 230, 24);
        msbToggle.setBounds (w - 125, 40, 120, 24);
        lsbSlider.setBounds (100, 70, w - 230, 24);
        lsbToggle.setBounds (w - 125, 70, 120, 24);
        programSlider.setBounds (100, 120, w - 110, 24);
        sendButton.setBounds (105, 150, w - 160, 30);
    }

private:
    void timerCallback() override
    {
        for (auto* s : { &channelSlider, &msbSlider, &lsbSlider, &programSlider })
            s->refresh();
        msbToggle.refresh();
        lsbToggle.refresh();
        enableBankSliders();
    }

    // Reads the parameters, not the switches, so it gives the same result after a click, an
    // automation change or a restored state.
    void enableBankSliders()
    {
        msbSlider.setEnabled (block.sendBankMSB->get());
        lsbSlider.setEnabled (block.sendBankLSB->get());
    }

    // Must stay declared before the controls: members are initialised in order of declaration, and
    // the controls below take their parameters through this reference.
    MIDIProgram& block;
    ParameterSlider channelSlider { *block.channel, "MIDI Channel", 1, 16, 1 };
    ParameterSlider msbSlider { *block.bankMSB, "Bank MSB", 0, 127, 1 };
    ParameterToggle msbToggle { *block.sendBankMSB, "Send Bank MSB" };
    ParameterSlider lsbSlider { *block.bankLSB, "Bank LSB", 0, 127, 1 };
    ParameterToggle lsbToggle { *block.sendBankLSB, "Send Bank LSB" };
    ParameterSlider programSlider { *block.program, "Program", 0, 127, 1 };
    juce::TextButton sendButton { "Send" };
};

juce::AudioProcessorEditor* MIDIProgram::createEditor()
{
    return new MIDIProgramEditor (*this);
}

} // namespace deduvave
