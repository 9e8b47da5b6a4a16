#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace deduvave
{

/** Pictures read from files a user, a project or a script names (a knob's image strip, an
    editor thumbnail, a script's picture). The file is opened as FileLimits opens a picture
    file, and decoded only when the size its header states is within maxPixels: a PNG, GIF or
    JPEG file of a few kilobytes may state a size that takes gigabytes once decoded. Any thread. */
struct PictureFiles
{
    /** The most pixels a picture read from a file may have: 32 million, 128 MB as ARGB (a knob
        strip of 128 frames of 500 x 500 pixels). */
    static constexpr juce::int64 maxPixels = 32'000'000;

    /** The width and height a PNG, GIF or JPEG header states (of the first image of a GIF);
        nothing for other bytes. Reads from the stream's position and leaves it elsewhere. */
    static std::optional<juce::Point<juce::int64>> statedSize (juce::InputStream& stream);

    /** The picture of a file, or a null image: also when the file is not a picture. A file that
        is refused (not a regular file, too large, a size beyond maxPixels) fails `outcome` with
        the reason in the user's words; a missing file fails it too ("... does not exist"). */
    static juce::Image read (const juce::File& file, juce::Result& outcome);
};

} // namespace deduvave
