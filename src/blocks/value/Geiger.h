#pragma once

#include "blocks/value/ValueBlock.h"

namespace deduvave
{

/** "Geiger": passes the events of a clock input on at random, each with the probability
    read from its second input; a peak is an "on" followed one sample later by an "off",
    or, alternating, an "on" and an "off" in turn. An "off" that falls past the end of a
    block leaves at the start of the next one. */
class Geiger final : public BlockType<Geiger, ValueBlock>
{
public:
    static constexpr const char* typeName = "Geiger";
    static constexpr const char* typeHelp = "Randomly generates momentary peaks";
    static constexpr int typeListOrder = 890;
    Geiger();

    bool isCompactViewDefault() override { return true; }

    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;

    /** Not while the block runs. */
    void setSeed (juce::int64 seed) { random.setSeed (seed); }

private:
    juce::Random random;
    juce::Value alternatingValue;
    std::atomic<bool> alternating { false };

    // audio thread
    bool nextIsOn = true;
    bool offOwed = false;     // an "off" that fell past the end of the previous block

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Geiger)
};

} // namespace deduvave
