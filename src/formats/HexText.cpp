/*
 * Parses hexadecimal text into bytes and lays out typed text as spaced pairs; the two share no
 * state, but the spaces the layout puts in are where the parser splits.
 */
#include "formats/HexText.h"

namespace deduvave
{

juce::uint8 HexText::readByte (const juce::String& token)
{
    auto p = token.getCharPointer();
    while (! p.isEmpty() && p.isWhitespace())
        ++p;
    if (*p == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;

    juce::uint32 value = 0;
    for (; ! p.isEmpty(); ++p)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue (*p);
        if (digit < 0)
            break;
        // Unsigned, so surplus high digits just shift out: "190" gives 0x190, returned as 0x90.
        value = (value << 4) | (juce::uint32) digit;
    }
    return (juce::uint8) (value & 0xff);
}

std::pair<juce::String, bool> HexText::format (const juce::String& text, int caret)
{
    const auto t = text.toUpperCase();
    juce::String u;
    // Characters laid out, line feeds not counted: k % 3 is 2 where a pair's space belongs.
    int k = 0;
    bool moveCaret = false;

    for (int i = 0; i < t.length(); ++i)
    {
        const auto x = t[i];
        if (x == '\n')
        {
            if (i > 0 && t[i - 1] == ' ')
                u << x;
            continue;
        }

        if (k % 3 == 2)
        {
            if (x != ' ')
            {
                u << ' ';
                ++k;
                // "904" with the caret at 3 becomes "90 4", so the caret must pass the added
                // space.
                if (caret == i + 1)
                    moveCaret = true;
            }
            u << x;
            ++k;
        }
        else if (x != ' ')
        {
            u << x;
            ++k;
        }
    }

    const int len = u.length();
    // A pair completed at the end gets its space at once: "90 40" leaves as "90 40 ".
    if (len >= 2 && u[len - 1] != ' ' && u[len - 1] != '\n' && u[len - 2] != ' ' && u[len - 2] != '\n')
    {
        u << ' ';
        moveCaret = true;
    }
    return { u, moveCaret };
}

std::vector<juce::uint8> HexText::bytesOf (const juce::String& line)
{
    juce::StringArray tokens;
    tokens.addTokens (line, " ", "\"");
    std::vector<juce::uint8> bytes;
    for (auto& token : tokens)
        if (token.isNotEmpty())
            bytes.push_back (readByte (token));
    return bytes;
}

} // namespace deduvave
