#pragma once

#include <juce_core/juce_core.h>
#include <array>

namespace deduvave
{

/** The function tables of the Fun1 and Fun2 blocks, and the comparison rule the
    value blocks share. Pure functions: safe on any thread. */
struct ValueFunctions
{
    using Unary  = double (*) (double);
    using Binary = double (*) (double, double);

    static constexpr int numUnary = 16;
    static constexpr int numBinary = 18;

    /** Names in "Function" index order. */
    static const juce::StringArray& unaryNames();
    static const juce::StringArray& binaryNames();

    /** The function at a "Function" index, or nullptr when the index is out of range. */
    static Unary unaryAt (int index) noexcept;
    static Binary binaryAt (int index) noexcept;

    /** True when |a - b| is below the smallest normal double, or at most max (a, b) times
        the double epsilon. The factor is max (a, b), not the larger magnitude. */
    static bool approximatelyEqual (double a, double b) noexcept;

    /** The generator behind Fun1's "Random". Shared by every Fun1 block; all of them
        draw on the audio thread, and a new Fun1 reseeds it. */
    static juce::Random& sharedRandom() noexcept;
};

} // namespace deduvave
