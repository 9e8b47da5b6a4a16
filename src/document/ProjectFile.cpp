#include "document/ProjectFile.h"
#include "document/ProjectXmlValues.h"

#include <algorithm>
#include <cstring>

namespace deduvave::ProjectFile
{

namespace
{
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
    const char* readStartTag (const char* p, const char* end, bool& opens, bool& nameMissing) noexcept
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

            p = closing + 1;
        }
    }
}

bool isSafeToParse (const char* text, size_t numBytes) noexcept
{
    if (text == nullptr)
        return numBytes == 0;

    const auto* p = text;
    const auto* const end = text + numBytes;
    int depth = 0;

    while (p < end)
    {
        p = static_cast<const char*> (std::memchr (p, '<', (size_t) (end - p)));

        if (p == nullptr)
            break;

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
            return false;   // a document type declaration: our files never have one
        }
        else if (startsWith (p, end, "</"))
        {
            depth = std::max (0, depth - 1);
            p = skipPast (p, end, ">");
        }
        else
        {
            bool opens = false, nameMissing = false;
            p = readStartTag (p + 1, end, opens, nameMissing);

            if (nameMissing)
                depth = std::max (0, depth - 1);
            else if (opens && ++depth > maxNestingDepth)
                return false;
        }
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parseProject (const juce::File& file)
{
    juce::MemoryBlock bytes;

    // Well-formed UTF-8 only (as the files we write are): the scan below reads characters as
    // the parser will, and the parser would read other bytes differently.
    if (! file.loadFileAsData (bytes)
         || ! ProjectXmlValues::isWellFormedUtf8 (static_cast<const char*> (bytes.getData()), bytes.getSize())
         || ! isSafeToParse (static_cast<const char*> (bytes.getData()), bytes.getSize()))
        return {};

    // Parsed from text, not from the file: the parser then has no folder to read other files from.
    auto root = juce::XmlDocument::parse (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("FILTERGRAPH"))
        return {};

    return root;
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
