#pragma once

#include "blocks/midi/MidiOnlyBlock.h"
#include "engine/block/RestsWithoutEvents.h"

namespace deduvave
{

/** "MIDI Splitter 1xN": copies its one input to N outputs. Output 1 is the input's own buffer
    and keeps everything; outputs 2..N get the events inside the block. */
template <int NumOutputs>
class MIDISplitter final : public BlockType<MIDISplitter<NumOutputs>, MidiOnlyBlock<1, NumOutputs>>,
                           public RestsWithoutEvents
{
public:
    static constexpr const char* typeName = NumOutputs == 2 ? "MIDI Splitter 1x2"
                                          : NumOutputs == 4 ? "MIDI Splitter 1x4"
                                                            : "MIDI Splitter 1x8";
    static constexpr const char* typeHelp = NumOutputs == 2 ? "A 1-to-2 MIDI splitter box"
                                          : NumOutputs == 4 ? "A 1-to-4 MIDI splitter box"
                                                            : "A 1-to-8 MIDI splitter box";
    static constexpr const char* typeIcon = "splitter";
    static constexpr int typeListOrder = NumOutputs == 2 ? 140 : NumOutputs == 4 ? 150 : 160;
    MIDISplitter();

    void processMidi (int numSamples, MidiBuffers& ports) override;
};

using MIDISplitter2 = MIDISplitter<2>;
using MIDISplitter4 = MIDISplitter<4>;
using MIDISplitter8 = MIDISplitter<8>;

} // namespace deduvave
