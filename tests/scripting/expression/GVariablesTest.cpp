#include <gtest/gtest.h>

#include "scripting/expression/GVariables.h"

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
        GVariables g;
        g.setVariableValue (c.name, 42.0);
        EXPECT_EQ (g.getVariableValue (c.name), c.selectsSomething ? 42.0 : 0.0) << c.name;

        // Unknown names fall back to "ga" for references and write nothing.
        double& ref = g.getVariableReference (c.name);
        EXPECT_EQ (&ref == &g.getVariableReference ("ga"), ! c.selectsSomething || juce::String (c.name) == "ga") << c.name;
        if (! c.selectsSomething)
            EXPECT_EQ (g.getVariableValue ("ga"), 0.0) << c.name;
    }
}

TEST (GVariables, BlanksAndLetterIndicesSelectTheRightElement)
{
    GVariables g;
    g.setVariableValue ("gvectors[ 2 ][ 7 ]", 1.0);
    g.setVariableValue ("gvectors[x][7]", 2.0);
    EXPECT_EQ ((*g.getVectorReference ("gvectors[2]"))[7], 1.0);
    EXPECT_EQ ((*g.getVectorReference ("gvectors[0]"))[7], 2.0);
}

TEST (GVariables, VectorLookupRefusesIndicesOutOfRange)
{
    GVariables g;
    EXPECT_NE (g.getVectorReference ("gvectors[0]"), nullptr);
    EXPECT_NE (g.getVectorReference ("gvectors[127]"), nullptr);
    EXPECT_EQ (g.getVectorReference ("gvectors[128]"), nullptr);
    EXPECT_EQ (g.getVectorReference ("gvectors[-1]"), nullptr);
    EXPECT_EQ (g.getVectorReference ("gvectors"), nullptr);
    EXPECT_EQ (g.getVectorReference (""), nullptr);
}
