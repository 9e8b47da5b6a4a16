#include "document/ProjectElements.h"
#include "formats/FileLimits.h"

#include <algorithm>
#include <cstring>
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

    /** Texts from this length on are made by us rather than the parser. */
    constexpr size_t longTextBytes = (size_t) 1 << 20;

    /** Whether the parser reads the run as it stands, as one text that it keeps: nothing in it
        it would translate (entities, carriage returns) or pass over (comments), no byte that
        would stop it, and something other than blanks (a blank text is dropped). */
    bool readsVerbatim (const char* start, const char* end) noexcept
    {
        bool blank = true;

        for (auto* p = start; p < end; ++p)
        {
            const auto c = *p;

            if (c == '<' || c == '&' || c == '\r' || c == 0)
                return false;

            blank = blank && ! (c > ' ' && c < 0x7f);
        }

        return ! blank;
    }

    /** Puts each long text in place of the empty element named `placeholder` that stands for
        it, in the order the texts come. Depth is bounded by the checks made before parsing. */
    void putTexts (juce::XmlElement& parent, const char* placeholder,
                   const std::vector<std::pair<const char*, const char*>>& runs, size_t& next)
    {
        for (auto* child = parent.getFirstChildElement(); child != nullptr;)
        {
            auto* const following = child->getNextElement();

            if (child->getTagName() == placeholder && next < runs.size())
            {
                const auto& [from, to] = runs[next++];
                parent.replaceChildElement (child, juce::XmlElement::createTextElement (juce::String (juce::CharPointer_UTF8 (from),
                                                                                                     juce::CharPointer_UTF8 (to))));
            }
            else
            {
                putTexts (*child, placeholder, runs, next);
            }

            child = following;
        }
    }

    /** The parser gathers a text in a buffer that grows at most 1 MB at a time, and copies it
        twice more on the way to the element: a long text takes time and fresh memory many
        times its length. Each long text the parser would read verbatim is therefore left out of
        what it parses, an empty element of a name the element does not hold standing in its
        place, and then made straight from the file's bytes: the same element, the text copied
        once. For one element of a root that splitRoot accepted. */
    std::unique_ptr<juce::XmlElement> parseElement (const char* start, const char* end)
    {
        static constexpr const char placeholder[] = "deduvave.long-text", placeholderTag[] = "<deduvave.long-text/>";

        if ((size_t) (end - start) < longTextBytes)
            return parseStretch (start, end);

        std::vector<std::pair<const char*, const char*>> runs;

        ProjectFile::forEachTextRun (start, end, [&runs] (const char* from, const char* to)
        {
            if ((size_t) (to - from) >= longTextBytes && readsVerbatim (from, to))
                runs.emplace_back (from, to);
        });

        // A name the element holds (compared exactly) could not stand for a text.
        if (runs.empty() || std::search (start, end, placeholder, placeholder + std::strlen (placeholder)) != end)
            return parseStretch (start, end);

        auto restBytes = (size_t) (end - start);
        for (const auto& [from, to] : runs)
            restBytes -= (size_t) (to - from) - std::strlen (placeholderTag);

        juce::String rest;
        rest.preallocateBytes (restBytes + 1);
        auto* copied = start;

        for (const auto& [from, to] : runs)
        {
            rest.appendCharPointer (juce::CharPointer_UTF8 (copied), juce::CharPointer_UTF8 (from));
            rest << placeholderTag;
            copied = to;
        }

        rest.appendCharPointer (juce::CharPointer_UTF8 (copied), juce::CharPointer_UTF8 (end));
        auto element = juce::XmlDocument (rest).getDocumentElement();

        if (element != nullptr)
        {
            size_t next = 0;
            putTexts (*element, placeholder, runs, next);
            jassert (next == runs.size());
        }

        return element;
    }
}

std::unique_ptr<ProjectElements> ProjectElements::read (const juce::File& file, juce::String& problem,
                                                        const ProjectFile::PieceVisitor& seeBytes)
{
    problem.clear();
    juce::MemoryBlock bytes;

    // Each piece checked as soon as it is read, while it is in the cache.
    ProjectFile::ArrivingText arriving (seeBytes);
    const auto read = FileLimits::read (file, FileLimits::Kind::project, bytes,
                                        [&arriving] (const char* text, size_t numRead) { arriving.arrived (text, numRead); });

    if (read.failed())
    {
        problem = read.getErrorMessage();
        return {};
    }

    auto checked = arriving.finish (static_cast<const char*> (bytes.getData()), bytes.getSize());
    return fromChecked (std::move (bytes), std::move (checked), problem);
}

std::unique_ptr<ProjectElements> ProjectElements::fromBytes (juce::MemoryBlock bytes, juce::String& problem,
                                                             const ProjectFile::PieceVisitor& seeBytes)
{
    auto checked = ProjectFile::checkAndSplit (static_cast<const char*> (bytes.getData()), bytes.getSize(), seeBytes);
    return fromChecked (std::move (bytes), std::move (checked), problem);
}

std::unique_ptr<ProjectElements> ProjectElements::fromChecked (juce::MemoryBlock bytes, ProjectFile::CheckedText checked,
                                                               juce::String& problem)
{
    const auto* const data = static_cast<const char*> (bytes.getData());

    if (! checked.mayParse)
    {
        if (checked.problem.isNotEmpty())
            problem = checked.problem;

        return {};
    }

    std::unique_ptr<ProjectElements> elements (new ProjectElements());

    if (checked.isSplit)
    {
        // The root's attributes: its start tag, closed at once.
        const auto& startTag = checked.rootStartTag;
        const auto* const tagEnd = data + startTag.end;
        const auto tag = juce::String (juce::CharPointer_UTF8 (data + startTag.start), juce::CharPointer_UTF8 (tagEnd - 1)) + "/>";
        elements->root = juce::XmlDocument (tag).getDocumentElement();

        if (! isProjectRoot (elements->root.get()))
            return {};

        elements->spans = std::move (checked.children);
        elements->spans.shrink_to_fit();
        elements->text = std::move (bytes);
        return elements;
    }

    elements->root = ProjectFile::parseCheckedText (std::move (bytes));
    elements->parsedWhole = true;
    return isProjectRoot (elements->root.get()) ? std::move (elements) : nullptr;
}

juce::uint32 ProjectElements::keyOf (juce::StringRef tag) noexcept
{
    return ProjectFile::nameKey (tag.text.getAddress(), tag.text.sizeInBytes() - 1);
}

bool ProjectElements::hasTag (const ProjectFile::ElementSpan& span, juce::StringRef tag, juce::uint32 key) const noexcept
{
    // An element of another tag is known by its key alone: its text, somewhere in a file of tens
    // of megabytes, is not touched for each tag asked for.
    if (span.nameKey != 0 && key != span.nameKey)
        return false;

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
    // Made straight from the checked bytes; what the reader does not take, the parser reads.
    if (auto element = reader.read (textAt (span.start), textAt (span.end)))
        return element;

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

    const auto key = keyOf (tag);

    for (const auto& span : spans)
        if (hasTag (span, tag, key))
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

    const auto key = keyOf (tag);

    for (const auto& span : spans)
        if (hasTag (span, tag, key))
            return parse (span);

    return {};
}

} // namespace deduvave
