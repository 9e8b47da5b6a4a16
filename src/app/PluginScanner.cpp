#include "app/PluginScanner.h"
#include "app/BlocksManager.h"
#include "app/OutOfProcessScanner.h"

namespace deduvave
{

class PluginScanner::ScanJob : public juce::ThreadPoolJob
{
public:
    explicit ScanJob (PluginScanner& s) : juce::ThreadPoolJob ("pluginscan"), scanner (s) {}

    JobStatus runJob() override
    {
        // Listing the files walks folders (and, for LV2, reads every bundle's description):
        // here, not on the message thread, which shows "Searching for all possible plug-in files...".
        scanner.directoryScanner = std::make_unique<juce::PluginDirectoryScanner> (scanner.list, scanner.format, scanner.pathToScan,
                                                                                   true, scanner.crashList, true);
        auto& directory = *scanner.directoryScanner;

        for (;;)
        {
            // The name shows while its file is tested, which may take long.
            {
                const juce::ScopedLock sl (scanner.nameLock);
                scanner.pluginBeingScanned = directory.getNextPluginFileThatWillBeScanned();
            }

            const auto blacklistedBefore = scanner.list.getBlacklistedFiles();
            juce::String name;
            const bool more = directory.scanNextFile (true, name);
            recordCrashes (blacklistedBefore);
            scanner.workerProgress = directory.getProgress();

            if (! more)
            {
                scanner.finished = true;
                break;
            }

            if (shouldExit())
                break;
        }

        return jobHasFinished;
    }

private:
    /** A file the list blacklisted while it was tested crashed or hung in its child: it goes to
        the crash list, which survives even if the application does not live to store the list. */
    void recordCrashes (const juce::StringArray& blacklistedBefore)
    {
        juce::StringArray crashed;
        for (auto& file : scanner.list.getBlacklistedFiles())
            if (! blacklistedBefore.contains (file))
                crashed.add (file);

        if (crashed.isEmpty())
            return;

        {
            const juce::ScopedLock sl (scanner.nameLock);
            scanner.crashedFiles.addArray (crashed);
        }

        if (scanner.crashList != juce::File())
        {
            juce::StringArray lines;
            lines.addLines (scanner.crashList.loadFileAsString());
            lines.removeEmptyStrings();
            for (auto& file : crashed)
                lines.addIfNotAlreadyThere (file);
            scanner.crashList.replaceWithText (lines.joinIntoString ("\n"), true, true);
        }
    }

    PluginScanner& scanner;
};

//==============================================================================
PluginScanner::PluginScanner (BlocksManager& managerToUse, juce::AudioPluginFormat& formatToScan, juce::KnownPluginList& listToUse,
                              OutOfProcessScanner* outOfProcessScanner, juce::PropertiesFile* userSettings, const juce::File& crashListFile)
    : owner (managerToUse), format (formatToScan), list (listToUse), outOfProcess (outOfProcessScanner),
      settings (userSettings), crashList (crashListFile)
{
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
        // The worker checks its exit request between files and while a child runs, so this
        // returns within milliseconds: the child is killed, not waited for.
        pool->removeAllJobs (true, 60000);
        pool.reset();
    }

    pathChooser.reset();
    progressWindow.reset();
    folderList.reset();
    directoryScanner.reset();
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
        owner.scanFinished ({}, {});   // deletes this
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
        owner.scanFinished ({}, {});   // deletes this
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

    // The progress window opens before the folder chooser goes, so it covers part of what
    // the chooser uncovers and the manager behind has less to repaint at this moment.
    progressWindow->addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    progressWindow->addProgressBarComponent (progress);
    progressWindow->enterModalState();
    pathChooser->setVisible (false);

    pool = std::make_unique<juce::ThreadPool> (1);
    pool->addJob (new ScanJob (*this), true);
    startTimer (20);
}

void PluginScanner::timerCallback()
{
    if (timerBusy)
        return;
    const juce::ScopedValueSetter<bool> busy (timerBusy, true);

    if (! finished && ! cancelled && ! progressWindow->isCurrentlyModal())
    {
        // Cancelled: the worker stops after the kill of its child; the window is already gone.
        cancelled = true;
        if (pool != nullptr)
            pool->removeAllJobs (true, 0);
    }

    progress = workerProgress;

    if (! finished && ! cancelled)
    {
        const juce::ScopedLock sl (nameLock);
        if (pluginBeingScanned.isNotEmpty())
            progressWindow->setMessage (TRANS ("Checking...") + "\n\n" + pluginBeingScanned);
        return;
    }

    // The end waits for the worker without blocking: this timer looks again in 20 ms. (A job
    // cancelled before it ran is simply gone from the pool.)
    if (pool != nullptr && pool->getNumJobs() > 0)
        return;

    finish();
}

void PluginScanner::finish()
{
    stopTimer();

    // The worker has ended: what it made is ours again.
    auto failed = directoryScanner != nullptr ? directoryScanner->getFailedFiles() : juce::StringArray();
    juce::StringArray withoutThumbnail;

    if (outOfProcess != nullptr)
    {
        for (auto& file : outOfProcess->takeAbandonedFiles())
            failed.removeString (file);
        withoutThumbnail = outOfProcess->takeThumbnailSkips();
    }

    juce::StringArray crashed;
    {
        const juce::ScopedLock sl (nameLock);
        crashed = crashedFiles;
    }

    owner.scanFinished (failed, crashed, withoutThumbnail);   // deletes this
}

} // namespace deduvave
