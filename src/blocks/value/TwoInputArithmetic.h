#pragma once

#include "blocks/value/ValueBlock.h"
#include "engine/threads/PendingCount.h"
#include "engine/block/RestsWithoutEvents.h"

namespace deduvave
{

/** Add, Subtract, Multiply and Divide: each event on either input is paired with a value
    of the other input and the result leaves at the step time; an Alt-click asks for the
    result of the two newest values once more. The members differ only in the operation,
    the label and whether a removed wire zeroes the input at once. */
class TwoInputArithmetic : public ValueBlock,
                           public RestsWithoutEvents
{
public:
    enum class Operation { add, subtract, multiply, divide };

    bool isCompactViewDefault() override { return true; }

    void process (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override;
    void onPortDisconnected (int index, bool isInput, SignalType type) override;

    double apply (double a, double b) const noexcept;

    /** Message thread: one more result at the end of the next pass. */
    void altClicked() noexcept { pendingClicks.add(); wakeForNextPass(); }

protected:
    TwoInputArithmetic (const juce::String& typeName, Operation, const juce::String& label);

private:
    const Operation operation;
    PendingCount pendingClicks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TwoInputArithmetic)
};

class Sum final : public BlockType<Sum, TwoInputArithmetic>
{
public:
    static constexpr const char* typeName = "Add";
    static constexpr const char* typeHelp = "Returns a sum of all value inputs";
    static constexpr int typeListOrder = 630;
    Sum() : BlockType (typeName, Operation::add, "+") {}
};

class Subtract final : public BlockType<Subtract, TwoInputArithmetic>
{
public:
    static constexpr const char* typeName = "Subtract";
    static constexpr const char* typeHelp = "Returns result of subtracting the second input from the first one";
    static constexpr int typeListOrder = 710;
    Subtract() : BlockType (typeName, Operation::subtract, "-") {}
};

class Multiply final : public BlockType<Multiply, TwoInputArithmetic>
{
public:
    static constexpr const char* typeName = "Multiply";
    static constexpr const char* typeHelp = "Multiplies values from the inputs";
    static constexpr int typeListOrder = 730;
    Multiply() : BlockType (typeName, Operation::multiply, "*") {}
};

class Divide final : public BlockType<Divide, TwoInputArithmetic>
{
public:
    static constexpr const char* typeName = "Divide";
    static constexpr const char* typeHelp = "Divides first input value by the second one";
    static constexpr int typeListOrder = 720;
    Divide() : BlockType (typeName, Operation::divide, "/") {}
};

} // namespace deduvave
