#pragma once

#include "blocks/value/ValueBlock.h"
#include "engine/threads/PendingCount.h"
#include "engine/block/RestsWithoutEvents.h"

namespace deduvave
{

/** "Random": each trigger event gives a random integer between "Low" and "High"
    (inclusive) and a random number in [0, 1), each on its own output. */
class Random final : public BlockType<Random, ValueBlock>,
                     public RestsWithoutEvents
{
public:
    static constexpr const char* typeName = "Random";
    static constexpr const char* typeHelp = "Returns a random number";
    static constexpr int typeListOrder = 840;
    Random();

    bool isCompactViewDefault() override { return true; }

    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void onPortConnected (int index, bool isInput, SignalType type) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;

    /** Message thread: one more pair at the end of the next pass. */
    void altClicked() noexcept { pendingClicks.add(); wakeForNextPass(); }

    /** Reseeds the block's own generator (tests make draws repeatable with it). Not while
        the block runs. */
    void setSeed (juce::int64 seed) { random.setSeed (seed); }

private:
    juce::Random random;
    std::atomic<int> low { 0 }, high { 127 };
    PendingCount pendingClicks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Random)
};

} // namespace deduvave
