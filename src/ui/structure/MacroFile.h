#pragma once

#include <juce_core/juce_core.h>
#include <memory>

namespace deduvave
{

/** Macro files (".ndm"): the block XML of one Macro block and everything inside it, as text
    with the XML header, lines wrapped at 60 characters and CR LF line ends. */
struct MacroFile
{
    static constexpr const char* filePattern = "*.ndm";

    static juce::XmlElement::TextFormat textFormat();

    /** Writes the element; fails, saying so, when the file could not be written. `contentHash`
        (when given) receives the hash (ContentHash) of the bytes written. */
    static juce::Result write (const juce::XmlElement& element, const juce::File& file, juce::String* contentHash = nullptr);

    /** Reads a file; null, with the reason in `error`, when it is missing or no XML.
        `contentHash` (when given) receives the hash of the bytes parsed. */
    static std::unique_ptr<juce::XmlElement> read (const juce::File& file, juce::String& error, juce::String* contentHash = nullptr);
};

} // namespace deduvave
