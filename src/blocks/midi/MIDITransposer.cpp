/*
 * Copies each note message to twelve outputs, moved by one more semitone on each, upwards or
 * downwards as the template argument says. The input is captured before the writers are opened on
 * the same set of ports, and the gate is asked about each output before a copy is written there.
 */
#include "blocks/midi/MIDITransposer.h"

#include "engine/events/MidiBufferWriter.h"

namespace deduvave
{

namespace
{
    const juce::StringArray intervalNames { "Minor 2nd", "Major 2nd", "Minor 3rd", "Major 3rd",
                                            "Perfect 4th", "Diminished 5th", "Perfect 5th", "Minor 6th",
                                            "Major 6th", "Minor 7th", "Major 7th", "Perfect octave" };

    const juce::StringArray intervalLabels { "Min2nd", "Maj2nd", "Min3rd", "Maj3rd", "4th", "Dim5th",
                                             "5th", "Min6th", "Maj6th", "Min7th", "Maj7th", "Octave" };
}

template <TransposeDirection Direction>
MIDITransposer<Direction>::MIDITransposer()
    : BlockType<MIDITransposer, MidiOnlyBlock<1, 12>> (typeName, { "Input notes" }, intervalNames, { "In" }, intervalLabels)
{
}

template <TransposeDirection Direction>
void MIDITransposer<Direction>::processMidi (int numSamples, MidiBuffers& ports)
{
    const auto& input = this->captureInput (0, numSamples, ports);

    MidiBufferWriters<12> outputs (ports);
    typename MIDITransposer::OutputGate gate (*this);

    for (const auto event : input)
    {
        // The mask accepts 0x80 to 0x9F, Note Off and Note On on any channel: 0x93 gives 0x80 and
        // stays, 0xB0 gives 0xA0 and goes. The length test makes data[1] readable.
        if ((event.data[0] & 0xE0) != 0x80 || event.numBytes < 2 || event.numBytes > 3)
            continue;

        // Output i shifts by i + 1 semitones, wrapping around: 127 + 1 -> 0, 0 - 1 -> 127.
        for (int i = 0; i < 12; ++i)
            if (gate.take (i))
                outputs[i].addWithByte (event, 1, (juce::uint8) ((event.data[1] + (int) Direction * (i + 1)) & 0x7F));
    }
}

// The member definitions live in this source file, so each direction in use has to be instantiated
// here to link.
template class MIDITransposer<TransposeDirection::up>;
template class MIDITransposer<TransposeDirection::down>;

} // namespace deduvave
