#pragma once

#include "blocks/value/ValueBlock.h"
#include "engine/block/RestsWithoutEvents.h"

namespace deduvave
{

/** "MIDI Note Gate": Note On and Note Off messages become pitch, velocity and gate values. */
class MIDINoteGate final : public BlockType<MIDINoteGate, ValueBlock>,
                           public RestsWithoutEvents
{
public:
    static constexpr const char* typeName = "MIDI Note Gate";
    static constexpr bool typeAcceptsMidi = true;
    static constexpr const char* typeHelp = "";
    static constexpr int typeListOrder = 910;
    MIDINoteGate();

    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;

private:
    int heldNotes = 0;   // audio thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDINoteGate)
};

} // namespace deduvave
