#include "document/ProjectFile.h"

namespace deduvave::ProjectFile
{

std::unique_ptr<juce::XmlElement> parseProject (const juce::File& file)
{
    auto root = juce::XmlDocument::parse (file);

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
