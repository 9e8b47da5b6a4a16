#pragma once

#include <juce_core/juce_core.h>

namespace deduvave
{

/** How the XML parser reads the bytes of a project's text, for the code that reads them ahead
    of it: the walks that check and split a text before it is parsed (ProjectFile) and the reader
    that makes elements straight from it (ElementReader). Both must draw each line where the
    parser draws it, so they ask the same rules here. The bytes are UTF-8 that has been checked,
    or the first of them while a file is still being read; `end` is just past the bytes at hand.
    Any thread. */
class XmlScan
{
public:
    /** The character at p and its length in bytes. A character cut short by `end` reads as 0,
        one byte long: neither a name character nor white space, so that whatever is being read
        stops before it. A walk over bytes still coming reads that construct again once the rest
        has come; the reader, given a whole element, never meets one, and refuses a stretch that
        holds one. */
    static juce::juce_wchar characterAt (const char* p, const char* end, int& length) noexcept;

    /** The parser's classes of characters (letters, digits and "_-:." make a name). */
    static bool isNameCharacter (juce::juce_wchar c) noexcept;
    static bool isWhitespace (juce::juce_wchar c) noexcept;

    /** Whether the character at p is white space; its length goes to `length`. */
    static bool isWhitespaceAt (const char* p, const char* end, int& length) noexcept;

    /** Past the name characters from p. */
    static const char* nameEnd (const char* p, const char* end) noexcept;

    /** Past the ASCII name characters from p: a name that goes on beyond ASCII ends at its first
        other byte. */
    static const char* asciiNameEnd (const char* p, const char* end) noexcept;

    static bool startsWith (const char* p, const char* end, const char* token) noexcept;

    /** The first occurrence of the token from p; null when there is none before end. */
    static const char* find (const char* p, const char* end, const char* token) noexcept;

    /** Just past the first occurrence of the token from p; null when there is none. */
    static const char* pastNext (const char* p, const char* end, const char* token) noexcept;

    /** White space, comments and processing instructions, as the parser passes over them
        between tokens; null when a comment or an instruction is not closed. Whether an
        instruction was among them goes to passedInstruction, when given. */
    static const char* skipSpace (const char* p, const char* end, bool* passedInstruction = nullptr) noexcept;

    /** Past the entity at p (its '&') as the parser reads it: one of the five named ones, in
        any case, or a character number ended by ';'; null for any other. The character goes to
        `character`: a number as the parser keeps it, which may be no character at all. */
    static const char* pastEntity (const char* p, const char* end, juce::uint32& character) noexcept;
};

} // namespace deduvave
