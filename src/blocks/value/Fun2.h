#pragma once

#include "blocks/value/PinChangingBlock.h"
#include "blocks/value/ValueFunctions.h"
#include "engine/threads/PendingCount.h"

namespace deduvave
{

/** "Fun2": one of 18 functions of two arguments applied to two inputs, each a value pin
    or a mono audio pin; the output is a value pin when both inputs are, else audio.
    Runs only while an input and the output are wired. */
class Fun2 final : public BlockType<Fun2, PinChangingBlock>
{
public:
    static constexpr const char* typeName = "Fun2";
    static constexpr const char* typeHelp = "Binary functional operator";
    static constexpr int typeListOrder = 790;
    enum InputMode { bothValues = 0, valueThenAudio = 1, audioThenValue = 2, bothAudio = 3 };

    Fun2();

    bool isCompactViewDefault() override { return true; }

    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    bool refreshActive() override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;
    juce::String refreshPorts (const juce::String&) override;

    /** Message thread: the result once more at the end of the next value pass. */
    void altClicked() noexcept { pendingRepeats.add(); }

    juce::String getLabelText() const;
    InputMode getInputMode() const noexcept { return inputMode.load(); }

    /** The pin mode for a pair of kind properties. */
    static InputMode modeFor (int kind1, int kind2) noexcept;

private:
    void processAudio (juce::AudioBuffer<float>& audio, InputMode mode, ValueFunctions::Binary fn);
    void buildPinKeys();

    juce::Value function, signalType1, signalType2;
    std::atomic<ValueFunctions::Binary> currentFunction { ValueFunctions::binaryAt (0) };
    std::atomic<int> functionIndex { 0 };
    std::atomic<InputMode> inputMode { bothValues };
    std::atomic<double> lastOutput { 0.0 };
    PendingCount pendingRepeats;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Fun2)
};

} // namespace deduvave
