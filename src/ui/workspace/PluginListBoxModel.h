#pragma once

#include "ui/structure/LongPress.h"
#include "ui/workspace/ListBoxVarHeight.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <memory>

namespace deduvave
{

class ThumbnailCapture;

/** The block browser's list: one 128-pixel row per type of the known-plug-in list (internal
    blocks, device nodes of format "I/O", hosted plug-ins), each with a title line and the
    type's editor thumbnail or, without one, the catalogue's tile.

    Types are grouped (internal and device types, then instruments, then effects) and sorted
    case-sensitively (internal by category then name, plug-ins by manufacturer then name);
    the side panel filters them by a category and a search text. A dragged row is described
    as "PLUGIN: " + the type's index in the known-plug-in list at the last rebuild. A right
    click (or a long press on a touch screen) opens the row's menu: recreate or remove its
    thumbnail, remove the plug-in from the known-plug-in list.

    The thumbnails are read from the thumbnails folder once, at the first rebuild; painting
    never reads a file. Message thread; the thumbnail capture reaches the model through
    posted jobs only. */
class PluginListBoxModel : public ListBoxModel,
                           public juce::ChangeListener,
                           public juce::MouseListener
{
public:
    /** Categories of the side panel's filter buttons. */
    enum CategoryFilter { anyCategory = 0, internalTypes = 1, effectTypes = 2, synthTypes = 3 };

    /** Menu item ids. */
    enum MenuItem { recreateThumbnailItem = 1, removeThumbnailItem = 2, removePluginItem = 3 };

    /** The list, the known-plug-in list and the format manager must outlive the model.
        An empty thumbnails folder means no thumbnails are read, written or removed. */
    PluginListBoxModel (ListBoxVarHeight& list, juce::KnownPluginList& knownPlugins,
                        juce::AudioPluginFormatManager& formatManager, const juce::File& thumbnailsFolder);
    ~PluginListBoxModel() override;

    /** Rebuilds groups, order and rows from the known-plug-in list (its change message). */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Filters the rows again from `searchText` and `categoryFilter`; the list updates. */
    void filtersChanged();

    juce::String searchText;
    int categoryFilter = anyCategory;

    // ListBoxModel
    int getNumRows() override                     { return rows.size(); }
    void paintListBoxItem (int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForRow (int, bool, juce::Component* existing) override  { return existing; }
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;
    juce::String getTooltipForRow (int row) override;

    // MouseListener, on the list and its rows
    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    /** A right click on the selected row opens its menu when the button comes up. */
    void mouseUp (const juce::MouseEvent&) override;

    /** The menu of the first selected row, as shown (null without a selection). */
    std::unique_ptr<juce::PopupMenu> createPopupMenu() const;
    /** Shows that menu asynchronously; nothing without a selection. */
    void showPopupMenu();
    /** What the menu does with a chosen item for row r (0: dismissed, nothing). */
    void handleMenuResult (int itemId, int row);

    /** The row title: "<format> \ <category> \ <name>" for internal and device types, else
        "<manufacturer> \ <name> (<format>)" without an empty manufacturer. */
    static juce::String getTitle (const juce::PluginDescription&);
    static bool isInternalOrDevice (const juce::PluginDescription&);

    const juce::Array<juce::PluginDescription>& getRows() const noexcept   { return rows; }
    int getHoverRow() const noexcept                                        { return hoverRow; }
    /** The cached thumbnail of a type (a null image when there is none). */
    juce::Image getThumbnail (const juce::PluginDescription&) const;
    /** Puts a thumbnail into the cache (a null image removes it) and repaints the list. */
    void setThumbnail (const juce::PluginDescription&, const juce::Image&);
    const juce::File& getThumbnailsFolder() const noexcept                  { return thumbnailsFolder; }
    /** Whether a thumbnail capture is running. */
    bool isCapturing() const noexcept;

    /** Finds the open editor window (kind Normal) of a type, for a capture without a new
        instance; the workspace sets it. Empty: every capture makes a temporary instance. */
    std::function<juce::Component* (const juce::PluginDescription&)> findOpenEditorWindow;
    /** The height of the open window's title bar, cut off the capture. */
    std::function<int (juce::Component&)> getTitleBarHeight;

private:
    int rowAt (juce::Point<int> positionInList) const;
    void setHoverRow (int row);
    bool pressLiesInSelectedRow (juce::Point<int> positionInList) const;
    bool isBlacklisted (const juce::PluginDescription& type) const;

    ListBoxVarHeight& list;
    juce::KnownPluginList& knownPlugins;
    juce::AudioPluginFormatManager& formatManager;
    const juce::File thumbnailsFolder;

    juce::Array<juce::PluginDescription> rows;
    juce::HashMap<juce::String, juce::Image> thumbnails;
    juce::Array<int> rowTypeIndex;
    bool pressOnSelectedRow = false, draggedSincePress = false, firstRebuildPending = true, menuOnRelease = false;
    int hoverRow = -1;
    std::unique_ptr<juce::PopupMenu> menu;
    LongPress longPress { [this] { if (! draggedSincePress) showPopupMenu(); } };

    juce::Array<juce::PluginDescription> allTypes;
    juce::Array<const juce::PluginDescription*> internalGroup, synthGroup, effectGroup, orderedTypes;

    std::unique_ptr<ThumbnailCapture> capture;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginListBoxModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginListBoxModel)
};

} // namespace deduvave
