/*
 * Copies the first port's events of this block to each further output. The first output needs no
 * work, as it is the input's own buffer, which is only read here. Each other output takes the
 * events as one run of bytes where possible, or else one by one.
 */
#include "blocks/midi/MIDISplitter.h"

#include "engine/events/MidiBufferWriter.h"

namespace deduvave
{

template <int NumOutputs>
MIDISplitter<NumOutputs>::MIDISplitter()
    : BlockType<MIDISplitter, MidiOnlyBlock<1, NumOutputs>> (typeName,
          { "Input signal" }, numberedPinNames ("Out Port ", NumOutputs),
          { "In" },           numberedPinNames ("Out", NumOutputs))
{
}

template <int NumOutputs>
void MIDISplitter<NumOutputs>::processMidi (int numSamples, MidiBuffers& ports)
{
    const auto& input = *ports.getUnchecked (0);

    // The block's events lie in one run of the input's bytes: an empty output takes the run whole.
    const auto window = MidiBufferWriter::findWindow (input, 0, numSamples);

    for (int j = 1; j < NumOutputs; ++j)
    {
        // Raw bytes may only go into an empty buffer: appended behind existing events they could
        // break the order by position. The run must also fit the output's capacity.
        if (ports.getUnchecked (j)->data.isEmpty() && window.end - window.start <= EventCapacity::capacityOf (*ports.getUnchecked (j)))
        {
            // Each event's position is stored with its bytes, so the copy keeps the timing.
            ports.getUnchecked (j)->data.addArray (input.data.begin() + window.start, window.end - window.start);
            continue;
        }

        // Reached when the output already holds events or the run exceeds its capacity.
        MidiBufferWriter output (*ports.getUnchecked (j));

        for (auto it = input.findNextSamplePosition (0); it != input.cend(); ++it)
        {
            const auto event = *it;
            if (event.samplePosition >= numSamples)
                break;
            output.add (event);
        }
    }
}

template class MIDISplitter<2>;
template class MIDISplitter<4>;
template class MIDISplitter<8>;

} // namespace deduvave
