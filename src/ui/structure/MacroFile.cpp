#include "ui/structure/MacroFile.h"

#include "engine/trust/ContentHash.h"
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

juce::Result MacroFile::write (const juce::XmlElement& element, const juce::File& file, juce::String* contentHash)
{
    // Hashed as written: the file is trusted by the bytes written here, not by what is there later.
    juce::MemoryOutputStream text;
    element.writeTo (text, textFormat());
    juce::TemporaryFile temporary (file);

    if (temporary.getFile().replaceWithData (text.getData(), text.getDataSize()) && temporary.overwriteTargetFileWithTemporary())
    {
        if (contentHash != nullptr)
            *contentHash = ContentHash::of (text.getData(), text.getDataSize());
        return juce::Result::ok();
    }

    return juce::Result::fail ("Could not write the macro file " + file.getFullPathName());
}

std::unique_ptr<juce::XmlElement> MacroFile::read (const juce::File& file, juce::String& error, juce::String* contentHash)
{
    if (! file.exists())
    {
        error = "There is no macro file " + file.getFullPathName();
        return {};
    }

    // A regular file of bounded size only, checked as a project is before it is parsed.
    juce::String problem;
    ContentHash hash;
    auto element = ProjectFile::parseFile (file, FileLimits::Kind::macroFile, problem,
                                           [&hash] (const char* piece, size_t numBytes) { hash.add (piece, numBytes); });
    if (contentHash != nullptr)
        *contentHash = element != nullptr ? hash.finish() : juce::String();

    if (element == nullptr)
        error = file.getFileName() + " is not a macro file"
              + (problem.isNotEmpty() ? ": " + problem.substring (0, 1).toLowerCase() + problem.substring (1) : juce::String());

    return element;
}

} // namespace deduvave
