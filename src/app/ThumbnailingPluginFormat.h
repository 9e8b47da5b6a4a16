#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "app/Snapshots.h"
#include "engine/ThreadChecks.h"

namespace deduvave
{

/** A hosted-plug-in format that, while the thumbnail maker's thumbnail flag is on, makes each
    type it finds in a file once more at 44100 Hz / 512 samples and captures its editor. The
    instances live one after the other. Scans run on a worker thread (the capture waits for
    the message thread); on the message thread no thumbnail is made. */
template <typename Format>
class ThumbnailingPluginFormat : public Format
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
            juce::String error;
            auto instance = this->createInstanceFromDescription (*results[i], 44100.0, 512, error);

            if (instance != nullptr && instance->hasEditor())
                snapshots->createSnapshot (*instance, false);
        }
    }

    Snapshots* getSnapshots() const noexcept { return snapshots; }

private:
    Snapshots* const snapshots;
};

using VST3PluginFormatEx = ThumbnailingPluginFormat<juce::VST3PluginFormat>;
using LV2PluginFormatEx  = ThumbnailingPluginFormat<juce::LV2PluginFormat>;

} // namespace deduvave
