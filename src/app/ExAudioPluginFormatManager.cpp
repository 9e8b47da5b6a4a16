/*
 * Registers the plug-in formats, rebuilds the known-plug-in list at start-up and makes block
 * thumbnails as queued message-thread jobs. registerFormats has to run before loadPlugins, which
 * relies on the two format pointers it sets. Since loadPlugins may run on a worker thread, the job
 * arrays and the runner flag it shares with the message thread are guarded by jobsLock.
 */
#include "app/ExAudioPluginFormatManager.h"
#include "app/OutOfProcessScanner.h"
#include "app/ThumbnailingPluginFormat.h"
#include "catalogue/IOPluginFormat.h"
#include "catalogue/InternalPluginFormat.h"
#include "devices/DeviceManager.h"

#include <utility>

namespace deduvave
{

ExAudioPluginFormatManager::ExAudioPluginFormatManager() = default;

ExAudioPluginFormatManager::~ExAudioPluginFormatManager()
{
    // Expires the token that posted callbacks check, so one still waiting in the message queue
    // does nothing instead of using a destroyed object.
    alive.reset();
}

void ExAudioPluginFormatManager::registerFormats (juce::ApplicationProperties* settings)
{
    jassert (getNumFormats() == 0);

    addFormat (new LV2PluginFormatEx (&snapshots));
    addFormat (new VST3PluginFormatEx (&snapshots));
    // The base manager owns each format passed to addFormat; this raw pointer only gives access to
    // the block-specific calls and must not be deleted here.
    internalFormat = new InternalPluginFormat (settings);
    addFormat (internalFormat);
    deviceFormat = new IOPluginFormat (settings);
    addFormat (deviceFormat);
}

juce::StringArray ExAudioPluginFormatManager::getScannableFormatNames()
{
    juce::StringArray names;
    for (auto* format : getFormats())
        if (format->canScanForPlugins())
            names.add (format->getName());
    return names;
}

OutOfProcessScanner& ExAudioPluginFormatManager::useOutOfProcessScanning (juce::KnownPluginList& list)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto scanner = std::make_unique<OutOfProcessScanner> (snapshots);
    // The reference is taken before the move empties the unique_ptr; the scanner object itself
    // stays where it is, now owned by the list.
    auto& installed = *scanner;
    list.setCustomScanner (std::move (scanner));
    return installed;
}

juce::File ExAudioPluginFormatManager::getDataFolder (const juce::PropertiesFile::Options& settingsOptions)
{
    return settingsOptions.getDefaultFile().getParentDirectory().getChildFile ("Deduvave Veduroz");
}

//==============================================================================
juce::Array<juce::PluginDescription> ExAudioPluginFormatManager::loadPlugins (juce::KnownPluginList& list,
                                                                              juce::ApplicationProperties& settings,
                                                                              const DeviceManager& devices)
{
    // Only ports that are both listed (present) and enabled.
    auto presentAndEnabled = [] (const juce::StringArray& present, const juce::StringArray& enabled)
    {
        juce::StringArray names;
        // With ports A and B present and B and C enabled, only B is returned.
        for (auto& name : present)
            if (enabled.contains (name))
                names.add (name);
        return names;
    };

    return loadPlugins (list, settings,
                        presentAndEnabled (devices.getMidiInputDeviceNames(), devices.getEnabledMidiInputs()),
                        presentAndEnabled (devices.getMidiOutputDeviceNames(), devices.getEnabledMidiOutputs()));
}

juce::Array<juce::PluginDescription> ExAudioPluginFormatManager::loadPlugins (juce::KnownPluginList& list,
                                                                              juce::ApplicationProperties& settings,
                                                                              const juce::StringArray& enabledMidiInputs,
                                                                              const juce::StringArray& enabledMidiOutputs)
{
    jassert (internalFormat != nullptr && deviceFormat != nullptr);
    {
        // Only the record of the last run is cleared; jobs still pending from an earlier call stay
        // queued and run.
        const juce::ScopedLock sl (jobsLock);
        lastThumbnailJobs.clear();
    }

    // Data folder: a failure only means no thumbnails.
    const auto dataFolder = getDataFolder (settings.getStorageParameters());
    dataFolder.createDirectory();
    snapshots.setThumbnailsFolder (dataFolder);

    auto* user = settings.getUserSettings();

    if (user != nullptr)
        if (auto xml = user->getXmlValue (pluginListKey))
            list.recreateFromXml (*xml);

    auto removeWhere = [&list] (auto&& predicate)
    {
        // getTypes returns a copy, so removing entries from the list does not disturb the loop or
        // the references into it.
        const auto types = list.getTypes();
        for (int i = types.size(); --i >= 0;)
            if (predicate (types.getReference (i)))
                list.removeType (types.getReference (i));
    };

    // A saved list can name ports that are now off or gone. Dropping every stored MIDI type before
    // the current ones are added leaves just the enabled ports.
    removeWhere ([] (const juce::PluginDescription& d) { return d.category == "MIDI Input" || d.category == "MIDI Output"; });
    removeWhere ([] (const juce::PluginDescription& d) { return d.name.isEmpty(); });

    juce::Array<juce::PluginDescription> blockTypes;
    deviceFormat->setDevicePlugins (enabledMidiInputs, enabledMidiOutputs);
    deviceFormat->getAllTypes (blockTypes);

    for (auto& type : blockTypes)
        list.addType (type);

    // The catalogue is appended after the device types already in the array, which gives the order
    // the caller gets back.
    internalFormat->getAllTypes (blockTypes);

    removeWhere ([&blockTypes] (const juce::PluginDescription& d)
    {
        if (d.pluginFormatName != "Internal")
            return false;

        // The first type with the same name decides. A stored block with version 1.0 against 1.1
        // in the catalogue is removed here, then counts as new in the loop below and gets a fresh
        // thumbnail.
        for (auto& type : blockTypes)
            if (type.name == d.name)
                return type.version != d.version;

        return true;
    });

    const bool testLoading = user != nullptr && user->getBoolValue (testLoadingPluginsKey, false);

    // Device types were added above, so they are found here and get a job only when testLoading is
    // on; makeBlockThumbnail then ignores them.
    for (auto& type : blockTypes)
    {
        if (list.getTypeForIdentifierString (type.createIdentifierString()) == nullptr)
        {
            list.addType (type);
            postThumbnailJob (type);
        }
        else if (testLoading)
        {
            postThumbnailJob (type);
        }
    }

    list.sort (juce::KnownPluginList::sortAlphabetically, true);
    return blockTypes;
}

void ExAudioPluginFormatManager::syncDeviceTypes (juce::KnownPluginList& list, const juce::Array<juce::PluginDescription>& deviceTypes)
{
    auto isWanted = [&deviceTypes] (const juce::PluginDescription& d)
    {
        const auto id = d.createIdentifierString();
        for (auto& wanted : deviceTypes)
            if (wanted.createIdentifierString() == id)
                return true;
        return false;
    };

    // Types are matched by identifier string. With A and B listed and B and C wanted, A is
    // removed, B is left untouched and C is added.
    const auto types = list.getTypes();
    for (int i = types.size(); --i >= 0;)
        if (types.getReference (i).pluginFormatName == "I/O" && ! isWanted (types.getReference (i)))
            list.removeType (types.getReference (i));

    for (auto& type : deviceTypes)
        if (list.getTypeForIdentifierString (type.createIdentifierString()) == nullptr)
            list.addType (type);
}

juce::Array<juce::PluginDescription> ExAudioPluginFormatManager::getLastThumbnailJobs() const
{
    const juce::ScopedLock sl (jobsLock);
    return lastThumbnailJobs;
}

int ExAudioPluginFormatManager::getNumPendingThumbnailJobs() const
{
    const juce::ScopedLock sl (jobsLock);
    return pendingThumbnailJobs.size();
}

void ExAudioPluginFormatManager::postThumbnailJob (const juce::PluginDescription& type)
{
    bool startRunner = false;
    {
        const juce::ScopedLock sl (jobsLock);
        lastThumbnailJobs.add (type);
        pendingThumbnailJobs.add (type);
        // The exchange sets the flag and yields its old value: of three jobs posted in a row, the
        // first sees false and starts the runner, the other two only join the queue.
        startRunner = ! std::exchange (thumbnailRunnerPosted, true);
    }

    if (startRunner)
        postNextThumbnailJob();
}

void ExAudioPluginFormatManager::postNextThumbnailJob()
{
    // The callback holds a weak reference, so it does not keep the token alive after the
    // destructor has reset it.
    juce::MessageManager::callAsync ([token = std::weak_ptr<bool> (alive), this]
    {
        if (token.lock() != nullptr)
            runNextThumbnailJob();
    });
}

void ExAudioPluginFormatManager::runNextThumbnailJob()
{
    juce::PluginDescription type;
    bool more = false;
    {
        const juce::ScopedLock sl (jobsLock);
        if (pendingThumbnailJobs.isEmpty())
        {
            thumbnailRunnerPosted = false;
            return;
        }
        type = pendingThumbnailJobs.removeAndReturn (0);
        more = ! pendingThumbnailJobs.isEmpty();
        // The flag changes under the same lock as the queue. If it were cleared later, a job added
        // in between would see a runner that is about to stop and would stay stranded.
        thumbnailRunnerPosted = more;
    }

    // Runs without the lock, so a thread posting jobs does not wait while an editor is built and
    // drawn.
    makeBlockThumbnail (type);

    if (more)
        postNextThumbnailJob();
}

void ExAudioPluginFormatManager::makeBlockThumbnail (const juce::PluginDescription& type)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (internalFormat == nullptr || type.pluginFormatName != internalFormat->getName())
        return;

    auto instance = internalFormat->createInstance (type.name, type.category, 44100.0, 256);

    if (instance == nullptr || ! instance->hasEditor())
        return;

    // The editor is declared after the instance and is therefore deleted first, as an editor must
    // not outlive its processor.
    if (std::unique_ptr<juce::AudioProcessorEditor> editor { instance->createEditorIfNeeded() })
        snapshots.createSnapshot (*editor, instance->getName(), type.pluginFormatName);
}

void ExAudioPluginFormatManager::storePluginList (const juce::KnownPluginList& list, juce::PropertiesFile& settings)
{
    // When no XML is produced, the value stored earlier is kept.
    if (auto xml = list.createXml())
        settings.setValue (pluginListKey, xml.get());
}

} // namespace deduvave
