#pragma once

#include <juce_core/juce_core.h>
#include <algorithm>

namespace deduvave
{

/** The last value of each of a block's value inputs: up to InlineCount of them inside the list,
    and so in the line of the block that holds its staged-input bits; more, all on the heap.

    Value blocks read their inputs' last values every pass, events or not. As an array of their
    own they were one more heap line a block, and in a graph of a thousand blocks it was cold by
    the next callback; most blocks have one or two value inputs.

    Read and set as the library's array is: size(), isEmpty(), operator[] (0 out of range),
    getUnchecked(), setUnchecked(). Grows only, on the message thread with the block not
    running (add()); not thread-safe. */
template <int InlineCount>
class LastValueList
{
public:
    LastValueList() noexcept = default;
    ~LastValueList()   { freeHeap(); }

    /** Appends a value; past the inline room every value moves to a new heap array (a block
        adds its inputs' values once, or when its pins change). */
    void add (double value)
    {
        if (count >= InlineCount)
        {
            auto* grown = new double[(size_t) count + 1];
            std::copy (values, values + count, grown);
            freeHeap();
            values = grown;
        }

        values[count++] = value;
    }

    int size() const noexcept                       { return count; }
    bool isEmpty() const noexcept                   { return count == 0; }
    double operator[] (int i) const noexcept        { return juce::isPositiveAndBelow (i, count) ? values[i] : 0.0; }
    double getUnchecked (int i) const noexcept      { jassert (juce::isPositiveAndBelow (i, count)); return values[i]; }
    void setUnchecked (int i, double v) noexcept    { jassert (juce::isPositiveAndBelow (i, count)); values[i] = v; }

private:
    void freeHeap() noexcept
    {
        if (values != inlineValues)
            delete[] values;
    }

    // No owning pointer beside them: with it the list would not share one line with the bits
    // the frame reads next to it.
    double* values = inlineValues;
    int count = 0;
    double inlineValues[InlineCount] {};

    JUCE_DECLARE_NON_COPYABLE (LastValueList)
};

} // namespace deduvave
