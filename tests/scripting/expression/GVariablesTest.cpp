/*
 * Checks a store of script variables addressed by text: nine scalars such as "ga", and 128 vectors
 * of 1024 doubles written as "gvectors[v][e]". The tests pin down which spellings select something
 * and what the others do: values read as 0, writes are dropped, references fall back to "ga", and
 * vector lookups give null. Many checks compare addresses, since a reference must lead to the
 * stored element itself and not to a copy. One test compares the name parser with a simpler one on
 * random names, and another requires value lookups to work without allocating.
 */
#include <gtest/gtest.h>

#include "scripting/expression/GVariables.h"
#include "support/AllocationCounter.h"

#include <cctype>
#include <random>

using deduvave::GVariables;

TEST (GVariables, StartsAtZeroAndKeepsItsStorageInPlace)
{
    GVariables g;
    EXPECT_EQ (g.getVariableValue ("gz"), 0.0);
    EXPECT_EQ (g.getVariableValue ("gvectors[127][1023]"), 0.0);

    auto* vector5 = g.getVectorReference ("gvectors[5]");
    ASSERT_NE (vector5, nullptr);
    ASSERT_EQ (vector5->size(), 1024u);

    double& element = g.getVariableReference ("gvectors[5][9]");
    element = 3.5;
    EXPECT_EQ ((*vector5)[9], 3.5);
    EXPECT_EQ (&element, &(*vector5)[9]);
}

TEST (GVariables, NameLookupTable)
{
    struct Case { const char* name; bool selectsSomething; };
    const Case cases[] = {
        { "ga", true }, { "gb", true }, { "gk", true }, { "gz", true },
        { "GA", false }, { "gq", false }, { "", false },
        { "gvectors[127][1023]", true },
        { "gvectors[ 2 ][ 7 ]", true },
        { "gvectors[x][7]", true },           // atoi("x") is 0
        { "gvectors[128][0]", false },
        { "gvectors[0][1024]", false },
        { "gvectors[-1][0]", false },
        { "gvectors[3]", false },             // no element index
        { "gvectors[2][7]x", false },         // does not end with ]
        { "gvectors[99999999999999999999][1]", false },
    };

    for (auto& c : cases)
    {
        // A fresh store for each case, so a value written under one name cannot make a later one
        // pass.
        GVariables g;
        g.setVariableValue (c.name, 42.0);
        EXPECT_EQ (g.getVariableValue (c.name), c.selectsSomething ? 42.0 : 0.0) << c.name;

        // Unknown names fall back to "ga" for references and write nothing.
        double& ref = g.getVariableReference (c.name);
        // The address is that of "ga" exactly when the name selects nothing, or when it is "ga"
        // itself.
        EXPECT_EQ (&ref == &g.getVariableReference ("ga"), ! c.selectsSomething || juce::String (c.name) == "ga") << c.name;
        if (! c.selectsSomething)
        {
            // The fallback applies to references only: setting an unknown name must not end up in
            // "ga".
            EXPECT_EQ (g.getVariableValue ("ga"), 0.0) << c.name;
        }
    }
}

TEST (GVariables, BlanksAndLetterIndicesSelectTheRightElement)
{
    GVariables g;
    g.setVariableValue ("gvectors[ 2 ][ 7 ]", 1.0);
    g.setVariableValue ("gvectors[x][7]", 2.0);
    EXPECT_EQ ((*g.getVectorReference ("gvectors[2]"))[7], 1.0);
    EXPECT_EQ ((*g.getVectorReference ("gvectors[0]"))[7], 2.0);

    // Brackets inside double quotes do not split: the first index reads as atoi("\"1]\"") = 0.
    g.setVariableValue ("gvectors[\"1]\"][4]", 3.0);
    EXPECT_EQ ((*g.getVectorReference ("gvectors[0]"))[4], 3.0);
    EXPECT_EQ ((*g.getVectorReference ("gvectors[1]"))[4], 0.0);

    // Pieces after the second index are ignored.
    g.setVariableValue ("gvectors[3][5][9]", 4.0);
    EXPECT_EQ ((*g.getVectorReference ("gvectors[3]"))[5], 4.0);
}

TEST (GVariables, InPlaceParsingMatchesSplittingIntoTokens)
{
    // The names read as they would by splitting at brackets outside quotes, dropping empty
    // pieces and reading the first two pieces as atoi does.
    const auto leadingInteger = [] (const juce::String& text)
    {
        const auto s = text.toStdString();
        size_t i = 0;
        while (i < s.size() && std::isspace ((unsigned char) s[i])) ++i;
        const bool negative = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        long long value = 0;
        // Digits stop being read once the value reaches 100000, so a long number cannot overflow:
        // twenty nines stop at 999999, still far beyond both index limits.
        while (i < s.size() && std::isdigit ((unsigned char) s[i]) && value < 100000)
            value = value * 10 + (s[i++] - '0');
        return negative ? -value : value;
    };

    GVariables g;
    // The slower model of the lookup. It gives the address a name should select, or that of "ga"
    // when the name is malformed, out of range or unknown.
    const auto expectedTarget = [&] (const juce::String& name) -> double*
    {
        if (name.startsWith ("gvectors[") && name.endsWith ("]"))
        {
            juce::StringArray tokens;
            // Skips the 8 letters of "gvectors" and keeps the bracket. The quote argument makes
            // the split leave brackets inside double quotes alone.
            tokens.addTokens (name.substring (8), "[]", "\"");
            // The false keeps pieces made only of blanks, which then read as 0: "gvectors[ ][3]"
            // means element 3 of vector 0.
            tokens.removeEmptyStrings (false);
            if (tokens.size() >= 2)
            {
                const auto v = leadingInteger (tokens[0]), e = leadingInteger (tokens[1]);
                if (v >= 0 && v < 128 && e >= 0 && e < 1024)
                    return &(*g.getVectorReference ("gvectors[" + juce::String (v) + "]"))[(size_t) e];
            }
        }
        return &g.getVariableReference (juce::StringArray { "ga", "gb", "gc", "gi", "gj", "gk", "gx", "gy", "gz" }.contains (name, false) ? name : "ga");
    };

    // A fixed seed gives the same names on each run, so a failure can be repeated.
    std::mt19937 rng (2024);
    int selected = 0;
    const char alphabet[] = "[[]]\"\" -+0123456789x";
    for (int round = 0; round < 3000; ++round)
    {
        // One round in four starts without the prefix, to try names that are not vector elements;
        // the rest get up to 11 random characters after it, and two rounds in three a closing
        // bracket.
        juce::String name (round % 4 == 0 ? "" : "gvectors[");
        const int length = (int) (rng() % 12);
        for (int i = 0; i < length; ++i)
            name << juce::String::charToString ((juce::juce_wchar) alphabet[rng() % (sizeof (alphabet) - 1)]);
        if (round % 3 != 0)
            name << "]";

        const auto* expected = expectedTarget (name);
        ASSERT_EQ (&g.getVariableReference (name), expected) << name;
        selected += expected != &g.getVariableReference ("ga") ? 1 : 0;
    }

    EXPECT_GT (selected, 100);   // the random names do reach elements, not only the fallback
}

TEST (GVariables, ValueLookupsDoNotAllocate)
{
    // The Read and Write Variable blocks look their names up on the audio thread.
    GVariables g;
    const juce::String names[] = { "gvectors[12][345]", "gx", "GA", "gvectors[128][0]", "gvectors[ 2 ][ 7 ]" };

    // Starts at a value that fails the check below, so only a count really read from the counter
    // can pass.
    std::size_t allocations = 999;
    double sum = 0.0;
    {
        const deduvave::test::ScopedAllocationCounter counter;
        for (int round = 0; round < 100; ++round)
        {
            for (auto& name : names)
            {
                g.setVariableValue (name, (double) round);
                sum += g.getVariableValue (name);
            }
        }
        // Read while the counter is still in scope, and checked outside it, so that the test
        // framework's own allocations do not count.
        allocations = counter.getCount();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (g.getVariableValue ("gvectors[12][345]"), 99.0);
    EXPECT_EQ (g.getVariableValue ("gx"), 99.0);
    // The rounds 0 to 99 add up to 4950 for each name that selects something. Three of the five
    // do; the other two read 0 each time.
    EXPECT_EQ (sum, 3.0 * 4950.0);
}

TEST (GVariables, VectorLookupRefusesIndicesOutOfRange)
{
    GVariables g;
    EXPECT_NE (g.getVectorReference ("gvectors[0]"), nullptr);
    EXPECT_NE (g.getVectorReference ("gvectors[127]"), nullptr);
    // Here a bad index gives null, where getVariableReference would fall back to "ga", so callers
    // have to check the pointer.
    EXPECT_EQ (g.getVectorReference ("gvectors[128]"), nullptr);
    EXPECT_EQ (g.getVectorReference ("gvectors[-1]"), nullptr);
    EXPECT_EQ (g.getVectorReference ("gvectors"), nullptr);
    EXPECT_EQ (g.getVectorReference (""), nullptr);
}
