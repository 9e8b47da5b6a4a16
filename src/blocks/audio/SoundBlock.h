#pragma once

#include "blocks/audio/AudioBlock.h"
#include "blocks/audio/UrlFetch.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace deduvave
{

/** What the blocks that play recorded sound share: their own format manager, loading a sound
    named by a path (or, where allowed, fetched from a web address without blocking anyone),
    a status line saying why a sound could not be loaded, Alt-click requests counted for the
    audio thread, and activity while an audio output is wired. */
class SoundBlock : public AudioBlock
{
public:
    SoundBlock (const juce::String& typeName, Pins pins,
                juce::StringArray inputNames, juce::StringArray outputNames,
                juce::StringArray inputLabels, juce::StringArray outputLabels,
                const BusesProperties& buses, bool fetchesWebAddresses);

    bool refreshActive() override;

    /** Why the last sound could not be loaded, or what is wrong with the one it plays (a file
        shorter than its header says, at its load or once it was played that far); empty after a
        load that found nothing wrong. Message thread. */
    const juce::String& getStatus()
    {
        takeFindings();
        return status;
    }

    /** True while a web address is being fetched. Message thread. */
    bool isFetching() const { return fetch.isBusy(); }

    juce::AudioFormatManager& getFormats() noexcept { return formats; }

protected:
    /** A sound that opened: its reader, and the bytes it reads from when it came from the web
        (shared with the block, which may open them again). */
    struct Opened
    {
        std::unique_ptr<juce::AudioFormatReader> reader;
        std::shared_ptr<const juce::MemoryBlock> bytes;
    };

    /** Opens the sound a path text names: a file at once, a web address later (the answer
        comes through soundOpened or dropSound, on the message thread). One rule whatever the
        path: the sound before is dropped as the new path is asked for, so the block plays
        nothing it was not asked to play, and its status says why while it has no sound. */
    void loadSound (const juce::String& text);

    /** Opens a file only (no web addresses); false with the status set when it fails. */
    bool loadFile (const juce::File& file, const juce::String& text);

    virtual void soundOpened (Opened sound) = 0;

    /** Opens the sound last opened once more, from its file or the bytes fetched, with a reader
        of its own; none when that fails now. */
    Opened reopen();

    /** The block is to play no sound: a load failed, or a web address is being fetched. */
    virtual void dropSound() = 0;

    void setStatus (const juce::String& text);

    /** Says so in the status when the sound's reader holds less than its header claims
        (by the path or address the sound was loaded from); clears the status otherwise. */
    void reportShortfall (const juce::AudioFormatReader& reader);

    /** Says so in the status when a sound of `claimed` frames at `rate` was found to hold `held`. */
    void reportShortfall (juce::int64 held, juce::int64 claimed, double rate);

    /** Takes into the status what the audio thread found out about the sound it plays since
        the last look. Message thread. */
    virtual void takeFindings() {}

    /** Counts a click on the "Play" or "Stop" row for the audio thread; false for other names. */
    bool countRowButton (const juce::String& name);
    int takePlayRowRequests() noexcept { return playRowRequests.exchange (0, std::memory_order_acq_rel); }
    int takeStopRowRequests() noexcept { return stopRowRequests.exchange (0, std::memory_order_acq_rel); }

    /** Alt-click requests not handled yet; the audio thread takes them all at once. */
    int takePlayRequests() noexcept { return pendingPlayRequests.exchange (0, std::memory_order_acq_rel); }
    void addPlayRequest() noexcept { pendingPlayRequests.fetch_add (1, std::memory_order_acq_rel); }

private:
    void fetched (const juce::String& url, juce::MemoryBlock bytes, const juce::String& error);

    juce::AudioFormatManager formats;
    UrlFetch fetch;
    const bool fetchesWeb;
    juce::String status, fetchingUrl, soundName;
    juce::File openedFile;                                 // the sound's file, or
    std::shared_ptr<const juce::MemoryBlock> openedBytes;  // the bytes fetched for it
    std::atomic<int> pendingPlayRequests { 0 }, playRowRequests { 0 }, stopRowRequests { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundBlock)
};

} // namespace deduvave
