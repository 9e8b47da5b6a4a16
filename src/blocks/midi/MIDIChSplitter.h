#pragma once

#include "blocks/midi/MidiOnlyBlock.h"
#include "engine/block/RestsWithoutEvents.h"

namespace deduvave
{

/** "MIDI Ch Splitter": sorts channel messages onto 16 outputs, one per MIDI channel; system
    messages are dropped. */
class MIDIChSplitter final : public BlockType<MIDIChSplitter, MidiOnlyBlock<1, 16>>,
                             public RestsWithoutEvents
{
public:
    static constexpr const char* typeName = "MIDI Ch Splitter";
    static constexpr const char* typeHelp = "Distributes incoming MIDI messages by their MIDI channel numbers into appropriate output ports";
    static constexpr const char* typeIcon = "channel splitter";
    static constexpr int typeListOrder = 20;
    MIDIChSplitter();

    void processMidi (int numSamples, MidiBuffers& ports) override;
};

} // namespace deduvave
