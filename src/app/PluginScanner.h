#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/ScanReport.h"

#include <atomic>

namespace deduvave
{

class BlocksManager;
class OutOfProcessScanner;

/** One scan of the plug-in manager: asks for the folders (a format without default folders
    starts at once), warns about folders that hold much else, then tests the plug-in files on
    worker threads (jobs "pluginscan") while a progress window shows the plug-ins under test.

    Each file is tested in a child process (OutOfProcessScanner), several side by side (by
    core count): a file that crashes, hangs or is refused is recorded in the crash list, and
    the scan goes on; the message thread blacklists it, with its reason, as the scan ends. A
    format the child cannot scan is tested in this process, one file at a time, behind the
    crash list. The progress window is not modal: the main window stays usable meanwhile.
    Cancelling (its "Cancel" or Escape) kills the tests at once and ends the scan without
    blocking the message thread; the plug-ins found so far stay in the list. The end hands
    the owner a ScanReport.

    "lastPluginScanPath_" + format name keeps the folders of the last scan of that format.
    Message thread, except the worker. */
class PluginScanner : private juce::Timer
{
public:
    PluginScanner (BlocksManager& owner, juce::AudioPluginFormat& format, juce::KnownPluginList& list,
                   OutOfProcessScanner* outOfProcess, juce::PropertiesFile* settings, const juce::File& crashList);
    /** Ends a running scan (its worker is told to stop; a test in progress is killed). */
    ~PluginScanner() override;

    /** Shows the folder chooser, or starts at once when the format has no default folders. */
    void start();

    /** The settings key of a format's last folders. */
    static juce::String scanPathKey (const juce::String& formatName)  { return "lastPluginScanPath_" + formatName; }

    /** Whether scanning a folder would cross the user's own files: "/" or a folder that is, or
        holds, the applications, home, documents, desktop, temporary, music, movies or
        pictures folder (ignoring case). */
    static bool isUnsuitableFolder (const juce::File& folder);

    /** For tests and the owner: the windows, while they exist. */
    juce::AlertWindow* getPathChooser() const noexcept     { return pathChooser.get(); }
    juce::AlertWindow* getProgressWindow() const noexcept  { return progressWindow.get(); }
    juce::FileSearchPathListComponent* getFolderList() const noexcept { return folderList.get(); }
    bool isScanning() const noexcept                       { return pool != nullptr; }
    /** How many files are tested side by side. */
    int getNumJobs() const noexcept                        { return numJobs; }
    static int jobsForThisMachine() noexcept;
    double getProgress() const noexcept                    { return progress; }
    juce::AudioPluginFormat& getFormat() const noexcept    { return format; }

private:
    class ScanJob;
    friend class ScanJob;

    void startScanCallback (int result);
    void warnAboutStupidPathsCallback (int result);
    void startScan();
    void timerCallback() override;
    void finish();
    void cancel();
    void showProgressWindow();
    void listFiles();
    void testFiles();
    /** Adds the files the workers' tests refused to the blacklist: message thread, in order. */
    void blacklistRefusals();
    /** Reads, changes and writes the crash list, one worker at a time. */
    void editCrashList (const std::function<void (juce::StringArray&)>& edit);
    juce::FileSearchPath getChosenPath() const;

    BlocksManager& owner;
    juce::AudioPluginFormat& format;
    juce::KnownPluginList& list;
    OutOfProcessScanner* outOfProcess;
    juce::PropertiesFile* settings;
    juce::File crashList;

    std::unique_ptr<juce::AlertWindow> pathChooser, progressWindow;
    std::unique_ptr<juce::FileSearchPathListComponent> folderList;
    juce::FileSearchPath pathToScan;
    int numJobs = 1;
    bool inProcess = false;   // the format is tested in this process, behind the crash list

    // The files to test: written once by the first job, then read by all.
    juce::StringArray files;
    // The blacklist as the scan began, for the workers' bookkeeping: the list's own may
    // change on the message thread meanwhile.
    juce::StringArray blacklistedAtStart;
    std::atomic<bool> listed { false };
    std::atomic<int> nextFile { 0 }, filesDone { 0 };

    // Written by the workers, read by the timer.
    juce::CriticalSection nameLock;
    juce::StringArray pluginsBeingScanned, failedFiles;   // under nameLock
    double progress = 0.0;   // the progress bar's value: message thread only
    std::atomic<bool> cancelled { false };
    juce::CriticalSection crashListLock;

    ScanReport report;
    bool timerBusy = false;
    std::unique_ptr<juce::ThreadPool> pool;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginScanner)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginScanner)
};

} // namespace deduvave
