#include "ui/structure/MacroFile.h"

#include "document/ProjectFile.h"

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
    if (! file.exists())
    {
        error = "There is no macro file " + file.getFullPathName();
        return {};
    }

    // A regular file of bounded size only, checked as a project is before it is parsed.
    juce::String problem;
    auto element = ProjectFile::parseFile (file, FileLimits::Kind::macroFile, problem);

    if (element == nullptr)
        error = file.getFileName() + " is not a macro file"
              + (problem.isNotEmpty() ? ": " + problem.substring (0, 1).toLowerCase() + problem.substring (1) : juce::String());

    return element;
}

} // namespace deduvave
