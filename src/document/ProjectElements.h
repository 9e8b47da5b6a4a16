#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>
#include <vector>

#include "document/ElementReader.h"
#include "document/ProjectFile.h"

namespace deduvave
{

/** The elements of a project file's root, read one at a time: each is parsed only when it is
    asked for and let go once it has been used, so that a large project is never held as one
    tree of elements while its graph is built. A file in a form that cannot be split with
    certainty (ProjectFile::splitRoot) is parsed whole instead, and reads the same. */
class ProjectElements
{
public:
    /** Reads a project file (FileLimits) and checks its text; null unless it is a project
        (root "FILTERGRAPH", compared ignoring case) the parser accepts. problem says why when
        there is more to say than "not a valid file", as ProjectFile::parseProject does.
        The file is read a piece at a time, each checked as soon as it is read. The bytes read
        are shown to `seeBytes` (when given) piece by piece as they are checked, every byte even
        of a file refused (and some of one that could not be read whole): what is looked at in
        them (a hash) is then what is parsed, and the file is read once. */
    static std::unique_ptr<ProjectElements> read (const juce::File& file, juce::String& problem,
                                                  const ProjectFile::PieceVisitor& seeBytes = {});

    /** The same for a project's bytes. */
    static std::unique_ptr<ProjectElements> fromBytes (juce::MemoryBlock bytes, juce::String& problem,
                                                       const ProjectFile::PieceVisitor& seeBytes = {});

    /** The root with its attributes (and, when the file was parsed whole, its children). */
    const juce::XmlElement& getRoot() const noexcept   { return *root; }

    using Visitor = std::function<void (const juce::XmlElement&)>;

    /** Every element of the root whose tag is the given one (ignoring case), in the file's order. */
    void forEach (juce::StringRef tag, const Visitor& visit) const;

    /** Every element of the root in the file's order. */
    void forEach (const Visitor& visit) const;

    /** A copy of the first element of the root with the tag (ignoring case); null when none. */
    std::unique_ptr<juce::XmlElement> first (juce::StringRef tag) const;

    /** How many elements the root has (of any tag): room to reserve for what is made of them. */
    size_t size() const noexcept   { return parsedWhole ? (size_t) root->getNumChildElements() : spans.size(); }

    /** Whether the elements are read one at a time (otherwise the file was parsed whole). */
    bool isReadOneAtATime() const noexcept   { return ! parsedWhole; }

private:
    ProjectElements() = default;

    juce::MemoryBlock text;
    std::vector<ProjectFile::ElementSpan> spans;
    mutable ElementReader reader;   // its names made once for the whole open, whichever element is asked for
    std::unique_ptr<juce::XmlElement> root;
    bool parsedWhole = false;

    /** The elements of bytes checkAndSplit has checked (as `checked` says). */
    static std::unique_ptr<ProjectElements> fromChecked (juce::MemoryBlock bytes, ProjectFile::CheckedText checked,
                                                         juce::String& problem);

    /** Whether the span's tag is the given one ignoring case; `key` is the tag's nameKey. */
    bool hasTag (const ProjectFile::ElementSpan& span, juce::StringRef tag, juce::uint32 key) const noexcept;
    static juce::uint32 keyOf (juce::StringRef tag) noexcept;
    std::unique_ptr<juce::XmlElement> parse (const ProjectFile::ElementSpan& span) const;
    const char* textAt (juce::uint32 offset) const noexcept   { return static_cast<const char*> (text.getData()) + offset; }

    JUCE_DECLARE_NON_COPYABLE (ProjectElements)
};

} // namespace deduvave
