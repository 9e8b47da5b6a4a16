// A project naming an LV2 plug-in that the plug-in scan blacklisted opens without it: the plug-in's
// library is never loaded, the open's problem list gives the scan's reason, and the rest of the
// project plays. Cleared from the blacklist, the same plug-in loads and plays. A block copied
// before its plug-in was blacklisted is refused when pasted.
#include "app/BlocksManager.h"
#include "app/OpenerRecorder.h"
#include "app/OutOfProcessScanner.h"
#include "app/PluginScanner.h"
#include "app/ScanVerdicts.h"
#include "app/lv2/Lv2PluginFormat.h"
#include "document/DocumentFixture.h"
#include "engine/threads/ThreadChecks.h"
#include "MainWindowRig.h"
#include "support/BuildFolders.h"
#include "support/GraphHarness.h"

#include <gtest/gtest.h>
#include <cmath>
#include <dlfcn.h>

namespace deduvave::test::blacklisted_plugin_path_test
{

namespace
{
/** Bundles of our own LV2 fixture (tests/fixtures/test_lv2.c), one plug-in each, each with a
    copy of the library of its own: whether that copy was ever loaded tells whether the plug-in
    was ever made (the fixture is never unloaded once loaded). */
struct OwnBundles
{
    OwnBundles()  { folder.createDirectory(); }
    ~OwnBundles() { folder.deleteRecursively(); }

    /** The bundle's library. */
    juce::File add (const juce::String& uri, const juce::String& name)
    {
        const auto bundle = folder.getChildFile ("deduvave-" + uri.fromLastOccurrenceOf (":", false, false) + ".lv2");
        const auto library = bundle.getChildFile ("test_lv2.so");
        EXPECT_TRUE (bundle.createDirectory());
        EXPECT_TRUE (buildFolder().getChildFile ("fixtures/test_lv2.so").copyFileTo (library));
        EXPECT_TRUE (bundle.getChildFile ("manifest.ttl").replaceWithText (
            "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
            "<" + uri + "> a lv2:Plugin ; lv2:binary <test_lv2.so> ; doap:name \"" + name + "\" ;\n"
            "  lv2:port [ a lv2:AudioPort , lv2:InputPort ; lv2:index 0 ; lv2:symbol \"in\" ; lv2:name \"In\" ] ,\n"
            "           [ a lv2:AudioPort , lv2:OutputPort ; lv2:index 1 ; lv2:symbol \"out\" ; lv2:name \"Out\" ] .\n"));
        return library;
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("deduvave-blacklisted-" + juce::Uuid().toString());
};

bool everLoaded (const juce::File& library)
{
    void* handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose (handle);
    return handle != nullptr;
}

const juce::String audioInput =
    "<FILTER xAsInt=\"0\" yAsInt=\"0\" bypassed=\"0\" uid=\"3\" parentMacro=\"0\" compactView=\"0\" uuid=\"c3cc2282b86140d18595271468805cc9\">"
    "<PLUGIN name=\"Audio Input\" format=\"I/O\" category=\"Audio Input\" manufacturer=\"Deduvave\" version=\"1.5.3\" file=\"\" uniqueId=\"731c4800\""
    " isInstrument=\"0\" fileTime=\"0\" infoUpdateTime=\"0\" numInputs=\"0\" numOutputs=\"2\" isShell=\"0\" hasARAExtension=\"0\" uid=\"731c4800\"/></FILTER>";
const juce::String audioOutput =
    "<FILTER xAsInt=\"600\" yAsInt=\"0\" bypassed=\"0\" uid=\"4\" parentMacro=\"0\" compactView=\"0\" uuid=\"9ddd7763ed5e463f9b832896473893f2\">"
    "<PLUGIN name=\"Audio Output\" format=\"I/O\" category=\"Audio Output\" manufacturer=\"Deduvave\" version=\"1.5.3\" file=\"\" uniqueId=\"8d3eb916\""
    " isInstrument=\"0\" fileTime=\"0\" infoUpdateTime=\"0\" numInputs=\"2\" numOutputs=\"0\" isShell=\"0\" hasARAExtension=\"0\" uid=\"8d3eb916\"/></FILTER>";

juce::String lv2Filter (int uid, const juce::String& uri, const juce::String& name)
{
    return "<FILTER xAsInt=\"300\" yAsInt=\"" + juce::String (uid * 60) + "\" bypassed=\"0\" uid=\"" + juce::String (uid)
         + "\" parentMacro=\"0\" compactView=\"0\" uuid=\"" + juce::String::toHexString (uid) + "e1e8267d533449ed8dde00a90a8904e\">"
           "<PLUGIN name=\"" + name + "\" format=\"LV2\" category=\"Plugin\" manufacturer=\"\" version=\"\" file=\"" + uri + "\""
           " uniqueId=\"0\" isInstrument=\"0\" fileTime=\"0\" infoUpdateTime=\"0\" numInputs=\"1\" numOutputs=\"1\" isShell=\"0\""
           " hasARAExtension=\"0\" uid=\"0\"/></FILTER>";
}

juce::String wire (int src, int srcChannel, int dst, int dstChannel)
{
    return "<CONNECTION srcFilter=\"" + juce::String (src) + "\" srcChannel=\"" + juce::String (srcChannel)
         + "\" dstFilter=\"" + juce::String (dst) + "\" dstChannel=\"" + juce::String (dstChannel) + "\"/>";
}

/** Audio Input channel 0 -> block 7 -> Audio Output channel 0; channel 1 through block 8 when
    there is one, else straight through. */
juce::String project (const juce::String& block7, const juce::String& block8 = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILTERGRAPH processingEnabled=\"1\" BPM=\"120.0\" timeSigN=\"4\" timeSigD=\"4\">"
           + audioInput + block7 + block8 + audioOutput + wire (3, 0, 7, 0) + wire (7, 0, 4, 0)
           + (block8.isEmpty() ? wire (3, 1, 4, 1) : wire (3, 1, 8, 0) + wire (8, 0, 4, 1)) + "</FILTERGRAPH>\n";
}

/** Noise into both inputs for half a second: the output's RMS of each channel against the input's. */
std::array<double, 2> playHalfASecond (AudioProcessorGraph& graph)
{
    graph.setPlayConfigDetails (2, 2, 48000.0, 256);
    graph.prepareToPlay (48000.0, 256);
    graph.rebuildNow();
    juce::AudioBuffer<float> audio (2, 256);
    juce::Random random (7);
    double in = 0.0, out[2] {};

    for (int block = 0; block < 48000 / 512; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                audio.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

        in += audio.getRMSLevel (0, 0, 256);
        juce::MidiBuffer midi;
        {
            const ScopedAudioThread audioThread;
            graph.processBlock (audio, midi);
        }

        for (int ch = 0; ch < 2; ++ch)
            out[ch] += audio.getRMSLevel (ch, 0, 256);
    }

    graph.releaseResources();
    return { out[0] / in, out[1] / in };
}
}

TEST (BlacklistedPluginPath, AnLv2PluginTheListBlacklistsIsNeverLoadedAndLoadsOnceCleared)
{
    const juce::String uri ("urn:deduvave:test:plain-blacklisted");
    OwnBundles bundles;
    const auto library = bundles.add (uri, "Plain Copy");
    Lv2PluginFormat().searchPathsForPlugins (juce::FileSearchPath (bundles.folder.getFullPathName()), false, false);

    DocumentFixture f;
    f.formats.addFormat (new Lv2PluginFormat());
    const auto file = f.writeFile ("song.ndg", project (lv2Filter (7, uri, "Plain Copy")));

    // As a scan leaves them: the URI on the blacklist, the reason in the settings.
    juce::KnownPluginList list;
    list.addToBlacklist (uri);
    ScanVerdicts (f.settings.getUserSettings()).record ({ { uri, "crashed (SIGSEGV)", "while Plain Copy: processing audio and MIDI" } },
                                                        list.getBlacklistedFiles());
    const auto attach = [&] (GraphHolderDocument& doc)
    {
        doc.setKnownPluginList (&list, [&f] (const juce::String& blacklisted)
        {
            return ScanVerdicts::reasonFor (f.settings.getUserSettings(), blacklisted);
        });
    };

    attach (*f.doc);
    ASSERT_TRUE (f.open (*f.doc, file).wasOk());
    EXPECT_EQ (f.doc->getLastLoadProblems().joinIntoString ("\n"),
               "Refused plug-in: Plain Copy (urn:deduvave:test:plain-blacklisted): blacklisted by the plug-in scan,"
               " crashed (SIGSEGV) while Plain Copy: processing audio and MIDI;"
               " clear it from the blacklist in \"Available Plugins\" to try it again");
    EXPECT_FALSE (everLoaded (library)) << "the blacklisted plug-in's library was loaded";
    EXPECT_EQ (DocumentFixture::nodeNames (f.doc->getGraph()), "[Audio Input], [Audio Output]");
    const auto refused = playHalfASecond (f.doc->getGraph());
    EXPECT_EQ (refused[0], 0.0) << "nothing stands in for the refused block";
    EXPECT_NEAR (refused[1], 1.0, 0.01) << "the rest of the project plays";

    // Cleared from the blacklist (the manager's "Remove plug-in(s) from the list" on its row).
    list.removeFromBlacklist (uri);
    f.doc = f.makeDocument();
    attach (*f.doc);
    ASSERT_TRUE (f.open (*f.doc, file).wasOk());
    EXPECT_TRUE (f.doc->getLastLoadProblems().isEmpty()) << f.doc->getLastLoadProblems().joinIntoString ("\n");
    EXPECT_TRUE (everLoaded (library));
    EXPECT_EQ (DocumentFixture::nodeNames (f.doc->getGraph()), "[Audio Input], [Plain Copy], [Audio Output]");
    const auto played = playHalfASecond (f.doc->getGraph());
    EXPECT_NEAR (played[0], 1.0, 0.01) << "the plug-in copies its input";
    EXPECT_NEAR (played[1], 1.0, 0.01);
}

TEST (DesktopBlacklistedPluginPath, APluginTheScanBlacklistedIsRefusedWithItsReasonByAnOpenAndByAPaste)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    OwnBundles bundles;
    const auto plainLibrary = bundles.add ("urn:deduvave:test:plain-scanned", "Plain Copy");
    const auto crashLibrary = bundles.add ("urn:deduvave:test:crash-in-run-scanned", "Crash In Run");

    MainWindowRig rig;
    ASSERT_TRUE (rig.openProject());
    auto& window = *rig.window;

    // ctrl+P: "Available Plugins"; its options menu scans the folder of the two bundles.
    EXPECT_TRUE (rig.key (MainWindowRig::ctrl ('p')));
    ASSERT_TRUE (pumpUntil ([&] { return window.getPluginListWindow() != nullptr && window.getPluginListWindow()->isShowing(); }));
    auto& manager = window.getPluginListWindow()->getManager();
    manager.getOutOfProcessScanner().setTimeoutMs (30000);
    const auto options = manager.createOptionsMenu();
    const juce::PopupMenu::Item* scanItem = nullptr;
    for (juce::PopupMenu::MenuItemIterator it (options, true); it.next();)
        if (it.getItem().text == "Scan for new or updated LV2 plug-ins")
            scanItem = &it.getItem();
    ASSERT_NE (scanItem, nullptr);
    scanItem->action();
    deliverPendingMessages();
    auto* scanner = manager.getScanner();
    ASSERT_NE (scanner, nullptr);
    ASSERT_NE (scanner->getPathChooser(), nullptr);
    scanner->getFolderList()->setPath (juce::FileSearchPath (bundles.folder.getFullPathName()));
    UserInput::clickCentre (*buttonNamed (*scanner->getPathChooser(), "Scan"));
    ASSERT_TRUE (pumpUntil ([&] { return manager.getScanner() == nullptr; }, 60000, 10)) << "the scan did not end";
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 5000)) << "no summary";
    EXPECT_TRUE (alertMessage (*currentAlert()).contains ("urn:deduvave:test:crash-in-run-scanned: crashed (SIGSEGV)")) << alertMessage (*currentAlert());
    UserInput::clickCentre (*buttonNamed (*currentAlert(), "OK"));
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() == nullptr; }, 5000));
    EXPECT_FALSE (everLoaded (crashLibrary)) << "the scan tests in a process of its own";
    window.getPluginListWindow()->closeButtonPressed();
    deliverPendingMessages();

    // A project written by hand names both; the user opens it with ctrl+O.
    const auto file = rig.folder.getChildFile ("Blacklisted.ndg");
    ASSERT_TRUE (file.replaceWithText (project (lv2Filter (7, "urn:deduvave:test:plain-scanned", "Plain Copy"),
                                                lv2Filter (8, "urn:deduvave:test:crash-in-run-scanned", "Crash In Run"))));
    ASSERT_TRUE (rig.chooseThroughTheChooser (MainWindowRig::ctrl ('o'), file));
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 30000)) << "no alert";
    auto* alert = currentAlert();
    EXPECT_EQ (alert->getName(), "Some blocks could not be opened");
    const auto lines = juce::StringArray::fromLines (alertMessage (*alert));
    ASSERT_EQ (lines.size(), 3) << alertMessage (*alert);
    EXPECT_EQ (lines[0], "Blacklisted.ndg:");
    EXPECT_EQ (lines[2], "Refused plug-in: Crash In Run (urn:deduvave:test:crash-in-run-scanned): blacklisted by the plug-in scan,"
                         " crashed (SIGSEGV) while Crash In Run: processing audio and MIDI;"
                         " clear it from the blacklist in \"Available Plugins\" to try it again");
    rig.screenshot ("open-blacklisted-plugin", alert);
    ASSERT_TRUE (rig.answer ("OK"));

    EXPECT_EQ (rig.document().getFile(), file);
    EXPECT_EQ (DocumentFixture::nodeNames (rig.document().getGraph()), "[Audio Input], [Plain Copy], [Audio Output]");
    EXPECT_FALSE (everLoaded (crashLibrary)) << "the blacklisted plug-in was made";
    EXPECT_TRUE (everLoaded (plainLibrary));
    rig.canvas().updateComponents (-1);
    rig.screenshot ("open-blacklisted-plugin-after");

    // The project plays: the plug-in the scan passed copies its input, nothing takes the refused one's place.
    window.getDeviceManager().removeAudioCallback (&rig.document().getPlayer());
    const auto played = playHalfASecond (rig.document().getGraph());
    EXPECT_NEAR (played[0], 1.0, 0.01);
    EXPECT_EQ (played[1], 0.0);

    // Later the program went down while it tested Plain Copy: the crash list names it, and the
    // next opening of "Available Plugins" blacklists it, with no reason kept.
    ASSERT_TRUE (BlocksManager::getCrashListFile (rig.settings.settings.getStorageParameters()).replaceWithText ("urn:deduvave:test:plain-scanned"));
    EXPECT_TRUE (rig.key (MainWindowRig::ctrl ('p')));
    ASSERT_TRUE (pumpUntil ([&] { return window.getPluginListWindow() != nullptr && window.getPluginListWindow()->isShowing(); }));
    ASSERT_TRUE (window.getKnownPluginList().getBlacklistedFiles().contains ("urn:deduvave:test:plain-scanned"));
    window.getPluginListWindow()->closeButtonPressed();
    deliverPendingMessages();

    // The block still plays; a copy of it pasted is refused, and the paste says why.
    AudioProcessorGraph::Node* plain = nullptr;
    for (auto* node : rig.document().getGraph().getNodes())
        if (node->getProcessor()->getName() == "Plain Copy")
            plain = node;
    ASSERT_NE (plain, nullptr);
    auto* block = rig.canvas().findBlock (plain->nodeID);
    ASSERT_NE (block, nullptr);
    UserInput::click (rig.canvas(), block->getBounds().getCentre().withY (block->getY() + 7));
    ASSERT_TRUE (rig.key (MainWindowRig::ctrl ('c')));
    ASSERT_TRUE (rig.key (MainWindowRig::ctrl ('v')));
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 5000)) << "the paste said nothing";
    EXPECT_EQ (currentAlert()->getName(), "Some blocks were left out");
    EXPECT_TRUE (alertMessage (*currentAlert()).contains ("Refused plug-in: Plain Copy (urn:deduvave:test:plain-scanned): blacklisted by the plug-in scan;"
                                                          " clear it from the blacklist in \"Available Plugins\" to try it again"))
        << alertMessage (*currentAlert());
    rig.screenshot ("paste-blacklisted-plugin", currentAlert());
    ASSERT_TRUE (rig.answer ("OK"));
    EXPECT_EQ (DocumentFixture::nodeNames (rig.document().getGraph()), "[Audio Input], [Plain Copy], [Audio Output]");
}

} // namespace deduvave::test::blacklisted_plugin_path_test
