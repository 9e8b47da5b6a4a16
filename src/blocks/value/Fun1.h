#pragma once

#include "blocks/value/PinChangingBlock.h"
#include "blocks/value/ValueFunctions.h"
#include "engine/threads/PendingCount.h"

namespace deduvave
{

/** "Fun1": one of 16 functions of one argument applied to a value signal (event by event)
    or a mono audio signal (sample by sample). Runs only while both its pins are wired. */
class Fun1 final : public BlockType<Fun1, PinChangingBlock>
{
public:
    static constexpr const char* typeName = "Fun1";
    static constexpr const char* typeHelp = "Unary functional operator";
    static constexpr int typeListOrder = 780;
    Fun1();

    bool isCompactViewDefault() override { return true; }

    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void onPropertySet (const juce::String& name, const juce::var& value) override;
    bool refreshActive() override;
    void createPropertyEditors (PropertyListBuilder& builder, WithProperties* target) override;
    juce::String refreshPorts (const juce::String&) override;

    /** Message thread: the last result once more at the end of the next value pass. */
    void altClicked() noexcept { pendingRepeats.add(); }

    juce::String getLabelText() const;
    bool isAudioMode() const noexcept { return audioMode.load(); }

private:
    juce::Value function, signalType;
    std::atomic<ValueFunctions::Unary> currentFunction { ValueFunctions::unaryAt (0) };
    std::atomic<int> functionIndex { 0 };
    std::atomic<bool> audioMode { false };
    std::atomic<double> lastOutput { 0.0 };   // written by the audio thread, read by the label
    PendingCount pendingRepeats;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Fun1)
};

} // namespace deduvave
