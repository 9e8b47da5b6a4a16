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

TEST (ProjectXmlValues, BoolsAsTheLibraryReadsThem)
{
    // Every spelling read as the library reads the attribute, whatever the default; an absent
    // attribute gives the default. Blanks before the first character count for nothing.
    const juce::String spellings[] = {
        "1", "0", "", "  ", " t", "T", "true", "True", "TRUE", "yes", "Y", "no", "false", "on", "2", "-1", "+1", "x1",
        "\t1", "\n y", "\r\nT", juce::CharPointer_UTF8 ("\xc2\xa0" "1"), juce::CharPointer_UTF8 ("\xc3\xbf"),
    };

    for (const auto& text : spellings)
    {
        juce::XmlElement e ("E");
        e.setAttribute ("b", text);
        EXPECT_EQ (ProjectXmlValues::parseBool (text), e.getBoolAttribute ("b")) << text;

        for (const bool defaultValue : { false, true })
        {
            EXPECT_EQ (ProjectXmlValues::readBool (e, "b", defaultValue), e.getBoolAttribute ("b", defaultValue)) << text;
            EXPECT_EQ (ProjectXmlValues::readBool (e, "missing", defaultValue), defaultValue) << text;
        }
    }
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

TEST (ProjectXmlValues, StateTextDecodesToTheLibrarysBytesWhateverItHolds)
{
    // The library's own reading is the measure wherever the byte count is sane: its count,
    // zeros where the digits run short, digits past the count passed over, characters from '+'
    // to 'z' that are no digit read as 0, others (blanks, letters beyond ASCII) passed over.
    struct Case { const char* text; bool sane; };
    const Case cases[] {
        { "3.ABCD", true }, { "3.ABC", true }, { "3.AB", false }, { "0.", true }, { "0.ABCD", true }, { "1.zzzz", true },
        { "2.ABCDEFGHIJ", true }, { "  4.ABCDEF", true }, { "4.AB CD\nEF\tGH", true }, { "4.A,B-C/D:E@F[G`H", true },
        { "2.\xc3\xa9" "A\xe2\x99\xab" "B", true }, { "+3.ABCD", true }, { "-0.ABCD", true }, { "3..ABCD", true },
        { "3.AB.CD", true }, { "3x.ABCD", true }, { "12.++++++++++++++++", true }, { "6.0123456789+.", true },
        { "5.{|}~ABCDEFGH", true }, { "1..", true }, { "7.ABCDEFGHIJKLMN", true },
        { "3.A", false }, { "3.", false }, { "-3.ABCD", false }, { "no dot", false } };

    for (const auto& c : cases)
    {
        juce::MemoryBlock expected;
        if (c.sane)
            expected.fromBase64Encoding (juce::CharPointer_UTF8 (c.text));

        EXPECT_EQ (ProjectXmlValues::decodeState (juce::CharPointer_UTF8 (c.text)), expected) << c.text;
    }

    // And texts of every byte and length, digits and others mixed, within the count's bound.
    juce::Random random (64);
    const juce::String alphabet (juce::CharPointer_UTF8 (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+ ,-/:;=@[]`{}\n\xc3\xa9"));

    for (int i = 0; i < 2000; ++i)
    {
        juce::String digits;
        for (int n = random.nextInt (40); --n >= 0;)
            digits << alphabet[random.nextInt (alphabet.length())];

        const auto text = juce::String (random.nextInt (digits.length() * 6 / 8 + 2)) + "." + digits;
        juce::MemoryBlock expected;
        expected.fromBase64Encoding (text);
        ASSERT_EQ (ProjectXmlValues::decodeState (text), expected) << text;
    }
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

TEST (ProjectXmlValues, Utf8IsCheckedWhereverACharacterFallsInTheText)
{
    // Each sequence at every place in runs of ASCII of up to two words on either side: the
    // check reads ASCII a word at a time and must see a 0 byte or a non-ASCII byte in any lane.
    struct Case { std::string bytes; bool wellFormed; };
    const Case cases[] = {
        { "a", true }, { "\xc3\xa9", true }, { "\xe2\x82\xac", true }, { "\xf0\x9f\x98\x80", true }, { "\x7f", true },
        { std::string (1, '\0'), false }, { "\x80", false }, { "\xc0\x80", false }, { "\xe0\x80\x80", false },
        { "\xed\xa0\x80", false }, { "\xf4\x90\x80\x80", false }, { "\xc3", false }, { "\xe2\x82", false },
        { "\xf5\x80\x80\x80", false }, { "\xff", false }, { "\xc3\x41", false },
    };

    for (const auto& c : cases)
        for (size_t before = 0; before <= 16; ++before)
            for (size_t after = 0; after <= 16; ++after)
            {
                const auto text = std::string (before, 'x') + c.bytes + std::string (after, 'y');
                EXPECT_EQ (ProjectXmlValues::isWellFormedUtf8 (text.data(), text.size()), c.wellFormed)
                    << "case " << (&c - cases) << " at " << before << " of " << text.size();
            }

    EXPECT_TRUE (ProjectXmlValues::isWellFormedUtf8 ("", 0));
}
