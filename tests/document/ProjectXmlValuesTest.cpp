#include "document/ProjectXmlValues.h"

#include <gtest/gtest.h>

using namespace deduvave;

TEST (ProjectXmlValues, IntegersAsProjectFilesStoreThem)
{
    struct Case { const char* text; int expected; };
    const Case cases[] = {
        { "42", 42 }, { "  -7", -7 }, { "+3", 3 }, { "12abc", 12 }, { "abc", 0 }, { "", 0 }, { "4.9", 4 },
        { "99999999999999999999", 2147483647 }, { "-99999999999999999999", -2147483647 - 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ProjectXmlValues::parseInt (c.text), c.expected) << c.text;

    juce::XmlElement e ("E");
    e.setAttribute ("n", "5");
    e.setAttribute ("b", " yes");
    e.setAttribute ("d", "nan");
    EXPECT_EQ (ProjectXmlValues::readInt (e, "n", 9), 5);
    EXPECT_EQ (ProjectXmlValues::readInt (e, "missing", 9), 9);
    EXPECT_TRUE (ProjectXmlValues::readBool (e, "b", false));
    EXPECT_EQ (ProjectXmlValues::readDouble (e, "d", 120.0), 120.0);
}

TEST (ProjectXmlValues, ColoursAsLowerCaseHexWithoutLeadingZeros)
{
    EXPECT_EQ (ProjectXmlValues::colourToText (0xff000000), "ff000000");
    EXPECT_EQ (ProjectXmlValues::colourToText (0), "0");
    EXPECT_EQ (ProjectXmlValues::colourToText (0x00abcdef), "abcdef");
    EXPECT_EQ (ProjectXmlValues::colourFromText ("0xFF00FF00"), 0xff00ff00u);
    EXPECT_EQ (ProjectXmlValues::colourFromText (""), 0u);
}

TEST (ProjectXmlValues, StateTextDecodesOnlyWhenItsByteCountIsSane)
{
    const juce::MemoryBlock original ("some state bytes", 16);
    EXPECT_EQ (ProjectXmlValues::decodeState (original.toBase64Encoding()), original);

    for (auto* hostile : { "no dot", "-5.abcd", "2000000000.ab", "99999999999999999999.abc", "." })
        EXPECT_EQ (ProjectXmlValues::decodeState (hostile).getSize(), 0u) << hostile;
}
