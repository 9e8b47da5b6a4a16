#pragma once

#include "blocks/value/ValueBlock.h"

namespace deduvave
{

/** The emission rule of Fun1 and Fun2: every event carries the last result at the step
    time; a new result that differs from the last one updates it and asks for a label
    refresh. Audio thread. */
class FunOutput
{
public:
    FunOutput (ValueBuffer& outputBuffer, std::atomic<double>& lastResult, ValueBlock& ownerBlock) noexcept
        : out (outputBuffer), last (lastResult), owner (ownerBlock) {}

    void emitResult (double y) noexcept;
    void emitLast() noexcept { ValueBlock::emit (out, last.load (std::memory_order_relaxed)); }

    /** The label's form of a result: at most 6 significant digits, as a stream prints it. */
    static juce::String format (double value);

private:
    ValueBuffer& out;
    std::atomic<double>& last;
    ValueBlock& owner;
};

} // namespace deduvave
