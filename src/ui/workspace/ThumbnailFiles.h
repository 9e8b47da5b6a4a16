#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace deduvave
{

/** Where a block type's editor thumbnail lives in the thumbnails folder (the data folder):
    "com.deduvave.veduroz." + the type's identifier string + ".jpg", else, for a type captured
    by name, "com.deduvave.veduroz.Internal-" + its name + ".jpg". A name a plug-in reports may
    hold "/", "\" or "..": every name is made a legal single file name, so a thumbnail is always
    a file directly inside the folder. Any thread. */
struct ThumbnailFiles
{
    /** The primary file of the description. */
    static juce::File fileFor (const juce::File& folder, const juce::PluginDescription& description);
    /** The by-name file of the description. */
    static juce::File internalFileFor (const juce::File& folder, const juce::PluginDescription& description);
    /** The primary file when it exists, else the by-name file (which may not exist either). */
    static juce::File existingFileFor (const juce::File& folder, const juce::PluginDescription& description);
    /** The thumbnail read from the folder; a null image when there is none or it is not a picture. */
    static juce::Image load (const juce::File& folder, const juce::PluginDescription& description);
    /** A thumbnail file read as PictureFiles reads it: a pipe, a device, a file or a picture
        beyond the limits is refused at once, and the log says why. A null image when it is
        refused, missing or no picture. */
    static juce::Image read (const juce::File& file);
    /** The size a captured editor image is written at: the shorter side 160 pixels, or a fifth
        of each side when the shorter side is 800 or more. */
    static juce::Rectangle<int> scaledSize (int width, int height);
};

} // namespace deduvave
