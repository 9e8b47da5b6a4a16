#include "document/ProjectSnapshot.h"
#include "document/ElementReader.h"

namespace deduvave
{

std::unique_ptr<juce::XmlElement> ProjectSnapshot::createXml() const
{
    // The text is the writer's, so it reads back into the element it was written from. The line
    // break after the root is no part of the element.
    const auto* const start = text.data();
    const auto* end = start + text.size();

    while (end > start && (end[-1] == '\n' || end[-1] == '\r'))
        --end;

    if (auto element = ElementReader().read (start, end))
        return element;

    // What the reader leaves to the parser (an element of many attributes, a name beyond ASCII).
    return juce::XmlDocument (juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (end))).getDocumentElement();
}

} // namespace deduvave
