#pragma once

#include "blocks/midi/MessageCondition.h"
#include "blocks/midi/MidiOnlyBlock.h"

namespace deduvave
{

/** "Gate": passes the MIDI of its one input only in the audio blocks that carry a message
    matching its condition on that same input; such a block passes whole, the matching
    messages and those before them included. No state between audio blocks. */
class MIDIGate final : public BlockType<MIDIGate, MidiOnlyBlock<1, 1>>
{
public:
    static constexpr const char* typeName = "Gate";
    static constexpr const char* typeCategory = "MIDI Logic";
    static constexpr const char* typeHelp = "Sends defined MIDI message when the 'Send' button is pressed or any message appears on the trigger input";
    static constexpr const char* typeIcon = "gate";
    static constexpr int typeListOrder = 480;

    MIDIGate();

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    MessageCondition condition;

    class MIDIGateEditor;

    void processMidi (int numSamples, MidiBuffers& ports) override;
};

} // namespace deduvave
