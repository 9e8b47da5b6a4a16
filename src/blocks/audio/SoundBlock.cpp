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
    installActions ([this] { return status; }, true, [this] (const juce::MouseEvent&) { addPlayRequest(); });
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
    if (status == text)
        return;
    status = text;
    raiseLabelRefresh();
}

void SoundBlock::reportShortfall (const juce::AudioFormatReader& reader)
{
    setStatus (SoundFiles::describeShortfall (reader, soundName));
}

bool SoundBlock::loadFile (const juce::File& file, const juce::String& text)
{
    juce::String problem;
    soundName = text;

    if (SoundFiles::isExistingFile (file))
    {
        if (auto reader = SoundFiles::openFile (formats, file, problem))
        {
            setStatus ({});
            soundOpened ({ std::move (reader), nullptr });
            return true;
        }
    }

    // What the open found is what the file was then; a second look could see another file.
    setStatus (problem.isNotEmpty() ? problem : SoundFiles::describeFailure (text, file));
    return false;
}

void SoundBlock::loadSound (const juce::String& text)
{
    fetchingUrl = {};
    const auto file = SoundFiles::resolvePath (text);

    if (SoundFiles::isExistingFile (file) || ! fetchesWeb || ! SoundFiles::isWebAddress (text))
    {
        if (! loadFile (file, text))
            dropSound();
        return;
    }

    // The sound of the old path is not the one asked for: silent until the new one arrives.
    dropSound();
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
        auto data = std::make_unique<juce::MemoryBlock> (std::move (bytes));
        soundName = url;
        if (auto reader = SoundFiles::openMemory (formats, *data))
        {
            setStatus ({});
            soundOpened ({ std::move (reader), std::move (data) });
            return;
        }
        setStatus ("The web address \"" + url + "\" sent no sound in a known format");
    }
    else
    {
        setStatus (error);
    }
    dropSound();
}

} // namespace deduvave
