#pragma once

#include "blocks/value/ValueBlock.h"
#include "blocks/value/PendingCount.h"

namespace deduvave
{

/** Add, Subtract, Multiply and Divide: each event on either input is paired with a value
    of the other input and the result leaves at the step time; an Alt-click asks for the
    result of the two newest values once more. The members differ only in the operation,
    the label and whether a removed wire zeroes the input at once. */
class TwoInputArithmetic : public ValueBlock
{
public:
    enum class Operation { add, subtract, multiply, divide };

    TwoInputArithmetic (const juce::String& typeName, Operation, const juce::String& label);

    bool isCompactViewDefault() override { return true; }
    juce::PluginDescription getPluginDescriptionX() const override;

    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void onPortDisconnected (int index, bool isInput, SignalType type) override;

    double apply (double a, double b) const noexcept;

    /** Message thread: one more result at the end of the next pass. */
    void altClicked() noexcept { pendingClicks.add(); }

private:
    const Operation operation;
    PendingCount pendingClicks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TwoInputArithmetic)
};

class Sum final : public TwoInputArithmetic
{
public:
    Sum() : TwoInputArithmetic ("Add", Operation::add, "+") {}
    static juce::PluginDescription getPluginDescription();
};

class Subtract final : public TwoInputArithmetic
{
public:
    Subtract() : TwoInputArithmetic ("Subtract", Operation::subtract, "-") {}
    static juce::PluginDescription getPluginDescription();
};

class Multiply final : public TwoInputArithmetic
{
public:
    Multiply() : TwoInputArithmetic ("Multiply", Operation::multiply, "*") {}
    static juce::PluginDescription getPluginDescription();
};

class Divide final : public TwoInputArithmetic
{
public:
    Divide() : TwoInputArithmetic ("Divide", Operation::divide, "/") {}
    static juce::PluginDescription getPluginDescription();
};

} // namespace deduvave
