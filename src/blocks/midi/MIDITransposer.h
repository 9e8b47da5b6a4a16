#pragma once

#include "blocks/midi/MidiOnlyBlock.h"
#include "engine/block/RestsWithoutEvents.h"

namespace deduvave
{

enum class TransposeDirection { up = 1, down = -1 };

/** "MIDI Transposer Up" / "MIDI Transposer Down": sends every note message to 12 outputs,
    output i shifted by i + 1 semitones, wrapping around within 0..127. Every other message is
    dropped. */
template <TransposeDirection Direction>
class MIDITransposer final : public BlockType<MIDITransposer<Direction>, MidiOnlyBlock<1, 12>>,
                             public RestsWithoutEvents
{
public:
    static constexpr const char* typeName = Direction == TransposeDirection::up ? "MIDI Transposer Up"
                                                                                : "MIDI Transposer Down";
    static constexpr const char* typeHelp = Direction == TransposeDirection::up
        ? "Transposes the incoming MIDI notes (on/off) up a given interval (up to 1 octave)"
        : "Transposes the incoming MIDI notes (on/off) down a given interval (up to 1 octave)";
    static constexpr const char* typeIcon = Direction == TransposeDirection::up ? "transpose up" : "transpose down";
    static constexpr int typeListOrder = Direction == TransposeDirection::up ? 180 : 170;
    MIDITransposer();

    void processMidi (int numSamples, MidiBuffers& ports) override;
};

using MIDITransposerUp   = MIDITransposer<TransposeDirection::up>;
using MIDITransposerDown = MIDITransposer<TransposeDirection::down>;

} // namespace deduvave
