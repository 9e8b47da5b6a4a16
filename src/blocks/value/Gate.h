#pragma once

#include "blocks/value/PinChangingBlock.h"
#include "engine/block/RestsWithoutEvents.h"

namespace deduvave
{

/** "Conditional Gate": passes a signal of a chosen kind (value, MIDI or mono audio) while
    its two control inputs carry approximately equal values. */
class Gate final : public BlockType<Gate, PinChangingBlock>,
                   public RestsWithoutEvents
{
public:
    static constexpr const char* typeName = "Conditional Gate";
    static constexpr const char* typeHelp = "Passes 'Signal Input' into the output only when control inputs are equal to each other";
    static constexpr const char* typeIcon = "gate";
    static constexpr int typeListOrder = 870;
    Gate();

    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void onPortDisconnected (int index, bool isInput, SignalType type) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;
    juce::String refreshPorts (const juce::String&) override;

    /** The kind the pins were last built for. */
    SignalType getAppliedSignalType() const noexcept { return appliedSignalType.load(); }

private:
    juce::Value signalType;
    std::atomic<SignalType> appliedSignalType { valueSignal };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Gate)
};

} // namespace deduvave
