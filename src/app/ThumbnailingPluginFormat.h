#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "app/Snapshots.h"
#include "app/lv2/Lv2PluginFormat.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

/** The plug-ins a thumbnail scan found but made no thumbnail for, each with the reason, as
    lines "<name>: <reason>". Any thread. */
class ThumbnailSkips
{
public:
    virtual ~ThumbnailSkips() = default;

    void addSkip (const juce::String& pluginName, const juce::String& reason)
    {
        const juce::ScopedLock sl (skipsLock);
        skips.add (pluginName + ": " + reason);
    }

    /** The lines since the last call; clears them. */
    juce::StringArray takeSkips()
    {
        const juce::ScopedLock sl (skipsLock);
        auto taken = skips;
        skips.clear();
        return taken;
    }

private:
    juce::CriticalSection skipsLock;
    juce::StringArray skips;
};

/** A hosted-plug-in format that, while the thumbnail maker's thumbnail flag is on, makes each
    type it finds in a file once more at 44100 Hz / 512 samples and captures its editor. The
    instances live one after the other. Scans run on a worker thread (the capture waits for
    the message thread); on the message thread no thumbnail is made. A type that gets no
    thumbnail is recorded with the reason (ThumbnailSkips). */
template <typename Format>
class ThumbnailingPluginFormat : public Format,
                                 public ThumbnailSkips
{
public:
    /** The thumbnail maker is not owned and may be null (no thumbnails). */
    explicit ThumbnailingPluginFormat (Snapshots* thumbnailMaker) : snapshots (thumbnailMaker) {}

    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results, const juce::String& fileOrIdentifier) override
    {
        const int first = results.size();
        Format::findAllTypesForFile (results, fileOrIdentifier);

        if (snapshots == nullptr || ! snapshots->getThumbnailFlag()
             || ThreadChecks::isMessageThread())
            return;

        for (int i = first; i < results.size(); ++i)
        {
            const auto& type = *results[i];
            juce::String error;
            auto instance = this->createInstanceFromDescription (type, 44100.0, 512, error);

            if (instance == nullptr)
                addSkip (type.name, "it could not be opened" + (error.isNotEmpty() ? " (" + error.trim() + ")" : juce::String()));
            else if (! instance->hasEditor())
                addSkip (type.name, "it has no editor");
            else if (const auto captured = snapshots->createSnapshot (*instance, true); captured.failed())
                addSkip (type.name, captured.getErrorMessage());
        }
    }

    Snapshots* getSnapshots() const noexcept { return snapshots; }

private:
    Snapshots* const snapshots;
};

using VST3PluginFormatEx = ThumbnailingPluginFormat<juce::VST3PluginFormat>;
using LV2PluginFormatEx  = ThumbnailingPluginFormat<Lv2PluginFormat>;

} // namespace deduvave
