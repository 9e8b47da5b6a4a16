#pragma once

#include <juce_core/juce_core.h>

namespace deduvave
{

/** Reading and writing whole project and macro files. */
namespace ProjectFile
{
    /** The error texts the user sees. */
    inline constexpr const char* notValidText = "Not a valid Veduroz file";
    inline constexpr const char* couldNotWriteText = "Couldn't write to the file";

    /** Deepest element nesting a project (or a block's state) may have. Real projects
        stay below a dozen levels; the XML parser recurses once per level, so a file
        nested tens of thousands deep would overflow the stack. */
    inline constexpr int maxNestingDepth = 256;

    /** Whether XML text may be handed to the parser: elements nest no deeper than
        maxNestingDepth and there is no document type declaration (whose entities the
        parser expands recursively, and which can name other files). Checked in one pass
        over the bytes, without recursion. */
    bool isSafeToParse (const char* text, size_t numBytes) noexcept;

    /** Parses a project file; null unless it is well-formed UTF-8 and XML whose root tag is
        "FILTERGRAPH" (compared ignoring case) and isSafeToParse accepts its text. */
    std::unique_ptr<juce::XmlElement> parseProject (const juce::File& file);

    /** Writes the element as XML text (declaration line, lines wrapped at 60
        characters, "\r\n" line ends) into a temporary file beside the target and
        then moves it over the target, so a failed write leaves any old file intact. */
    juce::Result writeXml (const juce::XmlElement& element, const juce::File& target);
}

} // namespace deduvave
