#pragma once

#include <juce_core/juce_core.h>
#include <algorithm>
#include <cstring>

namespace deduvave
{

/** How the XML parser reads the bytes of a project's text, for the code that reads them ahead
    of it: the walks that check and split a text before it is parsed (ProjectFile) and the reader
    that makes elements straight from it (ElementReader). Both must draw each line where the
    parser draws it, so they ask the same rules here. The bytes are UTF-8 that has been checked,
    or the first of them while a file is still being read; `end` is just past the bytes at hand.
    Asked for every byte of a project: what runs per character is inline. Any thread. */
class XmlScan
{
public:
    /** The character at p and its length in bytes. A character cut short by `end` reads as 0,
        one byte long: neither a name character nor white space, so that whatever is being read
        stops before it. A walk over bytes still coming reads that construct again once the rest
        has come; the reader, given a whole element, never meets one, and refuses a stretch that
        holds one. */
    static juce::juce_wchar characterAt (const char* p, const char* end, int& length) noexcept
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

    /** The parser's classes of characters (letters, digits and "_-:." make a name). */
    static bool isNameCharacter (juce::juce_wchar c) noexcept
    {
        return c < 128 ? ascii().isName[c] : juce::CharacterFunctions::isLetterOrDigit (c);
    }

    static bool isWhitespace (juce::juce_wchar c) noexcept
    {
        return c < 128 ? ascii().isSpace[c] : juce::CharacterFunctions::isWhitespace (c);
    }

    /** Whether the character at p is white space; its length goes to `length`. */
    static bool isWhitespaceAt (const char* p, const char* end, int& length) noexcept
    {
        const auto lead = (juce::uint8) *p;

        if (lead < 0x80)
        {
            length = 1;
            return ascii().isSpace[lead];
        }

        return isWhitespace (characterAt (p, end, length));
    }

    /** Past the ASCII name characters from p: a name that goes on beyond ASCII ends at its first
        other byte. */
    static const char* asciiNameEnd (const char* p, const char* end) noexcept
    {
        while (p < end && (juce::uint8) *p < 0x80 && ascii().isName[(juce::uint8) *p])
            ++p;

        return p;
    }

    /** Past the name characters from p. */
    static const char* nameEnd (const char* p, const char* end) noexcept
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

    static bool startsWith (const char* p, const char* end, const char* token) noexcept
    {
        const auto length = std::strlen (token);
        return (size_t) (end - p) >= length && std::memcmp (p, token, length) == 0;
    }

    /** The first occurrence of the token from p; null when there is none before end. */
    static const char* find (const char* p, const char* end, const char* token) noexcept
    {
        const auto length = std::strlen (token);
        const auto* found = std::search (p, end, token, token + length);
        return found == end ? nullptr : found;
    }

    /** Just past the first occurrence of the token from p; null when there is none. */
    static const char* pastNext (const char* p, const char* end, const char* token) noexcept
    {
        const auto* found = find (p, end, token);
        return found != nullptr ? found + std::strlen (token) : nullptr;
    }

    /** White space, comments and processing instructions, as the parser passes over them
        between tokens; null when a comment or an instruction is not closed. Whether an
        instruction was among them goes to passedInstruction, when given. */
    static const char* skipSpace (const char* p, const char* end, bool* passedInstruction = nullptr) noexcept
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

    /** Past the entity at p (its '&') as the parser reads it: one of the five named ones, in
        any case, or a character number ended by ';'; null for any other. The character goes to
        `character`: a number as the parser keeps it, which may be no character at all. */
    static const char* pastEntity (const char* p, const char* end, juce::uint32& character) noexcept;

private:
    /** The classes of the ASCII characters, asked of the library once: it asks the C library's
        wide character classes, which took nearly half the time of a walk over a project. */
    struct AsciiClasses
    {
        AsciiClasses() noexcept;
        bool isName[128] {}, isSpace[128] {};
    };

    /** Made on first use, as the classes stand then, never while the program's statics are. */
    static const AsciiClasses& ascii() noexcept
    {
        static const AsciiClasses classes;
        return classes;
    }
};

} // namespace deduvave
