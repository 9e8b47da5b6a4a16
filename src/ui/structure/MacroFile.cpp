#include "ui/structure/MacroFile.h"

namespace deduvave
{

juce::XmlElement::TextFormat MacroFile::textFormat()
{
    juce::XmlElement::TextFormat format;   // header, wrapped at 60, CR LF
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";
    return format;
}

juce::Result MacroFile::write (const juce::XmlElement& element, const juce::File& file)
{
    if (element.writeTo (file, textFormat()))
        return juce::Result::ok();

    return juce::Result::fail ("Could not write the macro file " + file.getFullPathName());
}

std::unique_ptr<juce::XmlElement> MacroFile::read (const juce::File& file, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "There is no macro file " + file.getFullPathName();
        return {};
    }

    juce::XmlDocument document (file);
    auto element = document.getDocumentElement();

    if (element == nullptr)
        error = file.getFileName() + " is not a macro file: "
              + (document.getLastParseError().isNotEmpty() ? document.getLastParseError() : juce::String ("it holds no XML"));

    return element;
}

} // namespace deduvave
