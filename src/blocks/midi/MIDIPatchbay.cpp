/*
 * Routes MIDI through an N by N grid of switches. Processing captures all the inputs, then for
 * each output gathers the captured buffers whose switch is on and merges them into that port. The
 * same row-by-row numbering of the grid serves the constructor, the processing and the editor.
 */
#include "blocks/midi/MIDIPatchbay.h"

#include "blocks/midi/MIDIPatchbayEditor.h"
#include "engine/graph/RenderSequenceBuilder.h"

namespace deduvave
{

template <int N>
MIDIPatchbay<N>::MIDIPatchbay()
    : BlockType<MIDIPatchbay, MidiOnlyBlock<N, N>> (typeName, numberedPinNames ("In Port ", N), numberedPinNames ("Out Port ", N),
                           numberedPinNames ("In", N), numberedPinNames ("Out", N))
{
    crosspoints.resize ((size_t) (N * N));
    for (int k = 0; k < N * N; ++k)
    {
        // With N = 4, k = 6 gives a = 2 and b = 3, so the parameter is "I2O3" and starts off; k =
        // 5 gives "I2O2", which starts on.
        const auto a = k / N + 1, b = k % N + 1;
        const auto id = "I" + juce::String (a) + "O" + juce::String (b);
        crosspoints[(size_t) k] = this->addBlockParameter (std::make_unique<juce::AudioParameterBool> (id, id, a == b));
    }
}

template <int N>
void MIDIPatchbay<N>::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    MidiOnlyBlock<N, N>::prepareToPlay (sampleRate, maximumBlockSize);
    // Room for one output fed by every input at its busiest, and for the largest room the graph
    // may give an output (a merge keeps what fits there, through this buffer).
    scratch.ensureSize ((size_t) juce::jmax (N * this->getInputMidiRoom(),
                                             EventCapacity::midiBytes * RenderSequenceBuilder::maxRoomScale));
}

template <int N>
void MIDIPatchbay<N>::processMidi (int numSamples, MidiBuffers& ports)
{
    // Every input is captured before the first output is written, since port b serves both as
    // input b and as output b.
    for (int a = 0; a < N; ++a)
        this->captureInput (a, numSamples, ports);

    for (int b = 0; b < N; ++b)
    {
        int count = 0;
        // Going through the inputs in ascending order puts the lower one first in the merge.
        // Entries of feeding from count on are leftovers of earlier outputs and must not be read.
        for (int a = 0; a < N; ++a)
            if (crosspoints[(size_t) (a * N + b)]->get())
                feeding[(size_t) count++] = this->getInternalMidiBuffer (a);

        if (count > 0)
            merger.merge (*ports.getUnchecked (b), scratch, feeding.data(), count, numSamples);
    }
}

template <int N>
juce::AudioProcessorEditor* MIDIPatchbay<N>::createEditor()
{
    // The editor holds a reference to crosspoints, so the vector has to outlive it.
    return new MIDIPatchbayEditor (*this, crosspoints, N);
}

template class MIDIPatchbay<4>;
template class MIDIPatchbay<8>;

} // namespace deduvave
