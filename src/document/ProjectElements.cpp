#include "document/ProjectElements.h"
#include "engine/FileLimits.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace deduvave
{

namespace
{
    bool isProjectRoot (const juce::XmlElement* root)
    {
        return root != nullptr && root->getTagName().equalsIgnoreCase ("FILTERGRAPH");
    }

    /** The parser's element for a stretch of checked UTF-8 text; null when it does not parse. */
    std::unique_ptr<juce::XmlElement> parseStretch (const char* start, const char* end)
    {
        // From text, not from a file: the parser then has no folder to read other files from.
        return juce::XmlDocument (juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (end))).getDocumentElement();
    }

    /** Texts from this length on are handed to the parser as character data sections. */
    constexpr size_t longTextBytes = (size_t) 1 << 20;

    /** Whether the parser reads the run as it stands, as one text that it keeps: nothing in it
        it would translate (entities, carriage returns) or pass over (comments), no byte that
        would stop it, something other than blanks (a blank text is dropped), and no "]]>"
        (which would end a section). */
    bool readsVerbatim (const char* start, const char* end) noexcept
    {
        bool blank = true;

        for (auto* p = start; p < end; ++p)
        {
            const auto c = *p;

            if (c == '<' || c == '&' || c == '\r' || c == 0 || (c == '>' && p - start >= 2 && p[-1] == ']' && p[-2] == ']'))
                return false;

            blank = blank && ! (c > ' ' && c < 0x7f);
        }

        return ! blank;
    }

    /** The parser builds a text by adding to a buffer that grows at most 1 MB at a time, so a
        long text takes time growing with its square; a character data section it copies at
        once. Each long text it would read verbatim is therefore handed to it as a section,
        which gives the same element. For one element of a root that splitRoot accepted. */
    std::unique_ptr<juce::XmlElement> parseElement (const char* start, const char* end)
    {
        if ((size_t) (end - start) < longTextBytes)
            return parseStretch (start, end);

        std::vector<std::pair<const char*, const char*>> runs;

        ProjectFile::forEachTextRun (start, end, [&runs] (const char* from, const char* to)
        {
            if ((size_t) (to - from) >= longTextBytes && readsVerbatim (from, to))
                runs.emplace_back (from, to);
        });

        if (runs.empty())
            return parseStretch (start, end);

        static constexpr const char open[] = "<![CDATA[", close[] = "]]>";
        std::string stretch;
        stretch.reserve ((size_t) (end - start) + runs.size() * (sizeof (open) + sizeof (close)));
        auto* copied = start;

        for (const auto& [from, to] : runs)
        {
            stretch.append (copied, from).append (open).append (from, to).append (close);
            copied = to;
        }

        stretch.append (copied, end);
        return parseStretch (stretch.data(), stretch.data() + stretch.size());
    }
}

std::unique_ptr<ProjectElements> ProjectElements::read (const juce::File& file, juce::String& problem)
{
    problem.clear();
    juce::MemoryBlock bytes;
    const auto read = FileLimits::read (file, FileLimits::Kind::project, bytes);

    if (read.failed())
    {
        problem = read.getErrorMessage();
        return {};
    }

    return fromBytes (std::move (bytes), problem);
}

std::unique_ptr<ProjectElements> ProjectElements::fromBytes (juce::MemoryBlock bytes, juce::String& problem)
{
    const auto* const data = static_cast<const char*> (bytes.getData());

    if (! ProjectFile::mayParse (data, bytes.getSize(), problem))
        return {};

    std::unique_ptr<ProjectElements> elements (new ProjectElements());
    ProjectFile::ElementSpan startTag;

    if (ProjectFile::splitRoot (data, bytes.getSize(), startTag, elements->spans))
    {
        // The root's attributes: its start tag, closed at once.
        const auto* const tagEnd = data + startTag.end;
        const auto tag = juce::String (juce::CharPointer_UTF8 (data + startTag.start), juce::CharPointer_UTF8 (tagEnd - 1)) + "/>";
        elements->root = juce::XmlDocument (tag).getDocumentElement();

        if (! isProjectRoot (elements->root.get()))
            return {};

        elements->spans.shrink_to_fit();
        elements->text = std::move (bytes);
        return elements;
    }

    elements->root = ProjectFile::parseText (std::move (bytes), problem);
    elements->parsedWhole = true;
    return isProjectRoot (elements->root.get()) ? std::move (elements) : nullptr;
}

bool ProjectElements::hasTag (const ProjectFile::ElementSpan& span, juce::StringRef tag) const noexcept
{
    // The name starts after the '<'. Compared without making a string (this runs for every
    // element, several times), unless the name has characters beyond ASCII.
    const auto* const name = textAt (span.start + 1);
    const auto length = (size_t) (span.nameEnd - span.start - 1);

    if (std::any_of (name, name + length, [] (char c) { return (juce::uint8) c >= 0x80; }))
        return juce::String (juce::CharPointer_UTF8 (name), juce::CharPointer_UTF8 (name + length)).equalsIgnoreCase (tag);

    const auto* const wanted = tag.text.getAddress();

    if (std::strlen (wanted) != length)
        return false;

    for (size_t i = 0; i < length; ++i)
        if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (juce::uint8) name[i])
             != juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (juce::uint8) wanted[i]))
            return false;

    return true;
}

std::unique_ptr<juce::XmlElement> ProjectElements::parse (const ProjectFile::ElementSpan& span) const
{
    return parseElement (textAt (span.start), textAt (span.end));
}

void ProjectElements::forEach (juce::StringRef tag, const Visitor& visit) const
{
    if (parsedWhole)
    {
        for (auto* child : root->getChildIterator())
            if (child->getTagName().equalsIgnoreCase (tag))
                visit (*child);

        return;
    }

    for (const auto& span : spans)
        if (hasTag (span, tag))
            if (const auto element = parse (span))
                visit (*element);
}

void ProjectElements::forEach (const Visitor& visit) const
{
    if (parsedWhole)
    {
        for (auto* child : root->getChildIterator())
            visit (*child);

        return;
    }

    for (const auto& span : spans)
        if (const auto element = parse (span))
            visit (*element);
}

std::unique_ptr<juce::XmlElement> ProjectElements::first (juce::StringRef tag) const
{
    if (parsedWhole)
    {
        for (auto* child : root->getChildIterator())
            if (child->getTagName().equalsIgnoreCase (tag))
                return std::make_unique<juce::XmlElement> (*child);

        return {};
    }

    for (const auto& span : spans)
        if (hasTag (span, tag))
            return parse (span);

    return {};
}

} // namespace deduvave
