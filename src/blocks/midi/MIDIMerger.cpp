/*
 * Adds the events of the later inputs to the first port's buffer, shifting each by its input's
 * index, then erases them from their own ports.
 */
#include "blocks/midi/MIDIMerger.h"

#include "engine/events/MidiBufferWriter.h"

namespace deduvave
{

template <int NumInputs>
MIDIMerger<NumInputs>::MIDIMerger()
    : BlockType<MIDIMerger, MidiOnlyBlock<NumInputs, 1>> (typeName,
          numberedPinNames ("In Port ", NumInputs), { "Merged signal" },
          numberedPinNames ("In", NumInputs),       { "Out" })
{
}

template <int NumInputs>
void MIDIMerger<NumInputs>::processMidi (int numSamples, MidiBuffers& ports)
{
    if (numSamples <= 0)
        return;

    auto& merged = *ports.getUnchecked (0);

    // Starts at 1 because port 0 already holds the first input's events.
    for (int i = 1; i < NumInputs; ++i)
    {
        auto& input = *ports.getUnchecked (i);
        MidiBufferWriter output (merged);

        for (auto it = input.findNextSamplePosition (0); it != input.cend(); ++it)
        {
            const auto event = *it;
            // Events are sorted by position, so the first one past the block ends the scan.
            if (event.samplePosition >= numSamples)
                break;
            // In a block of 64, input index 2 moves an event from 10 to 12, but one at 63 stays at
            // 63.
            output.add (event.data, event.numBytes, juce::jmin (event.samplePosition + i, numSamples - 1));
        }

        MidiBufferWriter::removeWindow (input, 0, numSamples);
    }
}

template class MIDIMerger<2>;
template class MIDIMerger<4>;
template class MIDIMerger<8>;

} // namespace deduvave
