#include "blocks/audio/SoundFiles.h"
#include "blocks/audio/DecodedEnd.h"

#include "formats/FileLimits.h"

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
    /** The stream a reader decodes from, noting when the decoder wants bytes past its end
        (reads nothing there, or asks whether it is exhausted and it is). From then on a
        reader gives silence of its own for the length its header claims. */
    class RunOutWatch final : public juce::InputStream
    {
    public:
        explicit RunOutWatch (std::unique_ptr<juce::InputStream> s) : source (std::move (s)) {}

        juce::int64 getTotalLength() override           { return source->getTotalLength(); }
        juce::int64 getPosition() override              { return source->getPosition(); }

        bool setPosition (juce::int64 position) override
        {
            placedAt = position;
            return source->setPosition (position);
        }

        bool isExhausted() override
        {
            const auto exhausted = source->isExhausted();
            ranOut = ranOut || exhausted;
            return exhausted;
        }

        int read (void* destination, int bytes) override
        {
            const auto got = source->read (destination, bytes);
            ranOut = ranOut || (got <= 0 && bytes > 0);
            return got;
        }

        bool ranOut = false;
        juce::int64 placedAt = -1;        // where the last read was asked to start
        juce::int64 claimedFrames = -1;   // the header's claim, when the file holds less

    private:
        std::unique_ptr<juce::InputStream> source;
    };

    /** "2 hours 5 minutes", "21 minutes 46 seconds", "3 seconds" */
    juce::String durationText (double seconds)
    {
        const auto whole = (juce::int64) seconds;
        const auto hours = whole / 3600, minutes = whole / 60 % 60, rest = whole % 60;
        const auto part = [] (juce::int64 n, const char* unit) { return juce::String (n) + " " + unit + (n == 1 ? "" : "s"); };

        if (hours > 0)
            return part (hours, "hour") + (minutes > 0 ? " " + part (minutes, "minute") : juce::String());
        if (minutes > 0)
            return part (minutes, "minute") + (rest > 0 ? " " + part (rest, "second") : juce::String());
        return part (rest, "second");
    }

    juce::String tooLongToHold (const juce::String& name, juce::int64 frames, double rate)
    {
        const auto most = juce::String (FileLimits::maxHeldSoundFrames);
        if (! (rate > 0.0))
            return "The sound \"" + name + "\" has " + juce::String (frames) + " samples, more than the " + most + " a Sampler holds";

        return "The sound \"" + name + "\" is " + durationText ((double) frames / rate) + " long: a Sampler holds at most "
             + durationText ((double) FileLimits::maxHeldSoundFrames / rate) + " of it (" + most + " samples at "
             + juce::String (juce::roundToInt (rate)) + " Hz)";
    }

    /** "0.25 seconds (12000 samples)", "2 hours 5 minutes (360000000 samples)" */
    juce::String lengthText (juce::int64 frames, double rate)
    {
        const auto samples = juce::String (frames) + " samples";
        if (! (rate > 0.0))
            return samples;

        const auto seconds = (double) frames / rate;
        return (seconds < 60.0 ? juce::String (seconds, 2) + " seconds" : durationText (seconds)) + " (" + samples + ")";
    }

    /** A WAV or AIFF file's header says how many frames follow, and may claim more than the
        file holds: a hostile one gigabytes in a few bytes, one cut short the length it had.
        Its frames are samples as they are, so it holds what its bytes from the first frame on
        carry: reading the first frame shows where that is. The reader is held to them and the
        claim noted, so that the sound is as long as what is there. */
    void holdToWhatFollows (juce::AudioFormatReader& reader, RunOutWatch& watch)
    {
        const auto format = reader.getFormatName();
        const auto frameBytes = (juce::int64) reader.numChannels * (juce::int64) ((reader.bitsPerSample + 7) / 8);

        if ((format != "WAV file" && format != "AIFF file") || frameBytes <= 0 || reader.lengthInSamples <= 0)
            return;

        int first = 0;
        int* const firstChannel[] { &first };
        watch.placedAt = -1;
        reader.read (firstChannel, 1, 0, 1, false);
        watch.ranOut = false;   // a look ahead, not the decoding

        const auto start = juce::jlimit ((juce::int64) 0, watch.getTotalLength(), watch.placedAt);
        const auto held = (watch.getTotalLength() - start) / frameBytes;

        if (held < reader.lengthInSamples)
        {
            watch.claimedFrames = reader.lengthInSamples;
            reader.lengthInSamples = held;
        }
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

    auto watch = std::make_unique<RunOutWatch> (std::move (stream));

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (! format->canHandleFile (file) || ! watch->setPosition (0))
            continue;

        // The reader owns the stream once it reads it; a format that cannot leaves it to us.
        if (auto* reader = format->createReaderFor (watch.get(), false))
        {
            holdToWhatFollows (*reader, *watch.release());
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
        auto stream = std::make_unique<RunOutWatch> (std::make_unique<juce::MemoryInputStream> (bytes, false));
        if (auto* reader = formats.getKnownFormat (i)->createReaderFor (stream.get(), false))
        {
            // The reader owns its stream from now on.
            holdToWhatFollows (*reader, *stream.release());
            return std::unique_ptr<juce::AudioFormatReader> (reader);
        }
    }

    return {};
}

juce::Result SoundFiles::readWhole (juce::AudioFormatReader& reader, const juce::String& name, juce::AudioBuffer<float>& mono)
{
    const auto claimed = juce::jmax ((juce::int64) 0, reader.lengthInSamples);
    mono.setSize (1, 0);

    if (claimed > FileLimits::maxHeldSoundFrames)
        return juce::Result::fail (tooLongToHold (name, claimed, reader.sampleRate));

    // Read a piece at a time into room that grows as the sound arrives, never beyond the
    // claim: a file that has less than it claims makes no room for the rest.
    constexpr int piece = DecodedEnd::piece;
    const bool stereo = reader.numChannels >= 2;
    juce::AudioBuffer<float> block (stereo ? 2 : 1, (int) juce::jmin (claimed, (juce::int64) piece));
    block.clear();   // a reader without channels writes nothing into it
    DecodedEnd decoded;
    juce::int64 held = 0;

    while (held < claimed)
    {
        const auto n = (int) juce::jmin ((juce::int64) piece, claimed - held);
        const bool whole = reader.read (&block, 0, n, held, true, stereo);

        if (held + n > mono.getNumSamples())
            mono.setSize (1, (int) juce::jmin (claimed, juce::jmax (held + n, juce::jmax ((juce::int64) piece * 16, (juce::int64) mono.getNumSamples() * 2))),
                          true, false, false);

        mono.copyFrom (0, (int) held, block, 0, 0, n);

        if (stereo)
        {
            mono.addFrom (0, (int) held, block, 1, 0, n);
            mono.applyGain (0, (int) held, n, 0.5f);
        }

        const bool ranOut = takeRunOut (reader) || ! whole;
        const auto ended = decoded.afterRead (ranOut, block.getArrayOfReadPointers(), block.getNumChannels(), held, n);
        held += n;

        if (ended && decoded.getSearchEnd() < claimed)
        {
            held = decoded.getEnd();
            break;
        }
    }

    if (held != mono.getNumSamples())
        mono.setSize (1, (int) held, true, false, false);

    // The reader now says what the sound holds; the claim is kept for the block to tell.
    if (held < claimed)
        holdTo (reader, held, claimed);

    return juce::Result::ok();
}

juce::String SoundFiles::describeShortfall (const juce::AudioFormatReader& reader, const juce::String& name)
{
    const auto* watch = dynamic_cast<const RunOutWatch*> (reader.input);
    return watch != nullptr ? describeShortfall (reader.lengthInSamples, watch->claimedFrames, reader.sampleRate, name) : juce::String();
}

juce::String SoundFiles::describeShortfall (juce::int64 held, juce::int64 claimed, double rate, const juce::String& name)
{
    if (claimed <= held)
        return {};

    return "The sound \"" + name + "\" is shorter than its header says: it holds " + lengthText (held, rate)
         + " of the " + lengthText (claimed, rate) + " the header claims";
}

void SoundFiles::holdTo (juce::AudioFormatReader& reader, juce::int64 held, juce::int64 claimed)
{
    if (auto* watch = dynamic_cast<RunOutWatch*> (reader.input); watch != nullptr && watch->claimedFrames < claimed)
        watch->claimedFrames = claimed;
    reader.lengthInSamples = held;
}

bool SoundFiles::takeRunOut (juce::AudioFormatReader& reader) noexcept
{
    auto* watch = dynamic_cast<RunOutWatch*> (reader.input);
    return watch != nullptr && std::exchange (watch->ranOut, false);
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
