/*
 * Loads sounds for the blocks that play them and counts play and stop requests for the audio
 * thread. loadSound opens a file at once through loadFile, or starts a fetch whose answer comes
 * back through fetched. Either way a result ends in the subclass's soundOpened or dropSound, with
 * the status set just before, so that soundOpened can still replace it with a finding of its own.
 * openedFile or openedBytes remembers the source for reopen.
 */
#include "blocks/audio/SoundBlock.h"
#include "blocks/audio/SoundFiles.h"

namespace deduvave
{

SoundBlock::SoundBlock (const juce::String& typeName, Pins pins,
                        juce::StringArray inputNames, juce::StringArray outputNames,
                        juce::StringArray inputLabels, juce::StringArray outputLabels,
                        const BusesProperties& buses, bool fetchesWebAddresses)
    : AudioBlock (typeName, pins, std::move (inputNames), std::move (outputNames),
                  std::move (inputLabels), std::move (outputLabels), buses),
      fetch ([this] (const juce::String& url, juce::MemoryBlock bytes, const juce::String& error) { fetched (url, std::move (bytes), error); }),
      fetchesWeb (fetchesWebAddresses)
{
    formats.registerBasicFormats();
    installActions ([this] { return getStatus(); }, true, [this] (const BlockGesture&) { addPlayRequest(); });
}

bool SoundBlock::refreshActive()
{
    bool anyOut = false;
    for (int c = 0; c < getNumAudioOuts() && ! anyOut; ++c)
        anyOut = isWired (c, false);
    return setActiveFlag (anyOut);
}

bool SoundBlock::countRowButton (const juce::String& name)
{
    if (name == "Play")
        playRowRequests.fetch_add (1, std::memory_order_acq_rel);
    else if (name == "Stop")
        stopRowRequests.fetch_add (1, std::memory_order_acq_rel);
    else
        return false;
    return true;
}

void SoundBlock::setStatus (const juce::String& text)
{
    // Setting the same text again causes no label refresh.
    if (status == text)
        return;
    status = text;
    raiseLabelRefresh();
}

void SoundBlock::reportShortfall (const juce::AudioFormatReader& reader)
{
    setStatus (SoundFiles::describeShortfall (reader, soundName));
}

void SoundBlock::reportShortfall (juce::int64 held, juce::int64 claimed, double rate)
{
    setStatus (SoundFiles::describeShortfall (held, claimed, rate, soundName));
}

bool SoundBlock::loadFile (const juce::File& file, const juce::String& text)
{
    juce::String problem;
    // Set before the open, because reportShortfall, which soundOpened may call, names the sound by
    // it.
    soundName = text;

    if (SoundFiles::isExistingFile (file))
    {
        if (auto reader = SoundFiles::openFile (formats, file, problem))
        {
            setStatus ({});
            openedFile = file;
            // reopen looks at the bytes first, so bytes left from an earlier fetch would hide this
            // file.
            openedBytes.reset();
            soundOpened ({ std::move (reader), nullptr });
            return true;
        }
    }

    // What the open found is what the file was then; a second look could see another file.
    setStatus (problem.isNotEmpty() ? problem : SoundFiles::describeFailure (text, file));
    return false;
}

SoundBlock::Opened SoundBlock::reopen()
{
    // The reader reads straight from these bytes, so a share of them goes with it and keeps them
    // alive after another sound is loaded here.
    if (openedBytes != nullptr)
        return { SoundFiles::openMemory (formats, *openedBytes), openedBytes };

    juce::String problem;
    return { SoundFiles::isExistingFile (openedFile) ? SoundFiles::openFile (formats, openedFile, problem) : nullptr, nullptr };
}

void SoundBlock::loadSound (const juce::String& text)
{
    // Makes a fetch still under way out of date: fetched compares addresses and ignores its
    // answer.
    fetchingUrl = {};
    const auto file = SoundFiles::resolvePath (text);

    // An existing file wins over a web address. Text that is neither also goes to loadFile, which
    // puts the reason in the status.
    if (SoundFiles::isExistingFile (file) || ! fetchesWeb || ! SoundFiles::isWebAddress (text))
    {
        if (! loadFile (file, text))
            dropSound();
        return;
    }

    // The sound of the old path is not the one asked for: silent until the new one arrives.
    dropSound();
    // Set after dropSound but before the fetch begins, since fetched accepts an answer only for
    // this address.
    fetchingUrl = text;
    setStatus ("Fetching \"" + text + "\"...");
    fetch.fetch (text);
}

void SoundBlock::fetched (const juce::String& url, juce::MemoryBlock bytes, const juce::String& error)
{
    // A later path replaced the one fetched.
    if (url != fetchingUrl)
        return;
    fetchingUrl = {};

    if (error.isEmpty())
    {
        auto data = std::make_shared<const juce::MemoryBlock> (std::move (bytes));
        soundName = url;
        if (auto reader = SoundFiles::openMemory (formats, *data))
        {
            setStatus ({});
            openedFile = juce::File();
            openedBytes = data;
            soundOpened ({ std::move (reader), std::move (data) });
            return;
        }
        setStatus ("The web address \"" + url + "\" sent no sound in a known format");
    }
    else
    {
        setStatus (error);
    }
    // Reached by a failed fetch and by bytes in no known format, each with its status already set.
    dropSound();
}

} // namespace deduvave
