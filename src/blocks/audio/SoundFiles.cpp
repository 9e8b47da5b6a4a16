#include "blocks/audio/SoundFiles.h"

#include "engine/FileLimits.h"

namespace deduvave
{

juce::File SoundFiles::getApplicationFolder()
{
    // The kernel's link names the executable absolutely; the library's answer can be relative
    // to the working folder the program started in, and so move when that folder changes.
    const auto link = juce::File ("/proc/self/exe").getLinkedTarget();
    const auto exe = link.existsAsFile() ? link : juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    return exe.getParentDirectory();
}

juce::File SoundFiles::resolvePath (const juce::String& text)
{
    const auto first = text.isEmpty() ? (juce::juce_wchar) 0 : text[0];
    if (first == '/' || first == '~')
        return juce::File (text);

    return getApplicationFolder().getChildFile (text);
}

bool SoundFiles::isExistingFile (const juce::File& file)
{
    return file.getFullPathName().isNotEmpty() && file.existsAsFile();
}

bool SoundFiles::isWebAddress (const juce::String& text)
{
    // Only texts that say so: a missing "song.wav" would pass the library's guess (a short
    // "top-level domain") and be fetched from the web instead of being reported missing.
    return text.startsWithIgnoreCase ("http://") || text.startsWithIgnoreCase ("https://")
        || text.startsWithIgnoreCase ("www.");
}

namespace
{
    /** A WAV or AIFF file's header says how many frames follow, and a hostile one may claim
        gigabytes in a file of a few bytes: a Sampler would then try to hold them all. Its
        frames are samples as they are, so no more can follow than its bytes carry. */
    void boundByBytes (juce::AudioFormatReader& reader, juce::int64 bytes)
    {
        const auto format = reader.getFormatName();
        const auto frameBytes = (juce::int64) reader.numChannels * (juce::int64) ((reader.bitsPerSample + 7) / 8);

        if ((format == "WAV file" || format == "AIFF file") && frameBytes > 0)
            reader.lengthInSamples = juce::jlimit ((juce::int64) 0, bytes / frameBytes, reader.lengthInSamples);
    }
}

std::unique_ptr<juce::AudioFormatReader> SoundFiles::openFile (juce::AudioFormatManager& formats, const juce::File& file, juce::String& problem)
{
    problem = {};

    // Opened once, and checked after opening: a pipe would block the open for ever and a
    // device never end, and a name checked before could be swapped for one in between.
    auto outcome = juce::Result::ok();
    auto stream = FileLimits::open (file, FileLimits::Kind::soundFile, outcome);

    if (stream == nullptr)
    {
        problem = outcome.getErrorMessage();
        return {};
    }

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (! format->canHandleFile (file) || ! stream->setPosition (0))
            continue;

        // The reader owns the stream once it reads it; a format that cannot leaves it to us.
        if (auto* reader = format->createReaderFor (stream.get(), false))
        {
            boundByBytes (*reader, stream->getTotalLength());
            stream.release();
            return std::unique_ptr<juce::AudioFormatReader> (reader);
        }
    }

    return {};
}

std::unique_ptr<juce::AudioFormatReader> SoundFiles::openMemory (juce::AudioFormatManager& formats, const juce::MemoryBlock& bytes)
{
    if (bytes.isEmpty())
        return {};

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto stream = std::make_unique<juce::MemoryInputStream> (bytes, false);
        if (auto* reader = formats.getKnownFormat (i)->createReaderFor (stream.get(), false))
        {
            boundByBytes (*reader, (juce::int64) bytes.getSize());
            // The reader owns its stream from now on.
            stream.release();
            return std::unique_ptr<juce::AudioFormatReader> (reader);
        }
    }

    return {};
}

juce::String SoundFiles::describeFailure (const juce::String& text, const juce::File& file)
{
    if (text.isEmpty())
        return "No sound file chosen";
    if (file.isDirectory())
        return "\"" + text + "\" is a folder, not a sound file";
    if (! file.existsAsFile())
        return "The sound file \"" + text + "\" does not exist";
    if (const auto checked = FileLimits::check (file, FileLimits::Kind::soundFile); checked.failed())
        return checked.getErrorMessage();
    return "The sound file \"" + text + "\" could not be read (no known sound format)";
}

} // namespace deduvave
