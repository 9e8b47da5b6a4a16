#include "app/OpenerRecorder.h"
#include "app/OutOfProcessScanner.h"
#include "app/PluginManagerRig.h"
#include "app/PluginScanner.h"
#include "support/UserInput.h"
#include "support/BuildFolders.h"

#include <gtest/gtest.h>

#include <thread>

using namespace deduvave;
using namespace deduvave::test;

namespace plugin_scan_test
{

namespace
{
/** Folders of VST3 bundles made for a test: broken ones (a module that crashes, one that
    never returns) and links to installed plug-ins. */
struct BundleFolder
{
    BundleFolder()  { folder.createDirectory(); }
    ~BundleFolder() { folder.deleteRecursively(); }

    juce::File addBroken (const juce::String& name)
    {
        const auto bundle = folder.getChildFile (name + ".vst3");
        const auto module = bundle.getChildFile ("Contents/x86_64-linux").getChildFile (name + ".so");
        module.getParentDirectory().createDirectory();
        EXPECT_TRUE (test::buildFolder().getChildFile ("fixtures/broken_vst3.so").copyFileTo (module));
        return bundle;
    }

    juce::File addLink (const juce::File& installed)
    {
        const auto link = folder.getChildFile (installed.getFileName());
        EXPECT_TRUE (installed.createSymbolicLink (link, true));
        return link;
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("deduvave-scan-test-" + juce::Uuid().toString());
};

/** A folder of LV2 bundles made for a test: our own plug-ins (one that runs, one that crashes
    in run(), one that hangs in activate(), one whose library cannot load) and links to
    installed bundles. */
struct Lv2Folder
{
    Lv2Folder()  { folder.createDirectory(); }
    ~Lv2Folder() { folder.deleteRecursively(); }

    static juce::String pluginTurtle (const juce::String& uri, const juce::String& name, const juce::String& binary)
    {
        return "<" + uri + "> a lv2:Plugin ; lv2:binary <" + binary + "> ; doap:name \"" + name + "\" ;\n"
               "  lv2:port [ a lv2:AudioPort , lv2:InputPort ; lv2:index 0 ; lv2:symbol \"in\" ; lv2:name \"In\" ] ,\n"
               "           [ a lv2:AudioPort , lv2:OutputPort ; lv2:index 1 ; lv2:symbol \"out\" ; lv2:name \"Out\" ] .\n";
    }

    void addOwnPlugins()
    {
        const juce::String prefixes ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix doap: <http://usefulinc.com/ns/doap#> .\n");

        const auto bundle = folder.getChildFile ("deduvave-test.lv2");
        bundle.createDirectory();
        EXPECT_TRUE (test::buildFolder().getChildFile ("fixtures/test_lv2.so").copyFileTo (bundle.getChildFile ("test_lv2.so")));
        EXPECT_TRUE (bundle.getChildFile ("manifest.ttl").replaceWithText (prefixes
            + pluginTurtle ("urn:deduvave:test:plain", "Plain Copy", "test_lv2.so")
            + pluginTurtle ("urn:deduvave:test:crash-in-run", "Crash In Run", "test_lv2.so")
            + pluginTurtle ("urn:deduvave:test:hang-in-activate", "Hang In Activate", "test_lv2.so")
            + pluginTurtle ("urn:deduvave:test:unset-counter", "Unset Counter", "test_lv2.so")));

        const auto missing = folder.getChildFile ("deduvave-missing.lv2");
        missing.createDirectory();
        EXPECT_TRUE (test::buildFolder().getChildFile ("fixtures/test_lv2_missing_symbol.so").copyFileTo (missing.getChildFile ("missing.so")));
        EXPECT_TRUE (missing.getChildFile ("manifest.ttl").replaceWithText (prefixes
            + pluginTurtle ("urn:deduvave:test:missing-symbol", "Missing Symbol", "missing.so")));
    }

    void addLink (const juce::File& installed)
    {
        EXPECT_TRUE (installed.createSymbolicLink (folder.getChildFile (installed.getFileName()), true));
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("deduvave-lv2-test-" + juce::Uuid().toString());
};

int typesOfFormat (const juce::KnownPluginList& list, const juce::String& format)
{
    int n = 0;
    for (auto& t : list.getTypes())
        n += t.pluginFormatName == format ? 1 : 0;
    return n;
}

/** Starts a scan from the "Options..." menu entry, as the user picks it. */
PluginScanner& startScan (PluginManagerRig& rig, const juce::String& entry)
{
    const auto menu = rig.manager().createOptionsMenu();
    const auto* item = PluginManagerRig::findItem (menu, entry);
    EXPECT_NE (item, nullptr) << entry;
    item->action();
    deliverPendingMessages();
    EXPECT_NE (rig.manager().getScanner(), nullptr);
    return *rig.manager().getScanner();
}

bool waitForScanEnd (PluginManagerRig& rig, int timeoutMs)
{
    return pumpUntil ([&] { return rig.manager().getScanner() == nullptr; }, timeoutMs, 10);
}

int installedVst3Bundles()
{
    return juce::File ("/usr/lib/vst3").getNumberOfChildFiles (juce::File::findDirectories, "*.vst3");
}
}

TEST (DesktopPluginScan, ScansInstalledVst3WithABrokenAndAHangingBundle)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    ASSERT_GT (installedVst3Bundles(), 0) << "zam-plugins is not installed";

    BundleFolder broken;
    const auto crasher = broken.addBroken ("Crasher");
    const auto hanger = broken.addBroken ("Hanger");

    PluginManagerRig rig;
    rig.open();
    rig.manager().getOutOfProcessScanner().setTimeoutMs (10000);

    auto& scanner = startScan (rig, "Scan for new or updated VST3 plug-ins");
    EXPECT_TRUE (rig.formats.getSnapshots().getScanFlag());

    // The folder chooser offers the default folders; the user adds the folder of broken bundles.
    auto* chooser = scanner.getPathChooser();
    ASSERT_NE (chooser, nullptr);
    EXPECT_TRUE (chooser->isCurrentlyModal());
    EXPECT_EQ (scanner.getFolderList()->getPath().toString(), juce::FileSearchPath ("~/.vst3/;/usr/lib/vst3/;/usr/local/lib/vst3/").toString());

    juce::FileSearchPath path ("/usr/lib/vst3");
    path.add (broken.folder);
    scanner.getFolderList()->setPath (path);
    UserInput::clickCentre (*buttonNamed (*chooser, "Scan"));

    // The progress shows in a window of its own, above the manager, and blocks nothing: the
    // main window stays usable while the files are tested side by side.
    ASSERT_TRUE (pumpUntil ([&] { return scanner.isScanning() && scanner.getProgressWindow()->isShowing(); }, 5000));
    EXPECT_FALSE (scanner.getProgressWindow()->isCurrentlyModal());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_TRUE (scanner.getProgressWindow()->isAlwaysOnTop());
    EXPECT_GT (scanner.getNumJobs(), 1);
    EXPECT_TRUE (pumpUntil ([&] { return scanner.getProgress() > 0.0; }, 30000));
    writePng (scanner.getProgressWindow()->createComponentSnapshot (scanner.getProgressWindow()->getLocalBounds()),
              getPictureFolder().getChildFile ("plugin-scan-progress.png"));
    EXPECT_EQ (rig.temp.user().getValue ("lastPluginScanPath_VST3"), path.toString());

    // Progress shows while the worker tests the files.
    double highestProgress = 0.0;
    bool sawChecking = false;
    const auto end = juce::Time::getMillisecondCounter() + 120000;
    while (rig.manager().getScanner() != nullptr && juce::Time::getMillisecondCounter() < end)
    {
        pumpMessages (20);
        if (auto* s = rig.manager().getScanner(); s != nullptr && s->getProgressWindow() != nullptr)
        {
            highestProgress = juce::jmax (highestProgress, s->getProgress());
            sawChecking = sawChecking || alertMessage (*s->getProgressWindow()).startsWith ("Checking...\n\n");
        }
    }
    ASSERT_EQ (rig.manager().getScanner(), nullptr) << "the scan did not finish";
    EXPECT_TRUE (sawChecking);
    EXPECT_GT (highestProgress, 0.5);

    // Every installed plug-in is in the list; the broken bundles are blacklisted and in the crash list.
    EXPECT_GE (typesOfFormat (rig.list, "VST3"), installedVst3Bundles());
    const auto blacklisted = rig.list.getBlacklistedFiles();
    EXPECT_TRUE (blacklisted.contains (crasher.getFullPathName())) << blacklisted.joinIntoString ("\n");
    EXPECT_TRUE (blacklisted.contains (hanger.getFullPathName())) << blacklisted.joinIntoString ("\n");
    EXPECT_EQ (blacklisted.size(), 2);

    juce::StringArray crashLines;
    crashLines.addLines (rig.crashList().loadFileAsString());
    crashLines.removeEmptyStrings();
    crashLines.sort (false);
    juce::StringArray expectedCrashes;
    expectedCrashes.add (crasher.getFullPathName());
    expectedCrashes.add (hanger.getFullPathName());
    EXPECT_EQ (crashLines, expectedCrashes);

    // The end sums up and names them by file name with the reason; the scan flag is down
    // again and the table shows the rows, the reason beside each blacklisted file.
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 5000));
    EXPECT_EQ (currentAlert()->getName(), "Scan complete");
    EXPECT_TRUE (alertMessage (*currentAlert()).startsWith ("Scanned " + juce::String (installedVst3Bundles() + 2) + " files: the list holds "))
        << alertMessage (*currentAlert());
    EXPECT_TRUE (alertMessage (*currentAlert()).contains ("Crasher.vst3: crashed (SIGSEGV) while reading its description"))
        << alertMessage (*currentAlert());
    EXPECT_TRUE (alertMessage (*currentAlert()).contains ("Hanger.vst3: hung: no answer within 10 s while reading its description"))
        << alertMessage (*currentAlert());
    EXPECT_TRUE (alertMessage (*currentAlert()).contains ("Crasher.vst3")) << alertMessage (*currentAlert());
    EXPECT_TRUE (alertMessage (*currentAlert()).contains ("Hanger.vst3")) << alertMessage (*currentAlert());
    EXPECT_FALSE (alertMessage (*currentAlert()).contains ("/"));
    writePng (rig.window->createComponentSnapshot (rig.window->getLocalBounds()), getPictureFolder().getChildFile ("plugin-manager-after-scan.png"));
    currentAlert()->exitModalState (0);
    EXPECT_FALSE (rig.formats.getSnapshots().getScanFlag());
    EXPECT_EQ (rig.rows(), rig.list.getNumTypes() + 2);
    const auto crasherRow = rig.list.getNumTypes() + rig.list.getBlacklistedFiles().indexOf (crasher.getFullPathName());
    EXPECT_EQ (rig.manager().getCellText (crasherRow, BlocksManager::categoryColumn), "crashed (SIGSEGV)");
    EXPECT_EQ (rig.manager().getCellText (crasherRow, BlocksManager::manufacturerColumn), "while reading its description");

    // A second scan skips what is up to date and what is blacklisted: nothing fails, nothing
    // new, and the summary says so.
    const int typesNow = typesOfFormat (rig.list, "VST3");
    auto& again = startScan (rig, "Scan for new or updated VST3 plug-ins");
    EXPECT_EQ (again.getFolderList()->getPath().toString(), path.toString()) << "the last folders are offered";
    UserInput::clickCentre (*buttonNamed (*again.getPathChooser(), "Scan"));
    ASSERT_TRUE (waitForScanEnd (rig, 60000));
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 5000));
    EXPECT_EQ (alertMessage (*currentAlert()), "Scanned " + juce::String (installedVst3Bundles() + 2) + " files: the list holds "
                                                   + juce::String (typesNow) + " VST3 plug-ins (0 new).");
    currentAlert()->exitModalState (0);
}

/** The list blacklists without a lock, and the manager reads the blacklist all along: a scan
    on several workers leaves it alone until they are done, then the message thread adds every
    refused file, with its reason, before the summary. */
TEST (DesktopPluginScan, TheBlacklistChangesOnlyOnTheMessageThreadAsTheWorkersEnd)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    BundleFolder broken;
    juce::StringArray refused;
    for (auto* name : { "CrasherA", "CrasherB", "CrasherC", "CrasherD", "Hanger" })
        refused.add (broken.addBroken (name).getFullPathName());
    refused.sort (false);

    PluginManagerRig rig;
    rig.open();
    rig.manager().getOutOfProcessScanner().setTimeoutMs (10000);

    auto& scanner = startScan (rig, "Scan for new or updated VST3 plug-ins");
    scanner.getFolderList()->setPath (juce::FileSearchPath (broken.folder.getFullPathName()));
    UserInput::clickCentre (*buttonNamed (*scanner.getPathChooser(), "Scan"));

    // The crashers are done within moments, the hanger holds the scan open for its time-out:
    // meanwhile the message thread copies the blacklist, as the table's repaint does.
    bool crashesRecordedDuringScan = false, blacklistChangedDuringScan = false;
    const auto end = juce::Time::getMillisecondCounter() + 120000;
    while (rig.manager().getScanner() != nullptr && juce::Time::getMillisecondCounter() < end)
    {
        pumpMessages (5);
        const auto seen = rig.list.getBlacklistedFiles();
        if (rig.manager().getScanner() == nullptr)
            break;
        blacklistChangedDuringScan = blacklistChangedDuringScan || ! seen.isEmpty();
        crashesRecordedDuringScan = crashesRecordedDuringScan || rig.crashList().loadFileAsString().isNotEmpty();
    }
    ASSERT_EQ (rig.manager().getScanner(), nullptr) << "the scan did not finish";
    EXPECT_TRUE (crashesRecordedDuringScan) << "the workers met no refusal before the end";
    EXPECT_FALSE (blacklistChangedDuringScan);

    auto blacklisted = rig.list.getBlacklistedFiles();
    blacklisted.sort (false);
    EXPECT_EQ (blacklisted, refused);
    juce::StringArray crashLines;
    crashLines.addLines (rig.crashList().loadFileAsString());
    crashLines.removeEmptyStrings();
    crashLines.sort (false);
    EXPECT_EQ (crashLines, refused);

    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 5000));
    const auto summary = alertMessage (*currentAlert());
    for (auto& file : refused)
        EXPECT_TRUE (summary.contains (juce::File (file).getFileName() + ": ")) << summary;
    currentAlert()->exitModalState (0);

    for (auto& file : refused)
    {
        const auto row = rig.list.getNumTypes() + rig.list.getBlacklistedFiles().indexOf (file);
        EXPECT_EQ (rig.manager().getCellText (row, BlocksManager::categoryColumn), file.contains ("Hanger") ? "hung" : "crashed (SIGSEGV)")
            << file;
    }
}

/** A refusal lets the list blacklist at once only on the message thread (a file dropped on the
    manager); on a scan's worker it waits for the message thread. */
TEST (OutOfProcessScanner, ARefusalBlacklistsAtOnceOnlyOnTheMessageThread)
{
    BundleFolder broken;
    PluginManagerRig rig;
    auto& scanner = rig.formats.useOutOfProcessScanning (rig.list);
    auto& vst3 = rig.format ("VST3");

    struct Case
    {
        const char* name;
        bool onMessageThread;
    };

    for (const auto& c : { Case { "CrasherOnWorker", false }, Case { "CrasherOnMessageThread", true } })
    {
        const auto file = broken.addBroken (c.name).getFullPathName();
        juce::OwnedArray<juce::PluginDescription> found;
        const auto scan = [&] { rig.list.scanAndAddFile (file, true, found, vst3); };

        if (c.onMessageThread)
            scan();
        else
            std::thread (scan).join();

        EXPECT_TRUE (found.isEmpty()) << c.name;
        EXPECT_EQ (rig.list.getBlacklistedFiles().contains (file), c.onMessageThread) << c.name;
        EXPECT_EQ (scanner.awaitsBlacklisting (file), ! c.onMessageThread) << c.name;
        EXPECT_EQ (scanner.takeBlacklistings().joinIntoString ("\n"), c.onMessageThread ? juce::String() : file) << c.name;
        EXPECT_FALSE (scanner.awaitsBlacklisting (file)) << c.name;

        const auto refusals = scanner.takeRefusals();
        ASSERT_EQ (refusals.size(), 1) << c.name;
        EXPECT_EQ (refusals[0].file, file) << c.name;
        EXPECT_EQ (refusals[0].kind, "crashed (SIGSEGV)") << c.name;
    }
}

TEST (DesktopPluginScan, CancellingEndsAHangingTestAtOnceAndKeepsWhatWasFound)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    BundleFolder folder;
    folder.addLink (juce::File ("/usr/lib/vst3/ZamComp.vst3"));
    const auto hanger = folder.addBroken ("Hanger");

    PluginManagerRig rig;
    rig.open();
    rig.manager().getOutOfProcessScanner().setTimeoutMs (600000);

    auto& scanner = startScan (rig, "Scan for new or updated VST3 plug-ins");
    scanner.getFolderList()->setPath (juce::FileSearchPath (folder.folder.getFullPathName()));
    UserInput::clickCentre (*buttonNamed (*scanner.getPathChooser(), "Scan"));

    ASSERT_TRUE (pumpUntil ([&] { return scanner.isScanning()
                                          && alertMessage (*scanner.getProgressWindow()).contains ("Hanger"); }, 30000));
    const int typesBefore = typesOfFormat (rig.list, "VST3");

    UserInput::key (*scanner.getProgressWindow(), juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (waitForScanEnd (rig, 10000)) << "cancelling must not wait for the hanging plug-in";

    // The summary says the scan was cancelled, and does not name the file cut short.
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 5000));
    const auto summary = alertMessage (*currentAlert());
    EXPECT_TRUE (summary.startsWith ("The scan was cancelled. Scanned 2 files")) << summary;
    EXPECT_FALSE (summary.contains ("Hanger")) << summary;
    currentAlert()->exitModalState (0);
    EXPECT_FALSE (rig.list.getBlacklistedFiles().contains (hanger.getFullPathName()));
    EXPECT_GE (typesOfFormat (rig.list, "VST3"), typesBefore);
}

TEST (DesktopPluginScan, ThumbnailScanCapturesTheEditorAndCancelInTheChooserEndsSilently)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    BundleFolder folder;
    folder.addLink (juce::File ("/usr/lib/vst3/ZamComp.vst3"));

    PluginManagerRig rig;
    rig.open();

    // "Cancel" in the folder chooser ends the scan with nothing more shown.
    auto& cancelled = startScan (rig, "Scan for new or updated VST3 plug-ins");
    UserInput::clickCentre (*buttonNamed (*cancelled.getPathChooser(), "Cancel"));
    ASSERT_TRUE (waitForScanEnd (rig, 5000));
    EXPECT_EQ (currentAlert(), nullptr);
    EXPECT_FALSE (rig.formats.getSnapshots().getScanFlag());

    auto& scanner = startScan (rig, "Scan & create thumbnails for new or updated VST3 plug-ins");
    EXPECT_TRUE (rig.formats.getSnapshots().getThumbnailFlag());
    scanner.getFolderList()->setPath (juce::FileSearchPath (folder.folder.getFullPathName()));
    UserInput::clickCentre (*buttonNamed (*scanner.getPathChooser(), "Scan"));
    ASSERT_TRUE (waitForScanEnd (rig, 60000));
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 5000));
    EXPECT_TRUE (alertMessage (*currentAlert()).startsWith ("Scanned 1 file: the list holds 1 VST3 plug-in (1 new).")) << alertMessage (*currentAlert());
    currentAlert()->exitModalState (0);
    deliverPendingMessages();

    ASSERT_EQ (typesOfFormat (rig.list, "VST3"), 1);
    const auto type = rig.list.getTypes()[0];
    const auto thumbnail = rig.dataFolder.getChildFile (Snapshots::fileNameForPlugin (type));
    EXPECT_TRUE (thumbnail.existsAsFile()) << thumbnail.getFullPathName();
    for (int row = 0; row < rig.rows(); ++row)
        if (rig.manager().getCellText (row, BlocksManager::nameColumn) == type.name)
        {
            EXPECT_EQ (rig.manager().getCellText (row, BlocksManager::thumbnailColumn), "x");
        }

    // A file dropped on the manager is added without a thumbnail, even after a thumbnail scan.
    rig.list.clear();
    thumbnail.deleteFile();
    rig.manager().filesDropped ({ "/usr/lib/vst3/ZamComp.vst3" }, 10, 10);
    EXPECT_EQ (typesOfFormat (rig.list, "VST3"), 1);
    EXPECT_FALSE (rig.formats.getSnapshots().getThumbnailFlag());
    EXPECT_FALSE (thumbnail.existsAsFile());
}

TEST (DesktopPluginScan, ThumbnailScanNamesThePluginsItMadeNoThumbnailForAndWhy)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    ASSERT_TRUE (juce::File ("/usr/lib/lv2/eg-amp.lv2").isDirectory() && juce::File ("/usr/lib/lv2/ZamComp.lv2").isDirectory())
        << "lv2-examples or zam-plugins is not installed";

    // A folder of its own, whatever else the machine has installed: an amplifier without an
    // editor of its own and a compressor with one.
    Lv2Folder lv2;
    lv2.addLink (juce::File ("/usr/lib/lv2/eg-amp.lv2"));
    lv2.addLink (juce::File ("/usr/lib/lv2/ZamComp.lv2"));

    PluginManagerRig rig;
    rig.open();

    auto& scanner = startScan (rig, "Scan & create thumbnails for new or updated LV2 plug-ins");
    ASSERT_NE (scanner.getFolderList(), nullptr);
    scanner.getFolderList()->setPath (juce::FileSearchPath (lv2.folder.getFullPathName()));
    UserInput::clickCentre (*buttonNamed (*scanner.getPathChooser(), "Scan"));
    ASSERT_TRUE (waitForScanEnd (rig, 60000));
    ASSERT_EQ (typesOfFormat (rig.list, "LV2") + rig.list.getBlacklistedFiles().size(), 2) << "only the folder's own plug-ins";

    // The end names each plug-in that got no thumbnail, with the reason; none is passed over
    // without a word, and one that got its thumbnail is not named.
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 5000)) << "the scan said nothing";
    EXPECT_EQ (currentAlert()->getName(), "Scan complete");
    const auto message = alertMessage (*currentAlert());
    EXPECT_TRUE (message.contains ("No thumbnail was made for these plug-ins:\n\n")) << message;
    EXPECT_TRUE (message.contains ("\nSimple Amplifier: it has no editor")) << message;
    for (const auto& type : rig.list.getTypes())
    {
        const bool hasThumbnail = rig.dataFolder.getChildFile (Snapshots::fileNameForPlugin (type)).existsAsFile();
        EXPECT_NE (hasThumbnail, message.contains ("\n" + type.name + ": ")) << type.name << (hasThumbnail ? " has a thumbnail" : " has none");
    }
    int compressors = 0;
    for (const auto& type : rig.list.getTypes())
        if (type.name == "ZamComp")
        {
            ++compressors;
            // A compressor with an editor gets its picture. Under Xvfb its editor now and then
            // draws nothing in time even on an idle machine (other ZAM editors never draw there,
            // though the capture waits for the editor's turns to paint); then the summary must
            // say that, not something else.
            if (! rig.dataFolder.getChildFile (Snapshots::fileNameForPlugin (type)).existsAsFile())
            {
                EXPECT_TRUE (message.contains ("\nZamComp: its editor showed nothing but a blank picture")) << message;
            }
        }
    // On a loaded machine the compressor's own scan now and then does not come back (seen once
    // in a full parallel run, never alone): then it is not listed, and the summary must name it
    // among the files that failed or were blacklisted instead of passing it over.
    if (compressors == 0)
    {
        EXPECT_TRUE (message.contains ("ZamComp") && (message.contains ("failed to load correctly")
                                                      || message.contains ("crashed or stopped answering"))) << message;
    }
    else
        EXPECT_EQ (compressors, 1);
    EXPECT_TRUE (writePng (currentAlert()->createComponentSnapshot (currentAlert()->getLocalBounds()),
                           getPictureFolder().getChildFile ("plugin-scan-no-thumbnail.png")));
    currentAlert()->exitModalState (0);
}

TEST (DesktopPluginScan, Lv2PluginsThatCrashHangOrCannotLoadAreBlacklistedWithTheReasonShownInTheList)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    Lv2Folder lv2;
    lv2.addOwnPlugins();

    PluginManagerRig rig;
    rig.open();
    rig.manager().getOutOfProcessScanner().setTimeoutMs (10000);

    auto& scanner = startScan (rig, "Scan for new or updated LV2 plug-ins");
    scanner.getFolderList()->setPath (juce::FileSearchPath (lv2.folder.getFullPathName()));
    UserInput::clickCentre (*buttonNamed (*scanner.getPathChooser(), "Scan"));
    ASSERT_TRUE (waitForScanEnd (rig, 60000));

    // The one that runs is listed; each of the others is blacklisted with what went wrong,
    // where it went wrong, and, for the one that cannot load, what the loader said.
    ASSERT_EQ (typesOfFormat (rig.list, "LV2"), 1);
    EXPECT_EQ (rig.list.getTypes()[0].name, "Plain Copy");

    struct Expected { const char* uri; const char* kind; const char* detail; };
    const Expected expected[] = {
        { "urn:deduvave:test:crash-in-run", "crashed (SIGSEGV)", "while Crash In Run: processing audio and MIDI" },
        // The LV2 host activates a plug-in as it makes it, so its hang in activate() is met while making it.
        { "urn:deduvave:test:hang-in-activate", "hung", "no answer within 10 s while Hang In Activate: instantiating" },
        { "urn:deduvave:test:missing-symbol", "refused at load", "undefined symbol: deduvave_test_function_nobody_defines" },
        // Plays while its never-set counter happens to be zero, as a first instance's memory is.
        { "urn:deduvave:test:unset-counter", "crashed (SIGSEGV)", "while Unset Counter: processing audio and MIDI" },
    };

    const auto blacklisted = rig.list.getBlacklistedFiles();
    ASSERT_EQ (blacklisted.size(), 4) << blacklisted.joinIntoString ("\n");

    for (const auto& e : expected)
    {
        const auto row = rig.list.getNumTypes() + blacklisted.indexOf (e.uri);
        ASSERT_GE (row, rig.list.getNumTypes()) << e.uri;
        EXPECT_EQ (rig.manager().getCellText (row, BlocksManager::nameColumn), e.uri);
        EXPECT_EQ (rig.manager().getCellText (row, BlocksManager::categoryColumn), e.kind) << e.uri;
        EXPECT_TRUE (rig.manager().getCellText (row, BlocksManager::manufacturerColumn).contains (e.detail))
            << e.uri << ": " << rig.manager().getCellText (row, BlocksManager::manufacturerColumn);
        EXPECT_TRUE (rig.manager().getBlacklistReason (row).startsWith (e.kind)) << e.uri;
        EXPECT_TRUE (rig.manager().getBlacklistReason (row).contains (e.detail)) << e.uri;
    }

    // The summary names them with their reasons.
    ASSERT_TRUE (pumpUntil ([] { return currentAlert() != nullptr; }, 5000));
    const auto summary = alertMessage (*currentAlert());
    EXPECT_TRUE (summary.startsWith ("Scanned 5 files: the list holds 1 LV2 plug-in (1 new).")) << summary;
    EXPECT_TRUE (summary.contains ("urn:deduvave:test:crash-in-run: crashed (SIGSEGV) while Crash In Run: processing audio and MIDI")) << summary;
    EXPECT_TRUE (summary.contains ("The following files were refused while they were tested, and are now blacklisted:\n\n"
                                   "urn:deduvave:test:missing-symbol: refused at load: Missing Symbol: ")) << summary;
    EXPECT_TRUE (writePng (currentAlert()->createComponentSnapshot (currentAlert()->getLocalBounds()),
                           getPictureFolder().getChildFile ("plugin-scan-summary.png")));
    currentAlert()->exitModalState (0);
    deliverPendingMessages();

    // The reasons outlive the manager: a new one, over the same settings, shows them again.
    rig.close();
    rig.open();
    const auto row = rig.list.getNumTypes() + rig.list.getBlacklistedFiles().indexOf ("urn:deduvave:test:crash-in-run");
    EXPECT_EQ (rig.manager().getCellText (row, BlocksManager::categoryColumn), "crashed (SIGSEGV)");
    rig.manager().getTable().getHeader().setColumnWidth (BlocksManager::categoryColumn, 130);
    rig.manager().getTable().getHeader().setColumnWidth (BlocksManager::manufacturerColumn, 300);
    deliverPendingMessages();
    EXPECT_TRUE (writePng (rig.window->createComponentSnapshot (rig.window->getLocalBounds()),
                           getPictureFolder().getChildFile ("plugin-list-blacklist-reasons.png")));
}

TEST (PluginScanner, UnsuitableFolders)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    EXPECT_TRUE (PluginScanner::isUnsuitableFolder (juce::File ("/")));
    EXPECT_TRUE (PluginScanner::isUnsuitableFolder (home));
    EXPECT_TRUE (PluginScanner::isUnsuitableFolder (home.getParentDirectory()));
    EXPECT_TRUE (PluginScanner::isUnsuitableFolder (juce::File::getSpecialLocation (juce::File::tempDirectory)));
    EXPECT_FALSE (PluginScanner::isUnsuitableFolder (juce::File ("/usr/lib/vst3")));
    EXPECT_FALSE (PluginScanner::isUnsuitableFolder (home.getChildFile (".vst3")));
}

} // namespace plugin_scan_test
