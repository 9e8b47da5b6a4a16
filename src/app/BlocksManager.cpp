/*
 * Shows a known-plug-in list as a table and edits it: types come first, blacklisted files after
 * them, and row numbers count across both. Drops, menus and scans change the list; the list
 * announces the change, and changeListenerCallback re-sorts and repaints, so the editing methods
 * do not refresh the table themselves. A scan starts in scanFor, which keeps one scanner at a
 * time, and comes back through scanFinished, which stores the refusal reasons and reports them.
 * Menu and dialog callbacks arrive later, so they hold a weak reference to the manager.
 */
#include "app/BlocksManager.h"
#include "app/DesktopLauncher.h"
#include "app/ExAudioPluginFormatManager.h"
#include "app/OutOfProcessScanner.h"
#include "app/PluginScanner.h"
#include "app/ScanReport.h"

namespace deduvave
{

class BlocksManager::TableModel : public juce::TableListBoxModel
{
public:
    TableModel (BlocksManager& o, juce::KnownPluginList& l) : owner (o), list (l) {}

    int getNumRows() override
    {
        return list.getNumTypes() + list.getBlacklistedFiles().size();
    }

    void paintRowBackground (juce::Graphics& g, int, int, int, bool rowIsSelected) override
    {
        const auto background = owner.findColour (juce::ListBox::backgroundColourId);
        g.fillAll (rowIsSelected ? background.interpolatedWith (owner.findColour (juce::ListBox::textColourId), 0.5f)
                                 : background);
    }

    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool) override
    {
        const auto text = owner.getCellText (row, columnId);
        if (text.isEmpty())
            return;

        const auto textColour = owner.findColour (juce::ListBox::textColourId);

        if (owner.isBlacklistedRow (row))
            g.setColour (juce::Colours::red);
        else if (columnId == nameColumn)
            g.setColour (textColour);
        else
            g.setColour (textColour.interpolatedWith (juce::Colours::transparentBlack, 0.3f));

        // A 20-pixel row gives a 14-pixel font. The text starts 4 pixels in, leaves 2 free at the
        // right and may be squeezed to 0.9 of its width.
        g.setFont (juce::Font ((float) height * 0.7f, juce::Font::bold));
        g.drawFittedText (text, 4, 0, width - 6, height,
                          columnId == thumbnailColumn ? juce::Justification::centred : juce::Justification::centredLeft,
                          1, 0.9f);
    }

    void cellClicked (int row, int, const juce::MouseEvent& e) override
    {
        if (row < 0 || row >= getNumRows() || ! e.mods.isPopupMenu())
            return;

        owner.createMenuForRow (row).showMenuAsync (juce::PopupMenu::Options().withMousePosition()
                                                                              .withDeletionCheck (owner));
    }

    void sortOrderChanged (int newSortColumnId, bool isForwards) override
    {
        // The list announces every sort as a change, even one that moved nothing; re-sorting
        // on that announcement would sort again for ever and keep the message thread busy.
        if (newSortColumnId >= nameColumn && newSortColumnId <= manufacturerColumn)
            owner.ownSortAnnounced = true;

        using Sort = juce::KnownPluginList::SortMethod;
        // The ids sorted here, 1 to 4, are the ones that set the flag above. The two must stay in
        // step: a flag set without a sort would swallow the next outside change.
        switch (newSortColumnId)
        {
            case nameColumn:         list.sort (Sort::sortAlphabetically, isForwards); break;
            case formatColumn:       list.sort (Sort::sortByFormat, isForwards); break;
            case categoryColumn:     list.sort (Sort::sortByCategory, isForwards); break;
            case manufacturerColumn: list.sort (Sort::sortByManufacturer, isForwards); break;
            default: break;
        }
    }

    juce::String getCellTooltip (int row, int) override
    {
        return owner.getBlacklistReason (row);
    }

    void deleteKeyPressed (int) override
    {
        owner.removeSelectedPlugins();
    }

private:
    BlocksManager& owner;
    juce::KnownPluginList& list;
};

//==============================================================================
BlocksManager::BlocksManager (ExAudioPluginFormatManager& manager, juce::KnownPluginList& listToShow,
                              juce::PropertiesFile* userSettings, const juce::File& crashListFile)
    : formatManager (manager), list (listToShow), settings (userSettings), crashList (crashListFile),
      outOfProcess (&manager.useOutOfProcessScanning (listToShow)), verdicts (userSettings)
{
    tableModel = std::make_unique<TableModel> (*this, list);

    auto& header = table.getHeader();
    using Flags = juce::TableHeaderComponent::ColumnPropertyFlags;
    const int common = Flags::visible | Flags::draggable | Flags::appearsOnColumnMenu;
    // The three numbers are width, minimum and maximum. sortedForwards makes this the initial sort
    // column, which reSortTable below then applies.
    header.addColumn (TRANS ("Name"), nameColumn, 200, 100, 700, common | Flags::resizable | Flags::sortable | Flags::sortedForwards);
    header.addColumn (TRANS ("Format"), formatColumn, 80, 60, 80, common | Flags::sortable);
    header.addColumn (TRANS ("Category"), categoryColumn, 100, 80, 400, common | Flags::resizable | Flags::sortable);
    header.addColumn (TRANS ("Manufacturer"), manufacturerColumn, 200, 100, 300, common | Flags::resizable | Flags::sortable);
    header.addColumn (TRANS ("Thumbnail"), thumbnailColumn, 50, 50, 50, common);

    table.setHeaderHeight (22);
    table.setRowHeight (20);
    table.setModel (tableModel.get());
    table.setMultipleSelectionEnabled (true);
    addAndMakeVisible (table);

    optionsButton.setButtonText ("Options...");
    optionsButton.setTriggeredOnMouseDown (true);
    optionsButton.onClick = [this] { showOptionsMenu(); };
    addAndMakeVisible (optionsButton);

    setSize (400, 600);
    // Registered before the crash list is applied, so the blacklist entries it adds are announced
    // to the table too.
    list.addChangeListener (this);
    table.updateContent();
    header.reSortTable();

    // A plug-in that brought the application down while it was tested stays blacklisted.
    juce::PluginDirectoryScanner::applyBlacklistingsFromDeadMansPedal (list, crashList);
    // Once copied into the blacklist, the names must go: otherwise a file the user clears from the
    // blacklist would return to it at the next construction.
    crashList.deleteFile();
}

// The listener goes first, so later announcements of the list no longer arrive here. The scanner
// is destroyed explicitly while all members still exist; verdicts is declared after it and would
// otherwise go before it.
BlocksManager::~BlocksManager()
{
    formatManager.getSnapshots().setScanFlag (false);
    list.removeChangeListener (this);
    scanner.reset();
    table.setModel (nullptr);
}

juce::File BlocksManager::getCrashListFile (const juce::PropertiesFile::Options& settingsOptions)
{
    return settingsOptions.getDefaultFile().getSiblingFile ("RecentlyCrashedPluginsList");
}

void BlocksManager::resized()
{
    // At the initial 400 by 600 the border leaves 396 by 596; the button row and its gap take 27
    // from the bottom, so the table gets 396 by 569. With the button hidden the table takes the
    // full 596.
    auto area = getLocalBounds().reduced (2);

    if (optionsButton.isVisible())
    {
        optionsButton.setBounds (area.removeFromBottom (24).withWidth (optionsButton.getBestWidthForHeight (24)));
        area.removeFromBottom (3);
    }

    table.setBounds (area);
}

void BlocksManager::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // An outside change finds the flag clear and requests a sort; sortOrderChanged then sets the
    // flag and sorts, and the announcement of that sort clears the flag here without requesting
    // another.
    if (ownSortAnnounced)
        ownSortAnnounced = false;
    else
        table.getHeader().reSortTable();

    table.updateContent();
    table.repaint();
}

void BlocksManager::filesDropped (const juce::StringArray& files, int, int)
{
    // The flag may still be set from an earlier thumbnail scan, since scanFinished clears only the
    // scan flag.
    formatManager.getSnapshots().setThumbnailFlag (false);
    juce::OwnedArray<juce::PluginDescription> typesFound;
    list.scanAndAddDragAndDroppedFiles (formatManager, files, typesFound);
    verdicts.record (outOfProcess->takeRefusals(), list.getBlacklistedFiles());
}

//==============================================================================
juce::String BlocksManager::getBlacklistReason (int row) const
{
    // With 3 types, row 4 is blacklisted file 1. A row that names a type gives an empty string and
    // so has no tooltip.
    return isBlacklistedRow (row) ? verdicts.find (list.getBlacklistedFiles()[row - list.getNumTypes()]).describe() : juce::String();
}

bool BlocksManager::isBlacklistedRow (int row) const
{
    return row >= list.getNumTypes() && row < list.getNumTypes() + list.getBlacklistedFiles().size();
}

juce::String BlocksManager::getCellText (int row, int columnId) const
{
    const auto numTypes = list.getNumTypes();

    if (row >= numTypes)
    {
        // StringArray returns an empty string for an index out of range, so a row past the last
        // file has an empty name instead of failing.
        const auto file = list.getBlacklistedFiles()[row - numTypes];
        switch (columnId)
        {
            case nameColumn:         return file;
            case categoryColumn:     return verdicts.find (file).kind;
            case manufacturerColumn: return verdicts.find (file).detail;
            default:                 return {};
        }
    }

    if (row < 0)
        return {};

    const auto type = list.getTypes()[row];

    switch (columnId)
    {
        case nameColumn:         return type.name;
        case formatColumn:       return type.pluginFormatName;
        case categoryColumn:     return type.category.isNotEmpty() ? type.category : "-";
        case manufacturerColumn: return type.manufacturerName;
        // Looks on disk at each call, and paintCell calls this, so a thumbnail made or deleted
        // meanwhile shows at the next repaint.
        case thumbnailColumn:    return formatManager.getSnapshots().findThumbnailFile (type).existsAsFile() ? "x" : "";
        default:                 return {};
    }
}

void BlocksManager::removeSelectedPlugins()
{
    // All three are copies taken before the first removal, so a row number keeps its meaning while
    // the list shrinks: with 3 types, row 4 is blacklisted[1] whatever has already been removed.
    const auto selected = table.getSelectedRows();
    const auto types = list.getTypes();
    const auto blacklisted = list.getBlacklistedFiles();

    for (int row = types.size() + blacklisted.size(); --row >= 0;)
    {
        if (! selected.contains (row))
            continue;

        if (row < types.size())
            list.removeType (types.getReference (row));
        else
            list.removeFromBlacklist (blacklisted[row - types.size()]);
    }
}

void BlocksManager::removeMissingPlugins()
{
    const auto types = list.getTypes();

    for (int i = types.size(); --i >= 0;)
    {
        const auto& type = types.getReference (i);
        juce::AudioPluginFormat* format = nullptr;

        // A description names its format only by text, so the match is by name. Without a match
        // format stays null and the type is removed below, as no registered format can answer for
        // it.
        for (auto* f : formatManager.getFormats())
            if (f->getName() == type.pluginFormatName)
                { format = f; break; }

        if (format == nullptr || ! format->doesPluginStillExist (type))
            list.removeType (type);
    }
}

bool BlocksManager::canShowFolderForPlugin (const juce::KnownPluginList& list, int row)
{
    const auto types = list.getTypes();
    if (row < 0 || row >= types.size())
        return false;

    const auto& identifier = types.getReference (row).fileOrIdentifier;
    // An identifier need not be a path. The absolute-path test comes first because a juce::File
    // should not be built from a relative string.
    return juce::File::isAbsolutePath (identifier) && juce::File (identifier).exists();
}

bool BlocksManager::showFolderForPlugin (const juce::KnownPluginList& list, int row)
{
    // Checked again because the menu item was enabled earlier, and the list may have changed
    // before the click.
    if (! canShowFolderForPlugin (list, row))
        return false;

    return DesktopLauncher::openFolder (juce::File (list.getTypes()[row].fileOrIdentifier).getParentDirectory());
}

//==============================================================================
void BlocksManager::confirm (const juce::String& title, const juce::String& message, std::function<void()> action)
{
    // The action runs only on OK, as Cancel gives 0, and only while the manager still exists. That
    // check is what lets the callers' actions capture the manager by reference.
    juce::WeakReference<BlocksManager> safe (this);
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message, "OK", "Cancel", this,
                                        juce::ModalCallbackFunction::create ([safe, action] (int result)
                                        {
                                            if (result != 0 && safe != nullptr)
                                                action();
                                        }));
}

juce::PopupMenu BlocksManager::createOptionsMenu()
{
    juce::WeakReference<BlocksManager> safe (this);
    // Wraps an item's action so that it does nothing once the manager is gone. The action gets the
    // manager as a parameter, so it needs no captured this that could dangle.
    auto guarded = [safe] (std::function<void (BlocksManager&)> f)
    {
        return [safe, f]
        {
            if (auto* self = safe.get())
                f (*self);
        };
    };

    juce::PopupMenu menu;

    menu.addItem (TRANS ("Clear blacklisted plugins"), guarded ([] (BlocksManager& m)
    {
        m.confirm ("Clear blacklisted plugins", "Are you sure you want to remove all blacklisted plugins from the list?",
                   [&m] { m.list.clearBlacklistedFiles(); });
    }));

    menu.addItem (TRANS ("Clear good plugins"), guarded ([] (BlocksManager& m)
    {
        m.confirm ("Clear good plugins", "Are you sure you want to remove all good plugins from the list?",
                   [&m] { m.list.clear(); });
    }));

    menu.addSeparator();

    juce::Array<juce::AudioPluginFormat*> scannable;
    for (auto* format : formatManager.getFormats())
        if (format->canScanForPlugins())
            scannable.add (format);

    for (auto* format : scannable)
    {
        const auto name = format->getName();
        menu.addItem ("Remove all " + name + " plug-ins", ! list.getTypesForFormat (*format).isEmpty(), false,
                      guarded ([format, name] (BlocksManager& m)
        {
            m.confirm ("Remove all " + name + " plug-ins", "Are you sure you want to remove all " + name + " plug-ins from the list?",
                       [&m, format]
                       {
                           // getTypesForFormat returns an array of its own, so removing from the
                           // list does not disturb the loop. It is read after OK and so covers the
                           // types present at that moment.
                           for (auto& type : m.list.getTypesForFormat (*format))
                               m.list.removeType (type);
                       });
        }));
    }

    menu.addSeparator();
    menu.addItem (TRANS ("Remove selected plug-in from the list"), table.getNumSelectedRows() > 0, false,
                  guarded ([] (BlocksManager& m) { m.removeSelectedPlugins(); }));
    menu.addItem (TRANS ("Remove any plug-ins whose files no longer exist"),
                  guarded ([] (BlocksManager& m) { m.removeMissingPlugins(); }));

    menu.addSeparator();
    // The value -1 stands for no selection, and canShowFolderForPlugin rejects it. The click uses
    // the row captured here, even if the selection has changed since.
    const auto selectedRow = table.getNumSelectedRows() > 0 ? table.getSelectedRow (0) : -1;
    menu.addItem (TRANS ("Show folder containing selected plug-in"), canShowFolderForPlugin (list, selectedRow), false,
                  guarded ([selectedRow] (BlocksManager& m) { showFolderForPlugin (m.list, selectedRow); }));

    menu.addSeparator();
    for (auto* format : scannable)
        menu.addItem ("Scan for new or updated " + format->getName() + " plug-ins", guarded ([format] (BlocksManager& m)
        {
            // The thumbnail flag keeps its value between scans, so each scan item writes it: false
            // here, true in the group below. Both flags must be set before scanFor starts the
            // scanner.
            m.formatManager.getSnapshots().setThumbnailFlag (false);
            m.formatManager.getSnapshots().setScanFlag (true);
            m.scanFor (*format);
        }));

    menu.addSeparator();
    for (auto* format : scannable)
        menu.addItem ("Scan & create thumbnails for new or updated " + format->getName() + " plug-ins",
                      guarded ([format] (BlocksManager& m)
        {
            m.formatManager.getSnapshots().setThumbnailFlag (true);
            m.formatManager.getSnapshots().setScanFlag (true);
            m.scanFor (*format);
        }));

    return menu;
}

juce::PopupMenu BlocksManager::createMenuForRow (int row)
{
    juce::WeakReference<BlocksManager> safe (this);
    juce::PopupMenu menu;
    // Removes the whole selection, whereas the folder item below uses the clicked row.
    menu.addItem (TRANS ("Remove plug-in(s) from the list"), [safe]
    {
        if (safe != nullptr)
            safe->removeSelectedPlugins();
    });
    menu.addItem (TRANS ("Show folder containing plug-in"), canShowFolderForPlugin (list, row), false, [safe, row]
    {
        if (safe != nullptr)
            showFolderForPlugin (safe->list, row);
    });
    return menu;
}

void BlocksManager::showOptionsMenu()
{
    createOptionsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton)
                                                                 .withDeletionCheck (*this));
}

//==============================================================================
void BlocksManager::scanFor (juce::AudioPluginFormat& format)
{
    // The new scanner takes the member's place before the old one is destroyed, and start() is
    // called only after that destruction.
    auto next = std::make_unique<PluginScanner> (*this, format, list, outOfProcess, settings, crashList);
    std::swap (scanner, next);
    next.reset();   // the old scan ends here
    scanner->start();
}

void BlocksManager::scanFinished (const ScanReport& report)
{
    // The scanner may be the caller: it goes once this call has returned to the message loop.
    if (scanner != nullptr)
    {
        // Releasing it makes getScanner() return null at once, while the report stays readable
        // below even if the scanner owns it.
        auto* finishedScanner = scanner.release();
        juce::MessageManager::callAsync ([finishedScanner] { delete finishedScanner; });
    }

    verdicts.record (report.refused, list.getBlacklistedFiles());

    if (report.started)
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, TRANS ("Scan complete"),
                                                report.describe(), "OK", this);

    formatManager.getSnapshots().setScanFlag (false);
    // Sent even when the scan changed no type: the table then re-sorts and repaints, picking up
    // the reasons recorded above and new thumbnail marks.
    list.sendChangeMessage();
}

} // namespace deduvave
