/*
 * Supplies the scanner's two out-of-line parts: the tables that its inline character tests index
 * by ASCII code, and the decoder that turns an entity into a character and the position after it.
 */
#include "document/XmlScan.h"

namespace deduvave
{

XmlScan::AsciiClasses::AsciiClasses() noexcept
{
    for (juce::juce_wchar c = 0; c < 128; ++c)
    {
        isName[c] = juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
        isSpace[c] = juce::CharacterFunctions::isWhitespace (c);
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

        // The length test comes first so that the comparison stops short of end. Only the text's
        // letters are lowered, the names being lower case already: "&AMP;" matches "amp;".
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
    // Marks the first digit, past any x, so that p - digits counts digits alone, leading zeros
    // included.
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

    // For "&#x41;" two digits give 4 * 16 + 1 = 65, and p stands on the ';'. On refusal
    // `character` is left unwritten.
    if (numDigits == 0 || numDigits > (hex ? 8 : 12) || p >= end || *p != ';')
        return nullptr;

    // The parser keeps the number as a character of its own width.
    character = (juce::uint32) (juce::juce_wchar) code;
    return p + 1;
}

} // namespace deduvave
