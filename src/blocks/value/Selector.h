#pragma once

#include "blocks/value/PinChangingBlock.h"
#include "engine/block/RestsWithoutEvents.h"

namespace deduvave
{

/** "Selector": passes the signal input (value, MIDI or mono audio) picked by the newest
    control value (counted from 1) to its one output; 1 to 16 inputs. */
class Selector final : public BlockType<Selector, PinChangingBlock>,
                       public RestsWithoutEvents
{
public:
    static constexpr const char* typeName = "Selector";
    static constexpr const char* typeHelp = "n-to-1 selector";
    static constexpr int typeListOrder = 800;
    static constexpr int maxInputs = 16;

    Selector();

    bool isCompactViewDefault() override { return true; }

    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;
    juce::String refreshPorts (const juce::String&) override;

private:
    void updateInsOrder (SignalType kind, int numInputs);
    int currentInputs (SignalType kind) const noexcept;

    juce::Value signalType;
    std::atomic<SignalType> kindNow { valueSignal };
    int pendingInputs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Selector)
};

} // namespace deduvave
