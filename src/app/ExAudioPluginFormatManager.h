#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include "app/Snapshots.h"

#include <memory>

namespace deduvave
{

class DeviceManager;
class InternalPluginFormat;
class IOPluginFormat;
class OutOfProcessScanner;

/** The plug-in formats of the application with the thumbnail maker. Formats are registered in
    this order, which is also the order in which a dropped or scanned file is offered to them:
    "LV2" and "VST3" (hosted plug-ins, with editor thumbnails while scanning), "Internal" (the
    block catalogue) and "I/O" (the device nodes). There is no VST2 format.

    Message thread, except loadPlugins (start-up worker thread allowed). */
class ExAudioPluginFormatManager : public juce::AudioPluginFormatManager
{
public:
    ExAudioPluginFormatManager();
    ~ExAudioPluginFormatManager();

    Snapshots& getSnapshots() noexcept                       { return snapshots; }

    /** Creates and registers the four formats in order; the settings (may be null) go to the
        block and device formats, which need them for their blocks. Call once. */
    void registerFormats (juce::ApplicationProperties* settings);

    InternalPluginFormat* getInternalFormat() const noexcept { return internalFormat; }
    IOPluginFormat* getDeviceFormat() const noexcept         { return deviceFormat; }

    /** The names of the formats a user can scan, in registration order ("LV2", "VST3"). */
    juce::StringArray getScannableFormatNames();

    /** Makes the list test hosted plug-in files in child processes (scans and drops alike), so
        a plug-in that crashes or hangs cannot take the application down. Replaces the list's
        custom scanner: never while that list is being scanned. The returned scanner belongs to
        the list. Message thread. */
    OutOfProcessScanner& useOutOfProcessScanning (juce::KnownPluginList& list);

    //==============================================================================
    /** The data folder beside the settings file: "Deduvave Veduroz". */
    static juce::File getDataFolder (const juce::PropertiesFile::Options& settingsOptions);

    /** Brings the known-plug-in list up to date at start-up:
        creates the data folder (it becomes the thumbnails folder); restores "pluginList";
        drops stale MIDI device types and nameless types; adds the device types of the given
        enabled MIDI ports and the block catalogue; drops "Internal" types that the catalogue
        no longer has or has in another version; adds what is new, each with a thumbnail job
        posted to the message thread (every type gets one when "testLoadingPlugins" is on);
        sorts by name. Returns the block-type list (device types, then the catalogue).
        The formats must be registered. Any thread but the audio thread. */
    juce::Array<juce::PluginDescription> loadPlugins (juce::KnownPluginList& list,
                                                      juce::ApplicationProperties& settings,
                                                      const juce::StringArray& enabledMidiInputs,
                                                      const juce::StringArray& enabledMidiOutputs);

    /** The same, with the MIDI ports the device manager lists and has enabled. */
    juce::Array<juce::PluginDescription> loadPlugins (juce::KnownPluginList& list,
                                                      juce::ApplicationProperties& settings,
                                                      const DeviceManager& devices);

    /** Brings the list's device types ("I/O") in line with the given ones, as the enabled MIDI
        ports change while the application runs: types that are gone leave, new ones are added,
        the rest keep their places (a drag from the block browser names a place). Message thread. */
    static void syncDeviceTypes (juce::KnownPluginList& list, const juce::Array<juce::PluginDescription>& deviceTypes);

    /** The types loadPlugins last posted thumbnail jobs for, in order. */
    juce::Array<juce::PluginDescription> getLastThumbnailJobs() const;

    /** Makes the block's editor and writes its "Internal-" thumbnail; a type that is no block
        (a device type), has no editor or whose editor cannot be made writes nothing. Message thread. */
    void makeBlockThumbnail (const juce::PluginDescription& type);

    /** Writes the list under "pluginList" (the main window does this on each change). */
    static void storePluginList (const juce::KnownPluginList& list, juce::PropertiesFile& settings);

    static constexpr const char* pluginListKey = "pluginList";
    static constexpr const char* testLoadingPluginsKey = "testLoadingPlugins";

    /** Thumbnail jobs posted and not yet run. */
    int getNumPendingThumbnailJobs() const;

private:
    /** Queues the job; the jobs run one per message, so the message thread answers between
        them and work posted meanwhile (the start-up project) does not wait for them all. */
    void postThumbnailJob (const juce::PluginDescription& type);
    void postNextThumbnailJob();
    void runNextThumbnailJob();

    Snapshots snapshots;
    InternalPluginFormat* internalFormat = nullptr;
    IOPluginFormat* deviceFormat = nullptr;

    mutable juce::CriticalSection jobsLock;
    juce::Array<juce::PluginDescription> lastThumbnailJobs, pendingThumbnailJobs;
    bool thumbnailRunnerPosted = false;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExAudioPluginFormatManager)
};

} // namespace deduvave
