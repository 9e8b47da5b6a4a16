#pragma once

#include "blocks/value/ValueBlock.h"

namespace deduvave
{

/** "Buffer": holds the value events arriving on its input and sends them on later:
    after a delay in milliseconds, samples or blocks, after a number of trigger events,
    or one per trigger event from a queue. Its output events carry sample times.
    A release that falls past the end of a block leaves at the start of the next one. */
class Buffer final : public BlockType<Buffer, ValueBlock>
{
public:
    static constexpr const char* typeName = "Buffer";
    enum Mode { timeMs = 0, samples = 1, blocks = 2, triggerQueued = 3, trigger = 4 };

    Buffer();

    void prepareToPlay (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;

    /** Events held now (audio thread, or while the block does not run). */
    int getNumHeld() const noexcept { return waiting->getNumEvents() + late.getNumEvents(); }
    int getDelaySamples() const noexcept { return delaySamples; }

private:
    int computeDelaySamples (int mode, int blockLength) const noexcept;
    void runDelayLine (const ValueBuffer& in, ValueBuffer& out, int n);
    void runQueue (const ValueBuffer& in, const ValueBuffer& triggers, ValueBuffer& out);
    void runCountdown (const ValueBuffer& in, const ValueBuffer& triggers, ValueBuffer& out, int n);

    static constexpr int initialStoreDoubles = 24584;

    ValueBuffer storeA { initialStoreDoubles }, storeB { initialStoreDoubles };
    ValueBuffer* waiting = &storeA;
    ValueBuffer* spare = &storeB;
    ValueBuffer late { 1024 };             // released past the block end: sent next block

    std::atomic<int> mode { timeMs };
    std::atomic<bool> retakeDelay { false };
    int delayAmount = 0;                   // audio thread (and prepareToPlay)
    int delaySamples = 0;
    juce::Value modeValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Buffer)
};

} // namespace deduvave
