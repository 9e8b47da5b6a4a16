#pragma once

#include "blocks/value/ValueBlock.h"
#include "engine/block/RestsWithoutEvents.h"

namespace deduvave
{

/** "Abs": every input event leaves as its absolute value at the step time. */
class ValueAbs final : public BlockType<ValueAbs, ValueBlock>,
                       public RestsWithoutEvents
{
public:
    static constexpr const char* typeName = "Abs";
    static constexpr const char* typeHelp = "Absolute value";
    static constexpr int typeListOrder = 620;
    ValueAbs();

    bool isCompactViewDefault() override { return true; }

    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueAbs)
};

} // namespace deduvave
