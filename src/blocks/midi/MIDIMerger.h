#pragma once

#include "blocks/midi/MidiOnlyBlock.h"
#include "engine/block/RestsWithoutEvents.h"

namespace deduvave
{

/** "MIDI Merger Nx1": joins N inputs into one output. Input 1 is the output's own buffer;
    the events of input i (counted from 0) join it i samples later, so that at one position the
    merged order is input 1, then input 2, and so on. A shift that would pass the block's last
    sample lands on the last sample instead, so that nothing leaves the block unprocessed. */
template <int NumInputs>
class MIDIMerger final : public BlockType<MIDIMerger<NumInputs>, MidiOnlyBlock<NumInputs, 1>>,
                         public RestsWithoutEvents
{
public:
    static constexpr const char* typeName = NumInputs == 2 ? "MIDI Merger 2x1"
                                          : NumInputs == 4 ? "MIDI Merger 4x1"
                                                           : "MIDI Merger 8x1";
    static constexpr const char* typeHelp = NumInputs == 2 ? "A 2-to-1 MIDI merging box"
                                          : NumInputs == 4 ? "A 4-to-1 MIDI merging box"
                                                           : "A 8-to-1 MIDI merging box";
    static constexpr const char* typeIcon = "merger";
    static constexpr int typeListOrder = NumInputs == 2 ? 90 : NumInputs == 4 ? 100 : 110;
    MIDIMerger();

    void processMidi (int numSamples, MidiBuffers& ports) override;
};

using MIDIMerger2 = MIDIMerger<2>;
using MIDIMerger4 = MIDIMerger<4>;
using MIDIMerger8 = MIDIMerger<8>;

} // namespace deduvave
