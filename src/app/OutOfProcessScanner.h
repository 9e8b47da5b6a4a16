#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "app/ScanVerdicts.h"

namespace deduvave
{

class Snapshots;

/** Tests plug-in files for the known-plug-in list in a child process (PluginScanChild), one
    child per file: a plug-in that crashes, or does not answer within the time-out, takes
    only its child down; the list then blacklists the file, and the reason is kept for the
    plug-in manager. The child also tries each plug-in as the host will use it (PluginTrial). Cancelling the scan (the worker's
    exit request) kills the child at once: that file counts as abandoned, not as failed.
    Formats the child does not know are scanned in this process.

    The list blacklists a file on the calling thread, without a lock, while the message thread
    reads the blacklist: so only a refusal on the message thread lets the list blacklist. One
    on another thread (a scan's worker) reports nothing found and waits in takeBlacklistings()
    for the scan to add it on the message thread.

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

    /** The files blacklisted since the last call, each with the reason (kind "crashed (SIGSEGV)"
        with detail "while <plug-in>: processing audio and MIDI", "hung", "refused at load"
        with the loader's message); clears the record. */
    juce::Array<ScanVerdicts::Verdict> takeRefusals();

    /** Files in which nothing was found, with what the plug-in's loader said, since the last
        call; clears the record. */
    juce::StringPairArray takeLoadFailures();

    /** Whether a refusal off the message thread named the file and it still waits to be blacklisted. */
    bool awaitsBlacklisting (const juce::String& file) const;

    /** The files refused off the message thread since the last call, in the order they were
        refused, for the message thread to blacklist; clears the record. */
    juce::StringArray takeBlacklistings();

    static juce::String signalName (int signal);

    /** The plug-ins a thumbnail scan made no thumbnail for, as lines "<name>: <reason>", since
        the last call; clears the record. */
    juce::StringArray takeThumbnailSkips();

private:
    bool refuse (const ScanVerdicts::Verdict&);

    juce::CriticalSection lock;

    /** What a list holds, taken out of it under the lock (the scan threads add to it). */
    template <typename List>
    List takeUnderLock (List& list)
    {
        const juce::ScopedLock sl (lock);
        auto taken = list;
        list.clear();
        return taken;
    }

    Snapshots& snapshots;
    std::atomic<int> timeoutMs { 60000 };
    juce::StringPairArray searchPaths;
    juce::StringArray childCommand;
    juce::StringArray abandoned, thumbnailSkips, toBlacklist;
    juce::Array<ScanVerdicts::Verdict> refusals;
    juce::StringPairArray loadFailures { false };   // keys are paths: case counts
};

} // namespace deduvave
