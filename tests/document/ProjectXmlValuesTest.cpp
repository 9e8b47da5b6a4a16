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

TEST (ProjectXmlValues, StateTextIsTheLibrarysBase64ForEverySize)
{
    // Every length of the last group of 3 bytes, bytes of every value, and a string reused
    // from a longer text to a shorter one.
    juce::Random random (7);
    std::string text;

    for (size_t size : { 0, 1, 2, 3, 4, 5, 6, 7, 255, 256, 257, 4096, 4097, 100, 10 })
    {
        juce::MemoryBlock state (size);
        for (size_t i = 0; i < size; ++i)
            state[i] = (char) (size < 256 ? i : (size_t) random.nextInt (256));

        const auto encoded = ProjectXmlValues::encodeState (state, text);
        EXPECT_EQ (juce::String (encoded.text), state.toBase64Encoding()) << size;
        EXPECT_EQ (ProjectXmlValues::decodeState (juce::String (encoded.text)), state) << size;
    }
}
