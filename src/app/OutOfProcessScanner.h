#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace deduvave
{

class Snapshots;

/** Tests plug-in files for the known-plug-in list in a child process (PluginScanChild), one
    child per file: a plug-in that crashes, or does not answer within the time-out, takes
    only its child down; the list then blacklists the file. Cancelling the scan (the worker's
    exit request) kills the child at once: that file counts as abandoned, not as failed.
    Formats the child does not know are scanned in this process.

    Called by the list from the scanning worker and from file drops: thread-safe. */
class OutOfProcessScanner : public juce::KnownPluginList::CustomScanner
{
public:
    /** The thumbnail maker is read for its flag and folder; it must outlive this. */
    explicit OutOfProcessScanner (Snapshots& thumbnailMaker);

    bool findPluginTypesFor (juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& result,
                             const juce::String& fileOrIdentifier) override;

    /** How long one file may take (default 60 s; with thumbnails each type may take ~10 s more). */
    void setTimeoutMs (int milliseconds) noexcept   { timeoutMs = milliseconds; }
    int getTimeoutMs() const noexcept               { return timeoutMs; }

    /** The folders of the format's current scan (LV2 finds its URIs among them). */
    void setSearchPath (const juce::String& formatName, const juce::FileSearchPath& path);

    /** The program and first arguments that start a child: this executable. */
    static juce::StringArray defaultChildCommand();

    /** Files whose test was cut short by an exit request, since the last call; clears the record. */
    juce::StringArray takeAbandonedFiles();

    /** The plug-ins a thumbnail scan made no thumbnail for, as lines "<name>: <reason>", since
        the last call; clears the record. */
    juce::StringArray takeThumbnailSkips();

private:
    juce::CriticalSection lock;
    Snapshots& snapshots;
    std::atomic<int> timeoutMs { 60000 };
    juce::StringPairArray searchPaths;
    juce::StringArray childCommand;
    juce::StringArray abandoned, thumbnailSkips;
};

} // namespace deduvave
