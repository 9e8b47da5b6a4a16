#include "document/ProjectXmlValues.h"
#include "document/ProjectFile.h"

#include <juce_graphics/juce_graphics.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace deduvave::ProjectXmlValues
{

int parseInt (juce::StringRef text) noexcept
{
    auto p = text.text.findEndOfWhitespace();
    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;
    juce::int64 value = 0;

    for (;;)
    {
        const auto c = *p;

        if (c < '0' || c > '9')
            break;

        if (value < limit)
            value = value * 10 + (juce::int64) (c - '0');

        ++p;
    }

    if (negative)
        return (int) juce::jmax ((juce::int64) std::numeric_limits<int>::min(), -value);

    return (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(), value);
}

namespace
{
    /** The attribute's text read by `parse`, or the default when the attribute is absent. */
    template <typename T, typename Parse>
    T readPresent (const juce::XmlElement& element, juce::StringRef attribute, T defaultValue, Parse&& parse) noexcept
    {
        if (! element.hasAttribute (attribute))
            return defaultValue;

        return parse (element.getStringAttribute (attribute));
    }
}

int readInt (const juce::XmlElement& element, juce::StringRef attribute, int defaultValue) noexcept
{
    return readPresent (element, attribute, defaultValue, parseInt);
}

bool parseBool (juce::StringRef text) noexcept
{
    // As the library reads an attribute as a bool.
    const auto first = *text.text.findEndOfWhitespace();
    return first == '1' || first == 't' || first == 'y' || first == 'T' || first == 'Y';
}

bool readBool (const juce::XmlElement& element, juce::StringRef attribute, bool defaultValue) noexcept
{
    return readPresent (element, attribute, defaultValue, parseBool);
}

double readDouble (const juce::XmlElement& element, juce::StringRef attribute, double defaultValue) noexcept
{
    return readPresent (element, attribute, defaultValue, [defaultValue] (const juce::String& text)
    {
        const auto value = text.getDoubleValue();
        return std::isfinite (value) ? value : defaultValue;
    });
}

juce::String colourToText (juce::uint32 argb)
{
    return juce::String::toHexString ((juce::int64) argb);
}

juce::uint32 colourFromText (const juce::String& text) noexcept
{
    return juce::Colour::fromString (text).getARGB();
}

namespace
{
    // The library's own digits: 6 bits a character, taken from the lowest bit of the bytes up.
    constexpr char stateDigits[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    /** What each byte of a "STATE" text is worth as the library reads it: a digit its value;
        any other character from '+' to 'z' a digit 0 all the same; the rest (blanks, bytes of
        characters beyond ASCII) nothing, passed over. */
    struct StateDigitValues
    {
        StateDigitValues() noexcept
        {
            for (int c = 0; c < 256; ++c)
                value[c] = (c >= '+' && c <= 'z') ? 0 : -1;

            for (int i = 0; i < 64; ++i)
                value[(juce::uint8) stateDigits[i]] = (juce::int8) i;
        }

        juce::int8 value[256];
    };
}

juce::MemoryBlock decodeState (const juce::String& text)
{
    juce::MemoryBlock block;
    const auto* const start = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();
    const auto* const end = start + numBytes;
    const auto* const dot = static_cast<const char*> (std::memchr (start, '.', numBytes));

    if (dot == nullptr)
        return block;

    const auto count = (juce::int64) parseInt (text);   // the digits before the "."
    juce::int64 digits = 0;                              // characters after it

    for (auto* p = dot + 1; p < end; ++p)
        digits += ((juce::uint8) *p & 0xc0) != 0x80 ? 1 : 0;

    if (count < 0 || count > digits * 6 / 8 + 1)
        return block;

    // The byte count as the library reads it (the C library's atoi of the text before the
    // "."), zeros where the digits run short, digits beyond the count passed over:
    // MemoryBlock::fromBase64Encoding's bytes, a byte at a time rather than a bit range a digit.
    const auto size = (size_t) juce::jmax (0, std::atoi (start));
    block.setSize (size, true);

    static const StateDigitValues values;
    auto* const out = static_cast<juce::uint8*> (block.getData());
    size_t written = 0;
    juce::uint32 bits = 0;
    int numBits = 0;

    for (auto* p = dot + 1; p < end && written < size; ++p)
    {
        const auto value = values.value[(juce::uint8) *p];

        if (value < 0)
            continue;

        bits |= (juce::uint32) value << numBits;
        numBits += 6;

        if (numBits >= 8)
        {
            out[written++] = (juce::uint8) bits;
            bits >>= 8;
            numBits -= 8;
        }
    }

    if (numBits > 0 && written < size)
        out[written] = (juce::uint8) bits;

    return block;
}

juce::StringRef encodeState (const juce::MemoryBlock& state, std::string& text)
{
    const auto* bytes = static_cast<const juce::uint8*> (state.getData());
    const auto size = state.getSize();
    const auto numDigits = (size * 8 + 5) / 6;

    char count[16];
    const auto countEnd = std::to_chars (count, count + sizeof (count), (unsigned int) size).ptr;
    text.assign (count, countEnd);
    text += '.';

    const auto start = text.size();
    text.resize (start + numDigits);
    auto* d = text.data() + start;

    // Whole groups of three bytes, four digits each, without a check per byte; then the one or
    // two bytes left, in as many digits as their bits need.
    size_t i = 0;

    for (; i + 3 <= size; i += 3, d += 4)
    {
        const auto group = (juce::uint32) bytes[i] | (juce::uint32) bytes[i + 1] << 8 | (juce::uint32) bytes[i + 2] << 16;
        d[0] = stateDigits[group & 63];
        d[1] = stateDigits[(group >> 6) & 63];
        d[2] = stateDigits[(group >> 12) & 63];
        d[3] = stateDigits[group >> 18];
    }

    if (i < size)
    {
        auto group = (juce::uint32) bytes[i];

        if (i + 1 < size)
            group |= (juce::uint32) bytes[i + 1] << 8;

        for (auto* end = text.data() + text.size(); d < end; group >>= 6)
            *d++ = stateDigits[group & 63];
    }

    return juce::StringRef (text.c_str());
}

bool isWellFormedUtf8 (const char* text, size_t numBytes) noexcept
{
    const auto* p = reinterpret_cast<const juce::uint8*> (text);
    const auto* const end = p + numBytes;

    while (p < end)
    {
        // ASCII without a 0 byte, nearly all of a project, eight bytes at a time: with no byte
        // of 0x80 or more, subtracting 1 from each borrows into a high bit only from a 0 byte.
        constexpr juce::uint64 ones = 0x0101010101010101ull, highBits = 0x8080808080808080ull;

        for (juce::uint64 word; end - p >= 8; p += 8)
        {
            std::memcpy (&word, p, sizeof (word));

            if (((word | (word - ones)) & highBits) != 0)
                break;
        }

        if (p == end)
            break;

        const auto lead = *p++;

        if (lead == 0)
            return false;

        if (lead < 0x80)
            continue;

        const int extra = lead >= 0xc2 && lead <= 0xdf ? 1
                        : lead >= 0xe0 && lead <= 0xef ? 2
                        : lead >= 0xf0 && lead <= 0xf4 ? 3 : -1;

        if (extra < 0 || end - p < extra)
            return false;

        juce::uint32 c = lead & (0x3fu >> extra);

        for (int i = 0; i < extra; ++i, ++p)
        {
            if ((*p & 0xc0) != 0x80)
                return false;

            c = (c << 6) | (*p & 0x3fu);
        }

        const juce::uint32 smallest[] = { 0, 0x80, 0x800, 0x10000 };

        if (c < smallest[extra] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return false;
    }

    return true;
}

juce::Result checkState (const juce::MemoryBlock& state)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;   // the library's binary XML
    const auto* bytes = static_cast<const char*> (state.getData());
    const auto size = state.getSize();

    if (size < 4 || juce::ByteOrder::littleEndianInt (bytes) != magicXmlNumber)
        return juce::Result::ok();

    const auto fail = [] (const char* why) { return juce::Result::fail (juce::String ("damaged state (") + why + ")"); };

    if (size < 9)
        return fail ("cut off");

    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length > size - 9 || bytes[8 + length] != 0)
        return fail ("its text is longer than the state or not terminated");

    if (! isWellFormedUtf8 (bytes + 8, length))
        return fail ("its text is not valid UTF-8");

    const auto safe = ProjectFile::checkText (bytes + 8, length, length);

    if (safe.failed())
        return juce::Result::fail ("damaged state (" + safe.getErrorMessage() + ")");

    return juce::Result::ok();
}

} // namespace deduvave::ProjectXmlValues
