#pragma once

#include "blocks/expression/ScriptSlot.h"
#include "blocks/expression/TriggeredBlock.h"
#include "engine/types/BlockType.h"

#include <array>

namespace deduvave
{

/** "Expression": evaluates one expression over eight data inputs, the script globals, the
    time "t" and the variables a/i/x, b/j/y, c/k/z (three names each for three numbers), and
    sends each result as a value event at the step time. Evaluates for every trigger event,
    for data events when "SendOnInput" is on, and once per request (Alt-click,
    "Recalculate", a new wire on its output).

    A text that does not compile suspends the block: it evaluates nothing, requests wait. */
class Expression final : public BlockType<Expression, TriggeredBlock<ScriptedBlock, false>>
{
public:
    static constexpr const char* typeName = "Expression";
    static constexpr const char* typeCategory = eventsCategory;
    static constexpr const char* typeHelp = "ExprTk expression is evaluated on incoming trigger message and the output is generated. Inputs can be used as in1, ..., in8 variables inside the expression script";
    static constexpr const char* typeIcon = "expression";
    static constexpr int typeListOrder = 740;
    static constexpr const char* defaultText = "in1+in2+in3+in4+in5+in6+in7+in8";

    Expression();
    ~Expression() override;

    bool hasEditor() const override   { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void addStateAttributes (const StateAttributeAdder& add) override;
    void setStateInformation (const void*, int) override;

    /** Both precisions run the script: what it computes does not depend on the samples. */
    void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void processBlockInternal (juce::AudioBuffer<double>&, MidiBuffers&, ValueBuffers&) override;
    using InternalPlugin::processBlockInternal;

    //==============================================================================
    // message thread
    /** Compiles a new text (the editor as the user types): suspended while it does not. */
    Compiled setText (const juce::String& text);
    const juce::String& getText() const noexcept   { return text; }
    bool isSuspended() const noexcept              { return suspended.load (std::memory_order_acquire); }
    bool isCompiled() const noexcept               { return compiled; }

    /** The last result, for the label and the editor. Any thread. */
    double getLastOutput() const noexcept   { return triggered.shown.latest(); }

private:
    ScriptBindings makeBindings (GVariables&) override;
    void compilerReady() override;
    void run (ValueBuffers&) noexcept;

    ScriptSlot slot;
    juce::String text { defaultText };
    bool compiled = false;
    std::atomic<bool> suspended { false };

    std::array<double, 8> inputs {};   // in1 to in8
    double timeSeconds = 0.0;
    std::array<double, 3> shared {};   // a=i=x, b=j=y, c=k=z

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Expression)
};

} // namespace deduvave
