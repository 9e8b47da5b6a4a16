#include "document/ProjectFile.h"
#include "document/ProjectXmlValues.h"
#include "engine/FileLimits.h"

#include <algorithm>
#include <cstring>

namespace deduvave::ProjectFile
{

namespace
{
    constexpr const char* tooLargeText = "it holds a text larger than";

    /** Past the next occurrence of the token, or the end. */
    const char* skipPast (const char* p, const char* end, const char* token) noexcept
    {
        const auto length = std::strlen (token);
        const auto* found = std::search (p, end, token, token + length);
        return found == end ? end : found + length;
    }

    bool startsWith (const char* p, const char* end, const char* token) noexcept
    {
        const auto length = std::strlen (token);
        return (size_t) (end - p) >= length && std::memcmp (p, token, length) == 0;
    }

    /** The character at p (UTF-8, already checked) and its length in bytes. */
    juce::juce_wchar characterAt (const char* p, const char* end, int& length) noexcept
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

    // The parser's own rules, so that what this scan counts is what the parser will nest.
    bool isNameCharacter (juce::juce_wchar c) noexcept
    {
        return c < 128 ? (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.')
                       : juce::CharacterFunctions::isLetterOrDigit (c);
    }

    const char* endOfName (const char* p, const char* end) noexcept
    {
        for (int length = 0; p < end && isNameCharacter (characterAt (p, end, length)); p += length) {}
        return p;
    }

    /** White space, comments and processing instructions, as the parser skips them. */
    const char* skipSpace (const char* p, const char* end) noexcept
    {
        for (;;)
        {
            for (int length = 0; p < end && juce::CharacterFunctions::isWhitespace (characterAt (p, end, length)); p += length) {}

            if (startsWith (p, end, "<!--"))
                p = skipPast (p + 4, end, "-->");
            else if (startsWith (p, end, "<?"))
                p = skipPast (p + 2, end, "?>");
            else
                return p;
        }
    }

    /** From just after a start tag's '<' to just past the tag, the way the parser reads it.
        Whether the element opens (the parser will read children into it) goes to opens. */
    const char* readStartTag (const char* p, const char* end, bool& opens, bool& nameMissing, size_t& longestValue) noexcept
    {
        opens = nameMissing = false;
        auto nameEnd = endOfName (p, end);

        if (nameEnd == p)
        {
            p = skipSpace (p, end);
            nameEnd = endOfName (p, end);

            if (nameEnd == p)
            {
                nameMissing = true;   // the parser gives up on this element and ends its parent
                return p;
            }
        }

        p = nameEnd;

        for (;;)
        {
            p = skipSpace (p, end);

            if (p >= end)
                return end;

            if (startsWith (p, end, "/>"))
                return p + 2;

            if (*p == '>')
            {
                opens = true;
                return p + 1;
            }

            const auto attributeEnd = endOfName (p, end);

            if (attributeEnd == p)
                return p;   // a character that belongs to no attribute ends the element, childless

            p = skipSpace (attributeEnd, end);

            if (p >= end || *p != '=')
                return p < end ? p + 1 : end;

            p = skipSpace (p + 1, end);

            if (p >= end || (*p != '"' && *p != '\''))
                return p;

            const auto* closing = static_cast<const char*> (std::memchr (p + 1, *p, (size_t) (end - p - 1)));

            if (closing == nullptr)
                return end;

            longestValue = std::max (longestValue, (size_t) (closing - p));
            p = closing + 1;
        }
    }
}

juce::Result checkText (const char* text, size_t numBytes, size_t maxRunBytes) noexcept
{
    if (text == nullptr)
        return numBytes == 0 ? juce::Result::ok() : juce::Result::fail ("no text");

    const auto tooLong = []
    {
        return juce::Result::fail (juce::String (tooLargeText) + " " + FileLimits::sizeText (FileLimits::maxBytes (FileLimits::Kind::state))
                                   + ", the most a block state may hold");
    };

    const auto* p = text;
    const auto* const end = text + numBytes;
    const auto* textStart = p;   // where the character data before the next tag begins
    size_t longestValue = 0;
    int depth = 0;

    while (p < end)
    {
        p = static_cast<const char*> (std::memchr (p, '<', (size_t) (end - p)));

        if (p == nullptr)
            p = end;

        if ((size_t) (p - textStart) > maxRunBytes)
            return tooLong();

        if (p == end)
            break;

        const auto* const constructStart = p;

        if (startsWith (p, end, "<?") || startsWith (p, end, "<!--"))
        {
            p = skipSpace (p, end);
        }
        else if (startsWith (p, end, "<![CDATA["))
        {
            p = skipPast (p, end, "]]>");
        }
        else if (startsWith (p, end, "<!"))
        {
            return juce::Result::fail ("it has a document type declaration");   // our files never have one
        }
        else if (startsWith (p, end, "</"))
        {
            depth = std::max (0, depth - 1);
            p = skipPast (p, end, ">");
        }
        else
        {
            bool opens = false, nameMissing = false;
            p = readStartTag (p + 1, end, opens, nameMissing, longestValue);

            if (nameMissing)
                depth = std::max (0, depth - 1);
            else if (opens && ++depth > maxNestingDepth)
                return juce::Result::fail ("its elements nest deeper than " + juce::String (maxNestingDepth) + " levels");

            if (longestValue > maxRunBytes)
                return tooLong();
        }

        // Comments, processing instructions and character data sections count as text.
        if (end - constructStart > 1 && (constructStart[1] == '!' || constructStart[1] == '?') && (size_t) (p - constructStart) > maxRunBytes)
            return tooLong();

        textStart = p;
    }

    return juce::Result::ok();
}

bool isSafeToParse (const char* text, size_t numBytes) noexcept
{
    return checkText (text, numBytes, numBytes).wasOk();
}

size_t maxTextBytes() noexcept
{
    // A block state's text: its byte count, a dot, 6 bits a character; and some room.
    return (size_t) (FileLimits::maxBytes (FileLimits::Kind::state) / 3 * 4 + 64);
}

std::unique_ptr<juce::XmlElement> parseText (juce::MemoryBlock bytes, juce::String& problem)
{
    const auto* text = static_cast<const char*> (bytes.getData());

    // Well-formed UTF-8 only (as the files we write are): the scan below reads characters as
    // the parser will, and the parser would read other bytes differently.
    if (! ProjectXmlValues::isWellFormedUtf8 (text, bytes.getSize()))
    {
        return {};
    }

    // Refused before the parser sees it: what it would nest too deeply, expand, or take long over.
    const auto checked = checkText (text, bytes.getSize(), maxTextBytes());

    if (checked.failed())
    {
        // A file beyond the limits is told why; a malformed one is simply no project.
        if (checked.getErrorMessage().startsWith (tooLargeText))
            problem = checked.getErrorMessage();

        return {};
    }

    // Parsed from text, not from the file: the parser then has no folder to read other files from.
    juce::XmlDocument document (juce::String::createStringFromData (text, (int) bytes.getSize()));
    bytes.reset();
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, FileLimits::Kind kind, juce::String& problem)
{
    problem.clear();
    juce::MemoryBlock bytes;
    const auto read = FileLimits::read (file, kind, bytes);

    if (read.failed())
    {
        problem = read.getErrorMessage();
        return {};
    }

    auto root = parseText (std::move (bytes), problem);

    // A project's root is "FILTERGRAPH"; a macro file's may be any (older files name it otherwise).
    if (root != nullptr && kind == FileLimits::Kind::project && ! root->getTagName().equalsIgnoreCase ("FILTERGRAPH"))
        return {};

    return root;
}

std::unique_ptr<juce::XmlElement> parseProject (const juce::File& file, juce::String& problem)
{
    return parseFile (file, FileLimits::Kind::project, problem);
}

std::unique_ptr<juce::XmlElement> parseProject (const juce::File& file)
{
    juce::String problem;
    return parseProject (file, problem);
}

juce::Result writeXml (const juce::XmlElement& element, const juce::File& target)
{
    const auto fail = juce::Result::fail (couldNotWriteText);

    if (target == juce::File() || target.isDirectory() || ! target.getParentDirectory().isDirectory())
        return fail;

    const juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    juce::int64 bytesWritten = 0;

    {
        juce::FileOutputStream out (temp.getFile());

        if (! out.openedOk())
            return fail;

        element.writeTo (out, juce::XmlElement::TextFormat());
        out.flush();
        bytesWritten = out.getPosition();

        if (out.getStatus().failed())
            return fail;
    }

    // A short write (disk full, file size limit) need not set the stream's status.
    if (temp.getFile().getSize() != bytesWritten)
        return fail;

    // Only a complete temporary file ever replaces the project.
    return temp.overwriteTargetFileWithTemporary() ? juce::Result::ok() : fail;
}

} // namespace deduvave::ProjectFile
