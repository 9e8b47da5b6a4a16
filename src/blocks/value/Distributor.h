#pragma once

#include "blocks/value/PinChangingBlock.h"
#include "engine/block/RestsWithoutEvents.h"

namespace deduvave
{

/** "Distributor": sends its one signal input (value, MIDI or mono audio) to the output
    picked by the newest control value (counted from 1); 1 to 16 outputs. */
class Distributor final : public BlockType<Distributor, PinChangingBlock>,
                          public RestsWithoutEvents
{
public:
    static constexpr const char* typeName = "Distributor";
    static constexpr const char* typeHelp = "1-to-n Distributor";
    static constexpr int typeListOrder = 810;
    static constexpr int maxOutputs = 16;

    Distributor();

    bool isCompactViewDefault() override { return true; }

    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void onPortDisconnected (int index, bool isInput, SignalType type) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;
    juce::String refreshPorts (const juce::String&) override;

    /** The output a control value picks (1-based), or 0 for none. */
    static int pinNumberOf (double control) noexcept;

private:
    void buildPinKeys (SignalType kind, int numOutputs);
    int currentOutputs (SignalType kind) const noexcept;

    juce::Value signalType;
    std::atomic<SignalType> kindNow { valueSignal };
    int pendingOutputs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Distributor)
};

} // namespace deduvave
