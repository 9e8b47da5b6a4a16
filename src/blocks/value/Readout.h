#pragma once

#include "blocks/value/ValueBlock.h"
#include "engine/block/RestsWithoutEvents.h"
#include "inspector/ShownValue.h"

namespace deduvave
{

/** "Readout": shows the newest value arriving at its input on the block's label and in
    its read-only property "Value". The audio thread only publishes; the property and the
    label follow on the message thread. */
class Readout final : public BlockType<Readout, ValueBlock>,
                      public RestsWithoutEvents
{
public:
    static constexpr const char* typeName = "Readout";
    static constexpr const char* typeHelp = "Value Readout";
    static constexpr int typeListOrder = 700;
    Readout();

    bool isCompactViewDefault() override { return true; }

    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    void onPortDisconnected (int index, bool isInput, SignalType type) override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;

    /** Message thread: shows a value (property "Value" and label) when it differs. */
    void setValue (double v);
    double getShownValue() const noexcept { return shown.get(); }

    /** Message thread: takes over what the audio thread published (tests call it). */
    void syncDisplay() { shown.flush(); }

private:
    std::atomic<bool> republish { false };
    ShownValue shown { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Readout)
};

} // namespace deduvave
