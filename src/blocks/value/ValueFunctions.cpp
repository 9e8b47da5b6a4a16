/*
 * Holds the one-argument and two-argument functions that are picked by a number, with their
 * display names. An index goes through unaryAt or binaryAt, which check its range and return a
 * plain function pointer from a constant table; the name lists use the same index. Truth values
 * are doubles: comparisons and logic return exactly 1.0 or 0.0, and logic reads its operands
 * through isTrue. The only state is the generator behind fRandom, made on first use and shared by
 * its callers.
 */
#include "blocks/value/ValueFunctions.h"

#include <cmath>
#include <limits>

namespace deduvave
{

namespace
{
    // The threshold is 1.0, not "anything but zero": 0.5 and -3.0 are false, 1.0 and 7.0 are true.
    // NaN fails the comparison and so counts as false.
    bool isTrue (double x) noexcept { return x >= 1.0; }

    double fAbs (double x)      { return std::fabs (x); }
    double fNeg (double x)      { return -x; }
    double fCeil (double x)     { return std::ceil (x); }
    double fFloor (double x)    { return std::floor (x); }
    // rint follows the current rounding mode; in the default mode halves go to the even neighbour,
    // so 2.5 gives 2 and 3.5 gives 4.
    double fRound (double x)    { return std::rint (x); }
    double fTrunc (double x)    { return std::trunc (x); }
    double fSqrt (double x)     { return std::sqrt (x); }
    double fExp (double x)      { return std::exp (x); }
    double fLog (double x)      { return std::log (x); }
    double fLog10 (double x)    { return std::log10 (x); }
    double fSin (double x)      { return std::sin (x); }
    double fCos (double x)      { return std::cos (x); }
    double fTan (double x)      { return std::tan (x); }
    // The base is the twelfth root of 2, so 12 steps double the result: 69 gives 440, 81 gives 880
    // and 57 gives 220.
    double fPitchToFreq (double x) { return 440.0 * std::pow (1.059463094359295, x - 69.0); }
    // Inverse of fPitchToFreq; the divisor is ln 2 / 12. For 880, ln 2 divided by it is 12, plus
    // 69 gives 81. An input of 0 gives minus infinity and a negative one NaN.
    double fFreqToPitch (double x) { return std::log (x / 440.0) / 0.057762265046661945 + 69.0; }
    // The argument is ignored; it is there so that the function fits the Unary signature.
    double fRandom (double)     { return ValueFunctions::sharedRandom().nextDouble(); }

    double fAdd (double a, double b)      { return a + b; }
    double fSub (double a, double b)      { return a - b; }
    double fMul (double a, double b)      { return a * b; }
    // There is no guard for a zero divisor: in IEEE arithmetic 1 / 0 gives infinity and 0 / 0
    // gives NaN.
    double fDiv (double a, double b)      { return a / b; }
    // The result takes the sign of a: fmod (-1, 3) is -1, not 2. A zero b gives NaN.
    double fMod (double a, double b)      { return std::fmod (a, b); }
    double fPow (double a, double b)      { return std::pow (a, b); }
    double fMax (double a, double b)      { return b > a ? b : a; }
    double fMin (double a, double b)      { return b < a ? b : a; }
    double fAvg (double a, double b)      { return (a + b) * 0.5; }
    double fEq (double a, double b)       { return ValueFunctions::approximatelyEqual (a, b) ? 1.0 : 0.0; }
    double fNe (double a, double b)       { return ValueFunctions::approximatelyEqual (a, b) ? 0.0 : 1.0; }
    // The four ordering tests are exact, unlike "=" and "!=", so they can overlap: with a = 0.1 +
    // 0.2 and b = 0.3, both fEq and fGt return 1.
    double fGe (double a, double b)       { return a >= b ? 1.0 : 0.0; }
    double fGt (double a, double b)       { return a > b ? 1.0 : 0.0; }
    double fLe (double a, double b)       { return a <= b ? 1.0 : 0.0; }
    double fLt (double a, double b)       { return a < b ? 1.0 : 0.0; }
    double fAnd (double a, double b)      { return isTrue (a) && isTrue (b) ? 1.0 : 0.0; }
    double fOr (double a, double b)       { return isTrue (a) || isTrue (b) ? 1.0 : 0.0; }
    double fXor (double a, double b)      { return isTrue (a) != isTrue (b) ? 1.0 : 0.0; }

    // Position is the "Function" index, so this order must match unaryNames() entry by entry. A
    // new function needs the same place in both and a higher numUnary.
    constexpr std::array<ValueFunctions::Unary, ValueFunctions::numUnary> unaryTable {
        fAbs, fNeg, fCeil, fFloor, fRound, fTrunc, fSqrt, fExp,
        fLog, fLog10, fSin, fCos, fTan, fPitchToFreq, fFreqToPitch, fRandom
    };

    // Paired by position with binaryNames(): index 9, for example, is fEq here and "=" there.
    constexpr std::array<ValueFunctions::Binary, ValueFunctions::numBinary> binaryTable {
        fAdd, fSub, fMul, fDiv, fMod, fPow, fMax, fMin, fAvg,
        fEq, fNe, fGe, fGt, fLe, fLt, fAnd, fOr, fXor
    };
}

const juce::StringArray& ValueFunctions::unaryNames()
{
    static const juce::StringArray names { "Abs", "Neg", "Ceil", "Floor", "Round", "Truncate", "Sqrt", "Exp",
                                           "Log", "Log10", "Sin", "Cos", "Tan", "P->F", "F->P", "Random" };
    return names;
}

const juce::StringArray& ValueFunctions::binaryNames()
{
    static const juce::StringArray names { "Add", "Subtract", "Multiply", "Divide", "Modulo", "Power",
                                           "Maximum", "Minimum", "Average", "=", "!=", ">=", ">", "<=", "<",
                                           "AND", "OR", "XOR" };
    return names;
}

ValueFunctions::Unary ValueFunctions::unaryAt (int index) noexcept
{
    // The range check also rejects negative indices, which the cast to size_t would otherwise turn
    // into huge ones.
    return juce::isPositiveAndBelow (index, numUnary) ? unaryTable[(size_t) index] : nullptr;
}

ValueFunctions::Binary ValueFunctions::binaryAt (int index) noexcept
{
    return juce::isPositiveAndBelow (index, numBinary) ? binaryTable[(size_t) index] : nullptr;
}

bool ValueFunctions::approximatelyEqual (double a, double b) noexcept
{
    const auto diff = std::fabs (a - b);
    // The first test accepts equal values, including 0 and 0, where the scaled bound is 0. For 0.1
    // + 0.2 against 0.3 the difference is about 5.6e-17 and the bound about 6.7e-17, so they
    // match. A NaN operand fails both tests.
    return diff < std::numeric_limits<double>::min()
        || diff <= juce::jmax (a, b) * std::numeric_limits<double>::epsilon();
}

juce::Random& ValueFunctions::sharedRandom() noexcept
{
    // The fixed seed makes the sequence the same in each run for as long as nobody reseeds the
    // generator.
    static juce::Random random (1);
    return random;
}

} // namespace deduvave
