#pragma once

#include "blocks/timing/TimingBlock.h"
#include "engine/types/BlockType.h"

#include <vector>

namespace deduvave
{

/** "MIDI Random Generator": each time it fires, one random channel message on each of its nine
    outputs (one per message kind, the trigger's kind on output 8, a random kind on output 9),
    with channel and data random, manual or copied from the trigger. It fires on every trigger
    message, or in free mode by chance, "probability" times per second on average.

    Audio thread only; the generator's seed is not saved. */
class MIDIRandomGenerator final : public BlockType<MIDIRandomGenerator, TimingBlock>
{
public:
    static constexpr const char* typeCategory = "MIDI Generator";
    static constexpr bool typeAcceptsMidi = true, typeProducesMidi = true;
    static constexpr const char* typeName = "MIDI Random Generator";
    static constexpr const char* typeHelp = "Generates random MIDI messages. Messages can be sent in random intervals (with controllable probability) or when the incoming trigger message appears. Randomized can be type, channel and data";
    static constexpr const char* typeIcon = "random";
    static constexpr int typeListOrder = 280;
    MIDIRandomGenerator();

    /** Makes the draws repeatable (tests). Message thread, before processing. */
    void setSeed (juce::int64 seed) { random.setSeed (seed); }

    juce::AudioParameterBool* useInputAsClock = nullptr;
    juce::AudioParameterFloat* probability = nullptr;
    juce::AudioParameterBool* isChanRand = nullptr;
    juce::AudioParameterInt* chanNum = nullptr;
    juce::AudioParameterBool* isData1Rand = nullptr;
    juce::AudioParameterInt* data1Num = nullptr;
    juce::AudioParameterBool* isData2Rand = nullptr;
    juce::AudioParameterInt* data2Num = nullptr;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;

private:
    struct Fields { int channel, data1, data2; };
    static constexpr int numOutputs = 9;

    void process (int numSamples, MidiBuffers& ports) override;
    void sortByPosition (juce::MidiBuffer& buffer) noexcept;
    void fire (const juce::MidiMessageMetadata* trigger, int numSamples, MidiBuffers& ports);
    Fields pick (const juce::MidiMessageMetadata* trigger);
    int below (int n) { return n > 0 ? random.nextInt (n) : 0; }

    juce::Random random;

    // Messages go at random places: each is appended, and every output is put in time order
    // once a block (a search for each message's place was quadratic in a busy block).
    struct Placed { int position, offset; };
    std::vector<Placed> order;      // made at prepare for the largest room an output may have
    juce::MidiBuffer sorted;
};

} // namespace deduvave
