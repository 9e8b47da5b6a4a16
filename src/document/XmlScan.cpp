#include "document/XmlScan.h"

#include <algorithm>
#include <cstring>

namespace deduvave
{

namespace
{
    bool isNameCharacterOf (juce::juce_wchar c) noexcept
    {
        return c < 128 ? (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.')
                       : juce::CharacterFunctions::isLetterOrDigit (c);
    }

    /** The classes of the ASCII characters, asked once: the library asks the C library's wide
        character classes, which took nearly half the time of a walk over a project. */
    struct AsciiClasses
    {
        AsciiClasses() noexcept
        {
            for (juce::juce_wchar c = 0; c < 128; ++c)
            {
                isName[c] = isNameCharacterOf (c);
                isSpace[c] = juce::CharacterFunctions::isWhitespace (c);
            }
        }

        bool isName[128] {}, isSpace[128] {};
    };

    const AsciiClasses& ascii() noexcept
    {
        static const AsciiClasses classes;
        return classes;
    }

    bool isAsciiName (char c) noexcept
    {
        const auto b = (juce::uint8) c;
        return b < 0x80 && ascii().isName[b];
    }
}

juce::juce_wchar XmlScan::characterAt (const char* p, const char* end, int& length) noexcept
{
    const auto lead = (juce::uint8) *p;
    length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;

    if (end - p < length)
    {
        length = 1;
        return 0;
    }

    if (length == 1)
        return lead;

    auto c = (juce::juce_wchar) (lead & (0x3f >> (length - 1)));

    for (int i = 1; i < length; ++i)
        c = (c << 6) | (juce::juce_wchar) (p[i] & 0x3f);

    return c;
}

bool XmlScan::isNameCharacter (juce::juce_wchar c) noexcept
{
    return c < 128 ? ascii().isName[c] : isNameCharacterOf (c);
}

bool XmlScan::isWhitespace (juce::juce_wchar c) noexcept
{
    return c < 128 ? ascii().isSpace[c] : juce::CharacterFunctions::isWhitespace (c);
}

bool XmlScan::isWhitespaceAt (const char* p, const char* end, int& length) noexcept
{
    const auto lead = (juce::uint8) *p;

    if (lead < 0x80)
    {
        length = 1;
        return ascii().isSpace[lead];
    }

    return isWhitespace (characterAt (p, end, length));
}

const char* XmlScan::nameEnd (const char* p, const char* end) noexcept
{
    for (;;)
    {
        p = asciiNameEnd (p, end);

        int length = 1;

        if (p >= end || (juce::uint8) *p < 0x80 || ! isNameCharacter (characterAt (p, end, length)))
            return p;

        p += length;
    }
}

const char* XmlScan::asciiNameEnd (const char* p, const char* end) noexcept
{
    while (p < end && isAsciiName (*p))
        ++p;

    return p;
}

bool XmlScan::startsWith (const char* p, const char* end, const char* token) noexcept
{
    const auto length = std::strlen (token);
    return (size_t) (end - p) >= length && std::memcmp (p, token, length) == 0;
}

const char* XmlScan::find (const char* p, const char* end, const char* token) noexcept
{
    const auto length = std::strlen (token);
    const auto* found = std::search (p, end, token, token + length);
    return found == end ? nullptr : found;
}

const char* XmlScan::pastNext (const char* p, const char* end, const char* token) noexcept
{
    const auto* found = find (p, end, token);
    return found != nullptr ? found + std::strlen (token) : nullptr;
}

const char* XmlScan::skipSpace (const char* p, const char* end, bool* passedInstruction) noexcept
{
    for (;;)
    {
        for (int length = 1; p < end && isWhitespaceAt (p, end, length); p += length) {}

        if (startsWith (p, end, "<!--"))
        {
            p = pastNext (p + 4, end, "-->");
        }
        else if (startsWith (p, end, "<?"))
        {
            p = pastNext (p + 2, end, "?>");

            if (passedInstruction != nullptr)
                *passedInstruction = true;
        }
        else
        {
            return p;
        }

        if (p == nullptr)
            return nullptr;
    }
}

const char* XmlScan::pastEntity (const char* p, const char* end, juce::uint32& character) noexcept
{
    ++p;

    static constexpr struct { const char* name; char character; } named[] =
        { { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' } };

    for (const auto& entity : named)
    {
        const auto length = std::strlen (entity.name);

        if ((size_t) (end - p) >= length
            && std::equal (entity.name, entity.name + length, p,
                           [] (char a, char b) { return a == (b >= 'A' && b <= 'Z' ? (char) (b - 'A' + 'a') : b); }))
        {
            character = (juce::uint32) entity.character;
            return p + length;
        }
    }

    if (p >= end || *p != '#')
        return nullptr;

    ++p;
    const bool hex = p < end && (*p == 'x' || *p == 'X');
    const auto* const digits = hex ? ++p : p;
    juce::int64 code = 0;

    for (; p < end; ++p)
    {
        const auto value = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) *p)
                               : (*p >= '0' && *p <= '9' ? *p - '0' : -1);

        if (value < 0)
            break;

        // Past the most digits taken, the number is refused below: it need not grow further.
        if (p - digits < 12)
            code = code * (hex ? 16 : 10) + value;
    }

    const auto numDigits = p - digits;

    if (numDigits == 0 || numDigits > (hex ? 8 : 12) || p >= end || *p != ';')
        return nullptr;

    // The parser keeps the number as a character of its own width.
    character = (juce::uint32) (juce::juce_wchar) code;
    return p + 1;
}

} // namespace deduvave
