#pragma once

#include "blocks/midi/MidiOnlyBlock.h"
#include "engine/events/EventMerge.h"

#include <vector>

namespace deduvave
{

/** "MIDI Patchbay 4x4" and "MIDI Patchbay 8x8": N inputs, N outputs and a crosspoint per pair
    ("I<a>O<b>", on at 0.5 or more). Output b carries, merged by position, everything that
    arrives on the inputs whose crosspoint to it is on; at equal positions the lower input
    comes first. A new block connects input k to output k only. */
template <int N>
class MIDIPatchbay final : public BlockType<MIDIPatchbay<N>, MidiOnlyBlock<N, N>>
{
public:
    static constexpr const char* typeName = N == 4 ? "MIDI Patchbay 4x4" : "MIDI Patchbay 8x8";
    static constexpr const char* typeHelp = N == 4 ? "A 4x4 MIDI patching box" : "An 8x8 MIDI patching box";
    static constexpr const char* typeIcon = "patchbay";
    static constexpr int typeListOrder = N == 4 ? 210 : 220;

    MIDIPatchbay();

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;

    /** Crosspoint k joins input k / N + 1 to output k % N + 1 (counted from 1). */
    std::vector<juce::AudioParameterBool*> crosspoints;

    void processMidi (int numSamples, MidiBuffers& ports) override;

private:
    EventMerge merger { N + 1 };
    juce::MidiBuffer scratch;
    std::array<const juce::MidiBuffer*, (size_t) N> feeding {};
};

using MIDIPatchbay4 = MIDIPatchbay<4>;
using MIDIPatchbay8 = MIDIPatchbay<8>;

} // namespace deduvave
