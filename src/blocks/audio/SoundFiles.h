#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace deduvave
{

/** How the sound blocks name and open sound files. Message thread. */
struct SoundFiles
{
    /** "/..." and "~/..." are absolute; anything else is relative to the folder that holds the
        application's executable (never the working folder). An empty text names that folder. */
    static juce::File resolvePath (const juce::String& text);

    /** The folder relative paths start from: the executable's, found the same way whatever
        the working folder is. */
    static juce::File getApplicationFolder();

    /** A file that exists and is no folder. */
    static bool isExistingFile (const juce::File& file);

    /** True for texts the blocks fetch from the web ("http://", "https://", "www."...). */
    static bool isWebAddress (const juce::String& text);

    /** Offers the file to the manager's formats in turn (each by its extension); the first
        reader wins. Only a regular file is opened (see FileLimits::open). Null when none reads
        it; `problem` then says why the file could not be opened at all (empty when it was
        opened but no format read it). A WAV or AIFF reader is as long as the frames the file
        holds, whatever its header claims (see describeShortfall). */
    static std::unique_ptr<juce::AudioFormatReader> openFile (juce::AudioFormatManager& formats, const juce::File& file, juce::String& problem);

    /** Offers bytes to every format in turn, whatever they are called. The reader reads from
        the memory it is given, which must outlive it. Null when none reads it. */
    static std::unique_ptr<juce::AudioFormatReader> openMemory (juce::AudioFormatManager& formats, const juce::MemoryBlock& bytes);

    /** Reads a whole sound, mixed to mono ((left + right) x 0.5), for a block that holds it
        in memory. The length the reader's header claims is checked first: beyond
        FileLimits::maxHeldSoundFrames the sound is refused with the reason (named by `name`,
        the path or address the user gave) and nothing is made for it. The reading then ends
        where the decoder runs out of the file's bytes (see DecodedEnd), whatever the header
        claimed, so a short file claiming hours holds only what it has. Readers of openFile and
        openMemory know where that is; others are read for as long as they claim. The reader's
        length is then what it held. */
    static juce::Result readWhole (juce::AudioFormatReader& reader, const juce::String& name, juce::AudioBuffer<float>& mono);

    /** Makes the reader (of openFile or openMemory) as long as the `held` frames its sound was
        found to hold, noting the `claimed` ones of its header for describeShortfall. */
    static void holdTo (juce::AudioFormatReader& reader, juce::int64 held, juce::int64 claimed);

    /** "The sound ... is shorter than its header says: ..." when the reader (of openFile or
        openMemory) was found to hold less than its header claims, at the open or by readWhole;
        empty otherwise. `name` is the path or address the user gave. */
    static juce::String describeShortfall (const juce::AudioFormatReader& reader, const juce::String& name);

    /** The same for a sound found to hold `held` frames of the `claimed` ones at `rate`. */
    static juce::String describeShortfall (juce::int64 held, juce::int64 claimed, double rate, const juce::String& name);

    /** Whether the decoder of a reader of openFile or openMemory has wanted bytes past the end
        of what it reads since the last time it was asked (false for other readers). On the
        thread that reads it. */
    static bool takeRunOut (juce::AudioFormatReader& reader) noexcept;

    /** Why a file could not be opened, in the words the blocks show. */
    static juce::String describeFailure (const juce::String& text, const juce::File& file);
};

} // namespace deduvave
