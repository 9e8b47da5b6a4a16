#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/ScanVerdicts.h"

namespace deduvave
{

class ExAudioPluginFormatManager;
class OutOfProcessScanner;
class PluginScanner;
struct ScanReport;

/** The content of the plug-in manager: a table of every known plug-in and block type, then the
    blacklisted files in red with the reason the scan gave (kind in "Category", detail in
    "Manufacturer"), with an "Options..." menu to clear, remove, show a plug-in's folder
    and scan for new plug-ins of each format (with or without editor thumbnails); dropped files
    are scanned into the list without thumbnails.

    At construction it blacklists the files named in the crash list ("RecentlyCrashedPluginsList"
    beside the settings file) and deletes that file, and makes the list test hosted plug-ins
    out of process. Message thread. */
class BlocksManager : public juce::Component,
                      public juce::FileDragAndDropTarget,
                      private juce::ChangeListener
{
public:
    /** Everything must outlive the manager; the settings may be null. */
    BlocksManager (ExAudioPluginFormatManager& formatManager, juce::KnownPluginList& list,
                   juce::PropertiesFile* settings, const juce::File& crashList);
    ~BlocksManager() override;

    /** "RecentlyCrashedPluginsList" beside the settings file. */
    static juce::File getCrashListFile (const juce::PropertiesFile::Options& settingsOptions);

    enum ColumnIds { nameColumn = 1, formatColumn = 2, categoryColumn = 3, manufacturerColumn = 4, thumbnailColumn = 6 };

    void resized() override;
    bool isInterestedInFileDrag (const juce::StringArray&) override  { return true; }
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Removes the selected types and takes the selected files off the blacklist. */
    void removeSelectedPlugins();
    /** Removes every type whose format is gone or says the plug-in no longer exists. */
    void removeMissingPlugins();

    /** The "Options..." menu as it is now (it is rebuilt at each click). */
    juce::PopupMenu createOptionsMenu();
    /** The menu of a row (right click or ctrl-click on it). */
    juce::PopupMenu createMenuForRow (int row);

    /** Starts a scan of the format, ending any scan that runs. */
    void scanFor (juce::AudioPluginFormat& format);
    /** Ends the scan, keeps the reasons of the files it blacklisted for their rows, and shows
        the summary of what it found, refused and why (nothing when it tested nothing). */
    void scanFinished (const ScanReport& report);

    /** Whether the row names a type whose file or folder exists. */
    static bool canShowFolderForPlugin (const juce::KnownPluginList& list, int row);
    /** Opens the folder that holds the row's plug-in with the desktop's file manager. */
    static bool showFolderForPlugin (const juce::KnownPluginList& list, int row);

    /** The text of a cell as the table paints it ("" for none). */
    juce::String getCellText (int row, int columnId) const;
    bool isBlacklistedRow (int row) const;
    /** Why the scan blacklisted a row's file, as its tooltip shows it ("" when unknown). */
    juce::String getBlacklistReason (int row) const;

    juce::TableListBox& getTable() noexcept              { return table; }
    juce::TextButton& getOptionsButton() noexcept        { return optionsButton; }
    PluginScanner* getScanner() const noexcept           { return scanner.get(); }
    OutOfProcessScanner& getOutOfProcessScanner() noexcept { return *outOfProcess; }
    juce::KnownPluginList& getList() noexcept            { return list; }

private:
    class TableModel;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void showOptionsMenu();
    void confirm (const juce::String& title, const juce::String& message, std::function<void()> action);

    ExAudioPluginFormatManager& formatManager;
    juce::KnownPluginList& list;
    juce::PropertiesFile* settings;
    juce::File crashList;
    OutOfProcessScanner* outOfProcess;

    std::unique_ptr<TableModel> tableModel;
    juce::TableListBox table;
    juce::TextButton optionsButton;
    std::unique_ptr<PluginScanner> scanner;
    ScanVerdicts verdicts;
    bool ownSortAnnounced = false;   // the next change announcement is the table's own sort

    JUCE_DECLARE_WEAK_REFERENCEABLE (BlocksManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlocksManager)
};

} // namespace deduvave
