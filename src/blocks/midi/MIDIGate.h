#pragma once

#include "blocks/midi/MessageCondition.h"
#include "blocks/midi/MidiOnlyBlock.h"

namespace deduvave
{

/** "Gate": passes the MIDI of its one input only in the audio blocks that carry a message
    matching its condition on that same input; such a block passes whole, the matching
    messages and those before them included. No state between audio blocks. */
class MIDIGate final : public MidiOnlyBlock<1, 1>
{
public:
    static constexpr const char* typeName = "Gate";
    static constexpr const char* category = "MIDI Logic";

    MIDIGate();

    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getPluginDescriptionX() const override { return getPluginDescription(); }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    MessageCondition condition;

    class MIDIGateEditor;

private:
    void processMidi (int numSamples, MidiBuffers& ports) override;
};

} // namespace deduvave
