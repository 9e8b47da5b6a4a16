/*
 * Shows the gate's condition through a shared set of controls, which this editor places and
 * refreshes. The controls are built on the block's own condition, and a 200 ms timer has them
 * follow it.
 */
#include "blocks/midi/MIDIGate.h"

#include "blocks/midi/MessageConditionControls.h"
#include "inspector/InternalPluginEditor.h"

namespace deduvave
{

/** The gate's condition: kind, channel and the two data ranges. */
class MIDIGate::MIDIGateEditor final : public InternalPluginEditor,
                                      private juce::Timer
{
public:
    explicit MIDIGateEditor (MIDIGate& block)
        : InternalPluginEditor (block),
          controls (block.condition, juce::Justification::centred)
    {
        controls.addTo (*this);
        setSize (400, 150);
        startTimer (200);
    }

    ~MIDIGateEditor() override { stopTimer(); }

    void resized() override
    {
        const auto w = getWidth();
        controls.kind.setBounds (100, 20, 120, 24);
        controls.channel.setBounds (100, 50, w - 110, 24);
        controls.data1.setBounds (100, 80, w - 170, 24);
        // The readout's x comes from the slider's width, so the slider must be placed first. At a
        // width of 400 the slider spans 100 to 330 and the readout 340 to 400.
        controls.data1Readout.setBounds (controls.data1.getWidth() + 110, 80, 60, 24);
        controls.data2.setBounds (100, 110, w - 170, 24);
        controls.data2Readout.setBounds (controls.data2.getWidth() + 110, 110, 60, 24);
    }

private:
    void timerCallback() override { controls.follow(); }

    MessageConditionControls controls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIGateEditor)
};

juce::AudioProcessorEditor* MIDIGate::createEditor()
{
    return new MIDIGateEditor (*this);
}

} // namespace deduvave
