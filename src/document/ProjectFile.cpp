#include "document/ProjectFile.h"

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

        if (p == nullptr || ++p == end)
            break;

        if (*p == '?')
        {
            p = skipPast (p, end, "?>");
        }
        else if (startsWith (p, end, "!--"))
        {
            p = skipPast (p, end, "-->");
        }
        else if (startsWith (p, end, "![CDATA["))
        {
            p = skipPast (p, end, "]]>");
        }
        else if (*p == '!')
        {
            return false;   // a document type declaration: our files never have one
        }
        else if (*p == '/')
        {
            depth = std::max (0, depth - 1);
            p = skipPast (p, end, ">");
        }
        else
        {
            // A start tag: its end is the first '>' outside quoted attribute values.
            char quote = 0;
            const auto* q = p;

            for (; q < end; ++q)
            {
                if (quote != 0)
                {
                    if (*q == quote)
                        quote = 0;
                }
                else if (*q == '"' || *q == '\'')
                {
                    quote = *q;
                }
                else if (*q == '>')
                {
                    break;
                }
            }

            const bool selfClosing = q < end && q[-1] == '/';
            p = q < end ? q + 1 : end;

            if (! selfClosing && ++depth > maxNestingDepth)
                return false;
        }
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parseProject (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes) || ! isSafeToParse (static_cast<const char*> (bytes.getData()), bytes.getSize()))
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
