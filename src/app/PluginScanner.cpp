#include "app/PluginScanner.h"
#include "app/BlocksManager.h"
#include "app/Lv2BundleFolders.h"
#include "app/OutOfProcessScanner.h"
#include "app/PluginScanChild.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

class PluginScanner::ScanJob : public juce::ThreadPoolJob
{
public:
    ScanJob (PluginScanner& s, bool lists) : juce::ThreadPoolJob ("pluginscan"), scanner (s), listsFiles (lists) {}

    JobStatus runJob() override
    {
        if (listsFiles)
        {
            scanner.listFiles();

            // The others test beside this one, each taking the next file not yet taken.
            for (int i = 1; i < scanner.numJobs && ! shouldExit(); ++i)
                scanner.pool->addJob (new ScanJob (scanner, false), true);
        }

        scanner.testFiles();
        return jobHasFinished;
    }

private:
    PluginScanner& scanner;
    const bool listsFiles;
};

int PluginScanner::jobsForThisMachine() noexcept
{
    // A child mostly waits for its plug-in's library and the disk: half the cores keeps the
    // machine responsive, and a few suffice.
    return juce::jlimit (1, 6, juce::SystemStats::getNumCpus() / 2);
}

void PluginScanner::listFiles()
{
    // Listing walks folders (and, for LV2, reads every bundle's description): here, not on
    // the message thread, which shows "Searching for all possible plug-in files...".
    auto path = pathToScan;
    path.removeRedundantPaths();
    auto found = format.searchPathsForPlugins (path, true, true);

    // LV2 names plug-ins by URI, and a format may list the bundles of its standard folders
    // whatever was chosen: folders chosen instead of those keep only what they hold.
    if (format.getName() == "LV2")
    {
        const auto defaults = format.getDefaultLocationsToSearch();
        bool holdsADefault = false;
        for (int i = 0; i < defaults.getNumPaths(); ++i)
            for (int j = 0; j < path.getNumPaths(); ++j)
                holdsADefault = holdsADefault || defaults[i] == path[j] || defaults[i].isAChildOf (path[j]);

        if (! holdsADefault)
        {
            const auto declared = Lv2BundleFolders::pluginUris (path);
            juce::StringArray inFolders;
            for (const auto& uri : found)
                if (declared.contains (uri))
                    inFolders.add (uri);
            found = inFolders;
        }
    }

    if (inProcess)
    {
        // Files that crashed the application lately go last (startScan blacklisted them).
        juce::StringArray crashed;
        crashed.addLines (crashList.loadFileAsString());
        for (auto& file : crashed)
            if (found.contains (file))
                found.move (found.indexOf (file), -1);
    }

    files = found;
    listed = true;
}

void PluginScanner::testFiles()
{
    auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();

    for (int index = nextFile++; index < files.size(); index = nextFile++)
    {
        // A job added just as the scan was cancelled has no exit request of its own.
        if (cancelled || (job != nullptr && job->shouldExit()))
            break;

        const auto file = files[index];

        if (file.isNotEmpty() && ! list.isListingUpToDate (file, format))
        {
            const auto name = format.getNameOfPluginFromIdentifier (file);
            {
                const juce::ScopedLock sl (nameLock);
                pluginsBeingScanned.add (name);
            }

            // In this process a crash takes the application down: the crash list names the
            // file, so the next opening of the manager blacklists it.
            if (inProcess)
                editCrashList ([&file] (juce::StringArray& lines) { lines.removeString (file); lines.add (file); });

            juce::OwnedArray<juce::PluginDescription> found;
            list.scanAndAddFile (file, true, found, format);

            if (inProcess)
                editCrashList ([&file] (juce::StringArray& lines) { lines.removeString (file); });

            // A file that crashed, hung or was refused in its child goes to the crash list, which
            // survives even if the application does not live to store the blacklist.
            const bool refused = outOfProcess != nullptr && outOfProcess->awaitsBlacklisting (file);
            if (refused)
                editCrashList ([&file] (juce::StringArray& lines) { lines.addIfNotAlreadyThere (file); });

            const juce::ScopedLock sl (nameLock);
            pluginsBeingScanned.removeString (name);

            if (found.isEmpty() && ! refused && ! blacklistedAtStart.contains (file))
                failedFiles.add (file);
        }

        ++filesDone;
    }
}

void PluginScanner::blacklistRefusals()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    if (outOfProcess != nullptr)
        for (auto& file : outOfProcess->takeBlacklistings())
            list.addToBlacklist (file);
}

void PluginScanner::editCrashList (const std::function<void (juce::StringArray&)>& edit)
{
    if (crashList == juce::File())
        return;

    const juce::ScopedLock sl (crashListLock);
    juce::StringArray lines;
    lines.addLines (crashList.loadFileAsString());
    lines.removeEmptyStrings();
    edit (lines);
    crashList.replaceWithText (lines.joinIntoString ("\n"), true, true);
}

//==============================================================================
PluginScanner::PluginScanner (BlocksManager& managerToUse, juce::AudioPluginFormat& formatToScan, juce::KnownPluginList& listToUse,
                              OutOfProcessScanner* outOfProcessScanner, juce::PropertiesFile* userSettings, const juce::File& crashListFile)
    : owner (managerToUse), format (formatToScan), list (listToUse), outOfProcess (outOfProcessScanner),
      settings (userSettings), crashList (crashListFile)
{
    report.formatName = format.getName();
    inProcess = ! PluginScanChild::canScan (format.getName()) || outOfProcess == nullptr;
    numJobs = inProcess ? 1 : jobsForThisMachine();

    pathChooser = std::make_unique<juce::AlertWindow> (TRANS ("Select folders to scan..."), juce::String(), juce::MessageBoxIconType::NoIcon);
    progressWindow = std::make_unique<juce::AlertWindow> (TRANS ("Scanning for plug-ins..."),
                                                          TRANS ("Searching for all possible plug-in files..."),
                                                          juce::MessageBoxIconType::NoIcon);
}

PluginScanner::~PluginScanner()
{
    stopTimer();

    if (pool != nullptr)
    {
        // The workers check their exit requests between files and while a child runs, so this
        // returns within milliseconds: the children are killed, not waited for.
        pool->removeAllJobs (true, 60000);
        pool.reset();
    }

    // A scan replaced or closed mid-way keeps the refusals it met.
    blacklistRefusals();

    pathChooser.reset();
    progressWindow.reset();
    folderList.reset();
}

void PluginScanner::start()
{
    const auto defaults = format.getDefaultLocationsToSearch();

    if (defaults.getNumPaths() == 0)
    {
        pathToScan = defaults;
        startScan();
        return;
    }

    auto path = defaults;

    if (settings != nullptr)
    {
        const auto key = scanPathKey (format.getName());

        if (settings->containsKey (key) && settings->getValue (key).trim().isEmpty())
            settings->removeValue (key);

        if (settings->containsKey (key))
            path = juce::FileSearchPath (settings->getValue (key));
    }

    folderList = std::make_unique<juce::FileSearchPathListComponent>();
    folderList->setSize (500, 300);
    folderList->setPath (path);

    pathChooser->addCustomComponent (folderList.get());
    pathChooser->addButton (TRANS ("Scan"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    pathChooser->addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::WeakReference<PluginScanner> safe (this);
    pathChooser->enterModalState (true, juce::ModalCallbackFunction::create ([safe] (int result)
    {
        if (safe != nullptr)
            safe->startScanCallback (result);
    }), false);
}

juce::FileSearchPath PluginScanner::getChosenPath() const
{
    return folderList != nullptr ? folderList->getPath() : pathToScan;
}

bool PluginScanner::isUnsuitableFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName().toLowerCase();
    if (path == "/" || path.isEmpty())
        return true;

    using Location = juce::File::SpecialLocationType;
    for (auto type : { Location::globalApplicationsDirectory, Location::userHomeDirectory, Location::userDocumentsDirectory,
                       Location::userDesktopDirectory, Location::tempDirectory, Location::userMusicDirectory,
                       Location::userMoviesDirectory, Location::userPicturesDirectory })
    {
        const auto location = juce::File::getSpecialLocation (type).getFullPathName().toLowerCase();
        if (location.isEmpty())
            continue;
        if (location == path || location.startsWith (path.endsWithChar ('/') ? path : path + "/"))
            return true;
    }

    return false;
}

void PluginScanner::startScanCallback (int result)
{
    if (result == 0)
    {
        owner.scanFinished (report);   // deletes this
        return;
    }

    const auto path = getChosenPath();

    for (int i = 0; i < path.getNumPaths(); ++i)
    {
        const auto folder = path[i];

        if (isUnsuitableFolder (folder))
        {
            juce::WeakReference<PluginScanner> safe (this);
            juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, TRANS ("Plugin Scanning"),
                                                TRANS ("If you choose to scan folders that contain non-plugin files, "
                                                       "then scanning may take a long time, and can cause crashes when "
                                                       "attempting to load unsuitable files.")
                                                    + "\r\n"
                                                    + TRANS ("Are you sure you want to scan the folder \"XYZ\"?")
                                                          .replace ("XYZ", folder.getFullPathName()),
                                                TRANS ("Scan"), juce::String(), &owner,
                                                juce::ModalCallbackFunction::create ([safe] (int r)
                                                {
                                                    if (safe != nullptr)
                                                        safe->warnAboutStupidPathsCallback (r);
                                                }));
            return;
        }
    }

    startScan();
}

void PluginScanner::warnAboutStupidPathsCallback (int result)
{
    if (result != 0)
        startScan();
    else
        owner.scanFinished (report);   // deletes this
}

void PluginScanner::startScan()
{
    pathToScan = getChosenPath();

    if (outOfProcess != nullptr)
        outOfProcess->setSearchPath (format.getName(), pathToScan);

    // The settings file follows after its save delay: writing it here would hold up the
    // message thread just as the progress window opens.
    if (settings != nullptr && format.getDefaultLocationsToSearch().getNumPaths() > 0)
    {
        const auto key = scanPathKey (format.getName());
        if (pathToScan.getNumPaths() > 0)
            settings->setValue (key, pathToScan.toString());
        else
            settings->removeValue (key);
    }

    // What file drops left behind is not this scan's.
    if (outOfProcess != nullptr)
    {
        outOfProcess->takeRefusals();
        outOfProcess->takeLoadFailures();
        outOfProcess->takeAbandonedFiles();
    }

    // In this process a file that brought the application down stays blacklisted.
    if (inProcess)
        juce::PluginDirectoryScanner::applyBlacklistingsFromDeadMansPedal (list, crashList);
    blacklistedAtStart = list.getBlacklistedFiles();

    report.started = true;
    report.typesBefore = list.getTypesForFormat (format).size();

    // The progress window opens before the folder chooser goes, so it covers part of what
    // the chooser uncovers and the manager behind has less to repaint at this moment.
    showProgressWindow();
    pathChooser->setVisible (false);

    pool = std::make_unique<juce::ThreadPool> (numJobs);
    pool->addJob (new ScanJob (*this, true), true);
    startTimer (20);
}

void PluginScanner::showProgressWindow()
{
    progressWindow->addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    progressWindow->addProgressBarComponent (progress);

    // Not modal, so the main window stays usable; its button (and Escape, the button's key)
    // would only end a modal state, so they cancel here instead.
    for (auto* child : progressWindow->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->onClick = [this] { cancel(); };

    // Above the plug-in manager, which is always on top, so it is never left behind it.
    progressWindow->setAlwaysOnTop (true);
    progressWindow->addToDesktop (juce::ComponentPeer::windowHasDropShadow | juce::ComponentPeer::windowIsTemporary);
    if (auto* managerWindow = owner.getTopLevelComponent(); managerWindow != nullptr && managerWindow->isShowing())
        progressWindow->setCentrePosition (managerWindow->getScreenBounds().getCentre());
    else
        progressWindow->centreWithSize (progressWindow->getWidth(), progressWindow->getHeight());
    progressWindow->setVisible (true);
    progressWindow->toFront (true);
}

void PluginScanner::cancel()
{
    if (cancelled.exchange (true))
        return;

    // The workers stop after the kill of their children; the window goes at once.
    progressWindow->setVisible (false);
    if (pool != nullptr)
        pool->removeAllJobs (true, 0);
}

void PluginScanner::timerCallback()
{
    if (timerBusy)
        return;
    const juce::ScopedValueSetter<bool> busy (timerBusy, true);

    const auto total = files.size();
    if (listed && total > 0)
        progress = (double) filesDone / (double) total;

    const bool finished = listed && pool != nullptr && pool->getNumJobs() == 0;

    if (! finished && ! cancelled)
    {
        const juce::ScopedLock sl (nameLock);
        if (! pluginsBeingScanned.isEmpty())
            progressWindow->setMessage (TRANS ("Checking...") + "\n\n" + pluginsBeingScanned.joinIntoString ("\n"));
        return;
    }

    // The end waits for the workers without blocking: this timer looks again in 20 ms. (A job
    // cancelled before it ran is simply gone from the pool; one the listing job added just as
    // the scan was cancelled is told again here.)
    if (pool != nullptr && pool->getNumJobs() > 0)
    {
        if (cancelled)
            pool->removeAllJobs (true, 0);
        return;
    }

    finish();
}

void PluginScanner::finish()
{
    stopTimer();
    progressWindow->setVisible (false);

    // The workers have ended: what they made is ours again.
    blacklistRefusals();
    report.cancelled = cancelled;
    report.filesListed = files.size();
    report.typesAfter = list.getTypesForFormat (format).size();
    report.failed = failedFiles;

    if (outOfProcess != nullptr)
    {
        for (auto& file : outOfProcess->takeAbandonedFiles())
            report.failed.removeString (file);
        report.withoutThumbnail = outOfProcess->takeThumbnailSkips();
        report.refused = outOfProcess->takeRefusals();
        report.loaderMessages = outOfProcess->takeLoadFailures();
    }

    owner.scanFinished (report);   // deletes this
}

} // namespace deduvave
