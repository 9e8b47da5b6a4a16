#pragma once

#include "blocks/timing/HeldMessages.h"
#include "blocks/timing/TimingBlock.h"
#include "engine/types/BlockType.h"

namespace deduvave
{

/** "MIDI Buffer": holds back the messages of its first input and lets them out later: after a
    time, a number of samples or of blocks given on its "Delay" value input, one per trigger
    message, or all of a block's messages at the d-th trigger after them ("Mode").

    Delays are limited so that positions never overflow; when "Mode" changes while messages are
    held, they are let out at the start of that block rather than read in the new mode's sense.
    Held messages are bounded (HeldMessages); past the bound new ones are refused and counted.

    Threads: "Mode" is a property set on the message thread; the audio thread reads an integer
    copy, one value per block. Everything else belongs to the audio thread. */
class MIDIBuffer final : public BlockType<MIDIBuffer, TimingBlock>
{
public:
    static constexpr bool typeAcceptsMidi = true, typeProducesMidi = true;
    static constexpr const char* typeName = "MIDI Buffer";
    static constexpr const char* typeHelp = "Puts incoming MIDI messages into local buffer delaying them by specified number of samples, incoming trigger messages, processing block calls or time";
    static constexpr int typeListOrder = 340;

    enum Mode { timeMs = 0, samples = 1, blocks = 2, triggerQueued = 3, trigger = 4 };

    /** The longest hold in samples: positions stay far from the 32-bit limit. */
    static constexpr int maxHoldSamples = 1 << 30;

    MIDIBuffer();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void onPortDisconnected (int index, bool isInput, SignalType type) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;

    int getNumDropped() const noexcept { return held.getNumDropped(); }

    /** The hold in samples of a time mode for a delay value, limited to maxHoldSamples. */
    static int holdSamples (int mode, double delay, int numSamples, double sampleRate) noexcept;

private:
    void process (int numSamples, MidiBuffers& ports) override;
    void processQueued (juce::MidiBuffer& out);
    void processTriggered (juce::MidiBuffer& out, int d);

    std::atomic<int> mode { timeMs };
    std::atomic<bool> delayReset { false };   // the "Delay" wire went: 0 from the next block
    juce::Value modeValue;

    HeldMessages held;          // audio thread
    int modeInUse = timeMs;     // audio thread
};

} // namespace deduvave
