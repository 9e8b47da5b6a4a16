/*
 * Maps a plug-in description to its thumbnail file, reads that file and computes the size
 * thumbnails are written at. Loading tries the identifier-based name first and falls back to the
 * name-based one, and both names pass through legalChild so that they stay inside the folder.
 */
#include "ui/workspace/ThumbnailFiles.h"
#include "formats/PictureFiles.h"

namespace deduvave
{

namespace
{
    constexpr const char* prefix = "com.deduvave.veduroz.";

    juce::File legalChild (const juce::File& folder, const juce::String& name)
    {
        // createLegalFileName drops "/" and "\"; dots alone would still name a parent.
        auto legal = juce::File::createLegalFileName (name);
        if (legal.containsOnly ("."))
            legal = "_";
        return folder.getChildFile (legal);
    }
}

juce::File ThumbnailFiles::fileFor (const juce::File& folder, const juce::PluginDescription& description)
{
    return legalChild (folder, prefix + description.createIdentifierString() + ".jpg");
}

juce::File ThumbnailFiles::internalFileFor (const juce::File& folder, const juce::PluginDescription& description)
{
    return legalChild (folder, juce::String (prefix) + "Internal-"
                                 + description.name.removeCharacters ("\\/") + ".jpg");
}

juce::File ThumbnailFiles::existingFileFor (const juce::File& folder, const juce::PluginDescription& description)
{
    const auto primary = fileFor (folder, description);
    return primary.existsAsFile() ? primary : internalFileFor (folder, description);
}

juce::Image ThumbnailFiles::load (const juce::File& folder, const juce::PluginDescription& description)
{
    return read (existingFileFor (folder, description));
}

juce::Image ThumbnailFiles::read (const juce::File& file)
{
    // The folder is the user's: a pipe there would hold the block list (and the start) for ever.
    auto outcome = juce::Result::ok();
    auto image = PictureFiles::read (file, outcome);

    // A missing file is the ordinary case of a type without a thumbnail, so only a file that
    // exists but cannot be read is logged.
    if (outcome.failed() && file.exists())
        juce::Logger::writeToLog ("Thumbnail: " + outcome.getErrorMessage());

    return image;
}

juce::Rectangle<int> ThumbnailFiles::scaledSize (int width, int height)
{
    // A 1000 by 500 drawing gives s = 100 and a result of 320 by 160; 2000 by 1000 reaches the cap
    // of 160 and gives 400 by 200. A zero side gives an empty size, which writeThumbnail treats as
    // failure.
    const auto s = juce::jmin ((double) width / 5.0, (double) height / 5.0, 160.0);
    if (s <= 0.0)
        return {};
    return { 0, 0, (int) ((double) width / 5.0 * 160.0 / s), (int) ((double) (height / 5) * 160.0 / s) };
}

} // namespace deduvave
