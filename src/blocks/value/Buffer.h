#pragma once

#include "blocks/value/ValueBlock.h"

namespace deduvave
{

/** "Buffer": holds the value events arriving on its input and sends them on later:
    after a delay in milliseconds, samples or blocks, after a number of trigger events,
    or one per trigger event from a queue. Its output events carry sample times.
    A release that falls past the end of a block leaves at the start of the next one.

    Held events wait; they are not dropped: what is due but does not fit into the output of a
    block waits, in order, for the start of the next blocks. Only an event the block could
    never hold (its stores are full) is refused and counted. */
class Buffer final : public BlockType<Buffer, ValueBlock>
{
public:
    static constexpr const char* typeName = "Buffer";
    static constexpr const char* typeHelp = "Puts incoming value events into local buffer delaying them by specified number of samples, incoming trigger messages, processing block calls or time";
    static constexpr int typeListOrder = 880;
    enum Mode { timeMs = 0, samples = 1, blocks = 2, triggerQueued = 3, trigger = 4 };

    Buffer();

    void prepareToPlay (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;

    /** Events held now, due or not (audio thread, or while the block does not run). */
    int getNumHeld() const noexcept { return waiting->getNumEvents() + due->getNumEvents(); }

    /** Events each store holds at most: beyond it, an arriving or released event is refused. */
    static constexpr int storeCapacity = 12292;
    int getDelaySamples() const noexcept { return delaySamples; }

private:
    int computeDelaySamples (int mode, int blockLength) const noexcept;
    void runDelayLine (const ValueBuffer& in, ValueBuffer& out, int n);
    void runQueue (const ValueBuffer& in, const ValueBuffer& triggers, ValueBuffer& out);
    void runCountdown (const ValueBuffer& in, const ValueBuffer& triggers, ValueBuffer& out, int n);

    /** Sends a released event at a time of this block, or, when the output is full (or was
        found full earlier in this block), keeps it for the start of the next block. */
    void release (ValueBuffer& out, double value, double time) noexcept;

    ValueBuffer storeA { 2 * storeCapacity }, storeB { 2 * storeCapacity };
    ValueBuffer* waiting = &storeA;
    ValueBuffer* spare = &storeB;

    // Released but not sent yet, in order, each at its time in the next block: what fell past
    // the end of a block, then (at 0) what found the output full. Swapped every block.
    ValueBuffer dueA { 2 * storeCapacity }, dueB { 2 * storeCapacity };
    ValueBuffer* due = &dueA;
    ValueBuffer* nextDue = &dueB;
    bool outputFull = false;               // audio thread, for the block under way

    std::atomic<int> mode { timeMs };
    std::atomic<bool> retakeDelay { false };
    int delayAmount = 0;                   // audio thread (and prepareToPlay)
    int delaySamples = 0;
    juce::Value modeValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Buffer)
};

} // namespace deduvave
