/*
 * Fixes the results of the unary and binary functions that value blocks choose from by index. The
 * helpers unary() and binary() look a function up by name and call it, so the result tables do not
 * depend on the order of the entries; the first test pins that order, and what lies outside it,
 * separately. Most results are compared exactly, with extra cases for negative zero, infinities,
 * NaN and the tolerant equality.
 */
#include <gtest/gtest.h>

#include "blocks/value/ValueFunctions.h"

#include <cmath>
#include <limits>

namespace deduvave
{
namespace
{

// The name must match a table entry exactly: indexOf() gives -1 for an unknown one, and there is
// no function at -1.
double unary (const char* name, double x)
{
    const auto index = ValueFunctions::unaryNames().indexOf (name);
    EXPECT_GE (index, 0) << name;
    return ValueFunctions::unaryAt (index) (x);
}

double binary (const char* name, double a, double b)
{
    const auto index = ValueFunctions::binaryNames().indexOf (name);
    EXPECT_GE (index, 0) << name;
    return ValueFunctions::binaryAt (index) (a, b);
}

TEST (ValueFunctions, TablesHaveTheirNamesInIndexOrder)
{
    EXPECT_EQ (ValueFunctions::unaryNames().size(), 16);
    EXPECT_EQ (ValueFunctions::binaryNames().size(), 18);
    EXPECT_EQ (ValueFunctions::unaryNames()[13], "P->F");
    EXPECT_EQ (ValueFunctions::binaryNames()[17], "XOR");
    // Sixteen names fill indices 0 to 15, so 16 and -1 are the nearest ones outside; a caller with
    // an unchecked index has to test for nullptr before calling.
    EXPECT_EQ (ValueFunctions::unaryAt (16), nullptr);
    EXPECT_EQ (ValueFunctions::unaryAt (-1), nullptr);
    EXPECT_EQ (ValueFunctions::binaryAt (18), nullptr);
}

TEST (ValueFunctions, UnaryResults)
{
    struct Case { const char* name; double x; double expected; };
    // Round sends halves to the even neighbour: 2.5 gives 2, 3.5 gives 4. Truncate goes towards
    // zero (-2.7 gives -2), while Floor goes down (-0.5 gives -1). Pitch 69 is the reference at
    // 440 Hz.
    const Case cases[] {
        { "Abs", -3.0, 3.0 },     { "Neg", 2.0, -2.0 },
        { "Round", 2.5, 2.0 },    { "Round", 3.5, 4.0 },   { "Round", -2.5, -2.0 },
        { "Truncate", -2.7, -2.0 }, { "Floor", -0.5, -1.0 }, { "Ceil", 1.2, 2.0 },
        { "Sqrt", 9.0, 3.0 },     { "Exp", 0.0, 1.0 },     { "Log", 1.0, 0.0 },
        { "Log10", 1000.0, 3.0 }, { "Sin", 0.0, 0.0 },     { "Cos", 0.0, 1.0 },
        { "Tan", 0.0, 0.0 },      { "P->F", 69.0, 440.0 }, { "F->P", 440.0, 69.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (unary (c.name, c.x), c.expected) << c.name << " of " << c.x;

    const auto ceilOfNegativeHalf = unary ("Ceil", -0.5);
    EXPECT_EQ (ceilOfNegativeHalf, 0.0);
    // -0.0 == 0.0 holds, so the line above cannot see the sign; this one does.
    EXPECT_TRUE (std::signbit (ceilOfNegativeHalf));
    // 81 is 12 semitones above 69, one octave, so 440 doubles to 880.
    EXPECT_NEAR (unary ("P->F", 81.0), 880.0, 1.0e-9);
    EXPECT_TRUE (std::isnan (unary ("Sqrt", -1.0)));
    EXPECT_EQ (unary ("Log", 0.0), -std::numeric_limits<double>::infinity());
}

TEST (ValueFunctions, RandomIsInTheUnitIntervalWhateverTheArgument)
{
    // The generator is shared, so a fixed seed makes the draws repeat from run to run.
    ValueFunctions::sharedRandom().setSeed (7);
    for (double x : { -5.0, 0.0, 1.0e9 })
    {
        const auto r = unary ("Random", x);
        EXPECT_GE (r, 0.0);
        EXPECT_LT (r, 1.0);
    }
}

TEST (ValueFunctions, BinaryResults)
{
    struct Case { const char* name; double a, b, expected; };
    // Modulo takes the sign of its first operand: -7 is -2 times 3, remainder -1. 0.1 + 0.2 is not
    // exactly 0.3 in doubles, so "=" giving 1 shows that a tolerance is applied. For AND, OR and
    // XOR the values 1, 2 and 7 count as true, and 0, 0.5, 0.9 and -1 as false.
    const Case cases[] {
        { "Add", 2, 3, 5 },           { "Subtract", 2, 3, -1 },     { "Multiply", 2, 3, 6 },
        { "Divide", 3, 2, 1.5 },      { "Modulo", -7, 3, -1 },      { "Power", 2, 10, 1024 },
        { "Maximum", 2, 3, 3 },       { "Minimum", 2, 3, 2 },       { "Average", 2, 3, 2.5 },
        { "=", 0.1 + 0.2, 0.3, 1 },   { "!=", 0.1 + 0.2, 0.3, 0 },  { ">=", 3, 3, 1 },
        { ">", 3, 3, 0 },             { "<=", 2, 3, 1 },            { "<", 3, 2, 0 },
        { "AND", 0.5, 1, 0 },         { "AND", 1, 7, 1 },           { "OR", 0.5, 1, 1 },
        { "OR", -1, 0.9, 0 },         { "XOR", 1, 2, 0 },           { "XOR", 0, 1, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (binary (c.name, c.a, c.b), c.expected) << c.name << " of " << c.a << ", " << c.b;
}

TEST (ValueFunctions, NotANumberOperands)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // Maximum depends on operand order here, as a < b ? b : a would: a comparison with NaN is
    // false, so the first operand stays.
    EXPECT_TRUE (std::isnan (binary ("Maximum", nan, 1)));   // a NaN first operand is kept
    EXPECT_EQ (binary ("Maximum", 1, nan), 1);
    EXPECT_EQ (binary ("=", nan, nan), 0);
    EXPECT_EQ (binary ("!=", nan, 1), 1);
    EXPECT_EQ (binary ("AND", nan, 1), 0);
    EXPECT_EQ (binary ("OR", nan, 1), 1);
    EXPECT_EQ (binary ("XOR", nan, 0), 0);
    EXPECT_TRUE (std::isnan (binary ("Divide", 0, 0)));
}

TEST (ValueFunctions, ApproximateEqualityUsesTheLargerValueNotMagnitude)
{
    EXPECT_TRUE (ValueFunctions::approximatelyEqual (0.1 + 0.2, 0.3));
    EXPECT_TRUE (ValueFunctions::approximatelyEqual (-5.0, -5.0));
    EXPECT_FALSE (ValueFunctions::approximatelyEqual (-5.0, -5.000000000001));
    // Infinity minus infinity is NaN, and no NaN passes a comparison with a tolerance, so even
    // equal infinities are refused.
    EXPECT_FALSE (ValueFunctions::approximatelyEqual (std::numeric_limits<double>::infinity(),
                                                      std::numeric_limits<double>::infinity()));
    EXPECT_FALSE (ValueFunctions::approximatelyEqual (std::nan (""), 0.0));
}

} // namespace
} // namespace deduvave
