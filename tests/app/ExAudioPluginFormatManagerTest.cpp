/*
 * Exercises the plug-in format manager against temporary settings: which formats it registers,
 * what a load puts in the known-plugin list, and which types get thumbnail jobs. A load takes
 * device names and the list stored in the user settings, fills the caller's list and returns the
 * block types. Anything a test wants treated as left from an earlier start must therefore be
 * stored before it loads. Thumbnail jobs run later on the message thread, so tests read the last
 * load's job list at once but pump messages before looking for files.
 */
#include "app/ExAudioPluginFormatManager.h"
#include "catalogue/InternalPluginFormat.h"
#include "support/MessagePump.h"
#include "look/LookTestSupport.h"

#include <gtest/gtest.h>

using namespace deduvave;
using namespace deduvave::test;

namespace ex_audio_plugin_format_manager_test
{

namespace
{
juce::StringArray namesOf (const juce::Array<juce::PluginDescription>& types)
{
    juce::StringArray names;
    for (auto& t : types)
        names.add (t.name);
    return names;
}

// Only the fields set here differ from a default description. A VST3 gets a path built from its
// name, so "ZamComp" becomes "/usr/lib/vst3/ZamComp.vst3"; other formats use the bare name as
// identifier.
juce::PluginDescription describe (const juce::String& name, const juce::String& format, const juce::String& category = {},
                                  const juce::String& version = {})
{
    juce::PluginDescription d;
    d.name = d.descriptiveName = name;
    d.fileOrIdentifier = format == "VST3" ? "/usr/lib/vst3/" + name + ".vst3" : name;
    d.pluginFormatName = format;
    d.category = category;
    d.version = version;
    return d;
}

// Name and format must both match, so a block and a device that share a name are told apart.
bool containsType (const juce::KnownPluginList& list, const juce::String& name, const juce::String& format)
{
    for (auto& t : list.getTypes())
        if (t.name == name && t.pluginFormatName == format)
            return true;
    return false;
}

// Members are built in declaration order and destroyed in reverse, so the settings exist before
// the formats are registered with them and outlive both formats and list.
struct Rig
{
    Rig() { formats.registerFormats (&temp.settings); }

    // Fills the shared list, which keeps its types between calls; a test that imitates a second
    // start passes a new list to loadPlugins instead.
    juce::Array<juce::PluginDescription> load (juce::StringArray inputs = {}, juce::StringArray outputs = {})
    {
        return formats.loadPlugins (list, temp.settings, inputs, outputs);
    }

    void store (const juce::KnownPluginList& stored)
    {
        ExAudioPluginFormatManager::storePluginList (stored, temp.user());
    }

    TempSettings temp;
    ExAudioPluginFormatManager formats;
    juce::KnownPluginList list;
};
}

TEST (ExAudioPluginFormatManager, RegistersTheFormatsInOrderWithoutVst2)
{
    ExAudioPluginFormatManager formats;
    formats.registerFormats (nullptr);

    juce::StringArray names;
    for (auto* format : formats.getFormats())
        names.add (format->getName());

    EXPECT_EQ (names, juce::StringArray ({ "LV2", "VST3", "Internal", "I/O" }));
    EXPECT_EQ (formats.getScannableFormatNames(), juce::StringArray ({ "LV2", "VST3" }));
    ASSERT_NE (formats.getInternalFormat(), nullptr);
    EXPECT_EQ (formats.getInternalFormat()->getName(), "Internal");
    // The cast brings the device format to the base pointer type that getFormat returns; index 3
    // is "I/O" in the order checked above.
    EXPECT_EQ ((juce::AudioPluginFormat*) formats.getDeviceFormat(), formats.getFormat (3));
}

TEST (ExAudioPluginFormatManager, FirstStartListsDevicesAndBlocksSortedWithAThumbnailJobPerBlock)
{
    // Nothing is stored beforehand, which makes this load a first start.
    Rig rig;
    const auto blockTypes = rig.load ({ "Keys" }, { "Synth" });

    const auto dataFolder = rig.temp.folder.getChildFile ("Deduvave Veduroz");
    EXPECT_TRUE (dataFolder.isDirectory());
    EXPECT_EQ (rig.formats.getSnapshots().getThumbnailsFolder(), dataFolder);

    // Device types first in the block-type list, then the catalogue; all of them in the list.
    juce::Array<juce::PluginDescription> catalogue;
    rig.formats.getInternalFormat()->getAllTypes (catalogue);
    ASSERT_GT (catalogue.size(), 0);
    ASSERT_EQ (blockTypes.size(), catalogue.size() + 6);
    EXPECT_EQ (blockTypes[0].name, "Keys");
    EXPECT_EQ (blockTypes[1].name, "Synth");
    EXPECT_EQ (rig.list.getNumTypes(), blockTypes.size());
    EXPECT_TRUE (containsType (rig.list, "Keys", "I/O"));

    auto names = namesOf (rig.list.getTypes());
    auto sorted = names;
    sorted.sortNatural();
    // Compared in lower case because the natural sort ignores case, so names differing only in
    // case may come in either order.
    EXPECT_EQ (names.joinIntoString ("|").toLowerCase(), sorted.joinIntoString ("|").toLowerCase());

    // The device types came in before the new-type pass: only blocks get jobs.
    const auto jobs = rig.formats.getLastThumbnailJobs();
    EXPECT_EQ (jobs.size(), catalogue.size());
    for (auto& job : jobs)
        EXPECT_EQ (job.pluginFormatName, "Internal") << job.name;

    // The jobs run on the message thread and write "Internal-" thumbnails of blocks with editors.
    pumpUntil ([&] { return dataFolder.getNumberOfChildFiles (juce::File::findFiles) > 0; }, 10000);
    // The wait ends at the first file, so messages already queued are delivered before the folder
    // is listed.
    deliverPendingMessages();
    const auto files = dataFolder.findChildFiles (juce::File::findFiles, false, "*.jpg");
    EXPECT_GT (files.size(), 0);
    for (auto& file : files)
        EXPECT_TRUE (file.getFileName().startsWith ("com.deduvave.veduroz.Internal-")) << file.getFileName();
}

TEST (ExAudioPluginFormatManager, ReconcilesTheStoredList)
{
    Rig rig;
    juce::Array<juce::PluginDescription> catalogue;
    rig.formats.getInternalFormat()->getAllTypes (catalogue);
    // Two blocks are needed: one stored with an outdated version, the other unchanged.
    ASSERT_GE (catalogue.size(), 2);

    auto oldVersion = catalogue[0];
    oldVersion.version = "0.0.0-old";
    const auto current = catalogue[1];

    juce::KnownPluginList stored;
    stored.addType (oldVersion);
    stored.addType (current);
    stored.addType (describe ("Gone Block", "Internal"));
    // Hosted plug-ins are kept, so the empty name is what sets this entry apart from ZamComp
    // below.
    stored.addType (describe ("", "VST3"));
    stored.addType (describe ("Unplugged Keys", "I/O", "MIDI Input"));
    stored.addType (describe ("Old Out", "I/O", "MIDI Output"));
    stored.addType (describe ("ZamComp", "VST3", "Dynamics"));
    stored.addToBlacklist ("/usr/lib/vst3/Broken.vst3");
    rig.store (stored);

    // Only "Keys" is connected, so neither stored device has a match.
    rig.load ({ "Keys" }, {});

    EXPECT_TRUE (containsType (rig.list, "ZamComp", "VST3")) << "hosted plug-ins are kept";
    EXPECT_FALSE (containsType (rig.list, "Gone Block", "Internal")) << "a block the catalogue lost goes";
    EXPECT_FALSE (containsType (rig.list, "Unplugged Keys", "I/O"));
    EXPECT_FALSE (containsType (rig.list, "Old Out", "I/O"));
    EXPECT_TRUE (containsType (rig.list, "Keys", "I/O"));
    EXPECT_TRUE (rig.list.getBlacklistedFiles().contains ("/usr/lib/vst3/Broken.vst3"));
    for (auto& t : rig.list.getTypes())
        EXPECT_TRUE (t.name.isNotEmpty());

    // The old version came back at the catalogue's version, with a new job; the current one has none.
    int sameName = 0;
    for (auto& t : rig.list.getTypes())
        if (t.name == oldVersion.name && t.pluginFormatName == "Internal")
        {
            ++sameName;
            EXPECT_EQ (t.version, catalogue[0].version);
        }
    EXPECT_EQ (sameName, 1);

    const auto jobNames = namesOf (rig.formats.getLastThumbnailJobs());
    EXPECT_TRUE (jobNames.contains (oldVersion.name));
    EXPECT_FALSE (jobNames.contains (current.name));
    // Every block gets a job except the one stored at its current version. With 10 in the
    // catalogue, 8 were not stored and 1 was outdated, giving 9.
    EXPECT_EQ (jobNames.size(), catalogue.size() - 1);
}

TEST (ExAudioPluginFormatManager, TestLoadingPluginsGivesEveryTypeAJobAtEveryStart)
{
    Rig rig;
    const auto first = rig.load ({ "Keys" }, {});
    rig.store (rig.list);
    rig.temp.user().setValue ("testLoadingPlugins", true);

    // An empty list stands for the next start, so what it holds comes from the settings and this
    // load alone.
    juce::KnownPluginList fresh;
    const auto second = rig.formats.loadPlugins (fresh, rig.temp.settings, juce::StringArray ({ "Keys" }), {});
    // The returned types include the device ones, so with the flag on they get jobs too, unlike at
    // a first start.
    EXPECT_EQ (rig.formats.getLastThumbnailJobs().size(), second.size());

    rig.temp.user().setValue ("testLoadingPlugins", false);
    juce::KnownPluginList third;
    rig.formats.loadPlugins (third, rig.temp.settings, juce::StringArray ({ "Keys" }), {});
    // With the flag off, every type is already in the stored list at its current version, so none
    // counts as new.
    EXPECT_EQ (rig.formats.getLastThumbnailJobs().size(), 0);
    // Drains the queued messages while the rig and its temporary settings still exist.
    deliverPendingMessages();
}

TEST (ExAudioPluginFormatManager, StoresTheListUnderPluginList)
{
    Rig rig;
    juce::KnownPluginList list;
    list.addType (describe ("ZamComp", "VST3", "Dynamics"));
    ExAudioPluginFormatManager::storePluginList (list, rig.temp.user());

    const auto xml = rig.temp.user().getXmlValue ("pluginList");
    // Stops here on null, since the checks below dereference the element.
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("KNOWNPLUGINS"));
    // Each type is one child element; blacklisted files would add children too, but this list has
    // none.
    EXPECT_EQ (xml->getNumChildElements(), 1);
}

} // namespace ex_audio_plugin_format_manager_test
