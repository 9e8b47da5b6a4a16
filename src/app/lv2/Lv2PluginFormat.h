#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace deduvave
{

/** LV2 plug-ins, hosted through lilv (Lv2PluginInstance). A plug-in is named by its URI, as
    projects and plug-in lists have always named it (format "LV2", the URI as the file or
    identifier, the URI's hash as its id). The LV2 path (`LV2_PATH`, else the usual folders)
    is read once per process; a scan of other folders reads their new bundles once. */
class Lv2PluginFormat : public juce::AudioPluginFormat
{
public:
    Lv2PluginFormat() = default;

    static juce::String getFormatName()                                   { return "LV2"; }
    juce::String getName() const override                                 { return getFormatName(); }

    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String& fileOrIdentifier) override;
    bool fileMightContainThisPluginType (const juce::String& fileOrIdentifier) override;
    juce::String getNameOfPluginFromIdentifier (const juce::String& fileOrIdentifier) override;
    bool pluginNeedsRescanning (const juce::PluginDescription&) override   { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override;
    bool canScanForPlugins() const override                               { return true; }
    bool isTrivialToScan() const override                                 { return false; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool recursive, bool allowAsync) override;
    juce::FileSearchPath getDefaultLocationsToSearch() override;

private:
    void createPluginInstance (const juce::PluginDescription&, double initialSampleRate, int initialBufferSize,
                               PluginCreationCallback) override;
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lv2PluginFormat)
};

} // namespace deduvave
