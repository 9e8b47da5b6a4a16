/*
 * Turns the known-plug-in list into grouped, sorted and filtered rows, paints them and answers
 * mouse input on them. A change message refills the groups with pointers into one copied type
 * array, and filtering then copies the matching types into the rows and tells the list to update,
 * so the groups must be built before a filter can show anything. Painting, tooltips, drags and the
 * menu work from those rows and from an in-memory thumbnail cache. A press decides whether a drag
 * or menu may follow, and a chosen menu item changes the known list, the thumbnail files or the
 * cache.
 */
#include "ui/workspace/PluginListBoxModel.h"

#include "catalogue/InternalPluginFormat.h"
#include "document/HostedPluginPolicy.h"
#include "ui/workspace/ThumbnailCapture.h"
#include "ui/workspace/ThumbnailFiles.h"
#include "ui/structure/TouchInput.h"

#include <algorithm>
#include <utility>

namespace deduvave
{

namespace
{
    using TypePointers = juce::Array<const juce::PluginDescription*>;

    /** Two stable sorts: by the second key, then by the first, so equal first keys keep the
        order of the second. Code-point comparisons: capitals before small letters. */
    template <typename FirstKey, typename SecondKey>
    void stableSortBy (TypePointers& types, FirstKey first, SecondKey second)
    {
        auto by = [] (auto key)
        {
            // The key is captured by value because the returned comparator outlives this call. The
            // strict "less than" makes equal keys compare as equivalent, which is what lets a
            // stable sort keep their order.
            return [key] (const juce::PluginDescription* a, const juce::PluginDescription* b)
            {
                return key (*a).compare (key (*b)) < 0;
            };
        };
        // The less important key has to go first. (B,x), (A,z), (A,c) becomes (A,c), (B,x), (A,z)
        // here and (A,c), (A,z), (B,x) after the second sort; swapping the two lines would group
        // by the second key instead.
        std::stable_sort (types.begin(), types.end(), by (second));
        std::stable_sort (types.begin(), types.end(), by (first));
    }

    // These accessors return references, so the many comparisons of a sort copy no strings.
    const juce::String& nameOf (const juce::PluginDescription& d)          { return d.name; }
    const juce::String& categoryOf (const juce::PluginDescription& d)      { return d.category; }
    const juce::String& manufacturerOf (const juce::PluginDescription& d)  { return d.manufacturerName; }

    bool matches (const juce::PluginDescription& d, const juce::String& text)
    {
        // An empty text lets every type through. Otherwise the whole text, spaces included, must
        // occur in a single field: "vst" finds a type of format "VST3", but a manufacturer and a
        // name typed together match only if one field holds both.
        return text.isEmpty()
                 || d.name.containsIgnoreCase (text) || d.manufacturerName.containsIgnoreCase (text)
                 || d.pluginFormatName.containsIgnoreCase (text) || d.category.containsIgnoreCase (text);
    }

    juce::String tileCategory (const juce::PluginDescription& d)
    {
        // Hosted plug-ins share one tile category, whatever category they report themselves; only
        // internal and device types keep their own.
        return PluginListBoxModel::isInternalOrDevice (d) ? d.category : juce::String ("External");
    }
}

PluginListBoxModel::PluginListBoxModel (ListBoxVarHeight& l, juce::KnownPluginList& known,
                                        juce::AudioPluginFormatManager& formats, const juce::File& folder)
    : list (l), knownPlugins (known), formatManager (formats), thumbnailsFolder (folder)
{
    // With true, events of nested child components arrive here too. Their positions are relative
    // to the child, so the handlers convert them to the list before using them.
    list.addMouseListener (this, true);
}

PluginListBoxModel::~PluginListBoxModel()
{
    // The long-press callback holds a plain pointer to this model, so a pending press is cancelled
    // before anything is torn down.
    longPress.cancel();
    capture.reset();
    list.removeMouseListener (this);
}

bool PluginListBoxModel::isInternalOrDevice (const juce::PluginDescription& d)
{
    return d.pluginFormatName == "Internal" || d.pluginFormatName == "I/O";
}

juce::String PluginListBoxModel::getTitle (const juce::PluginDescription& d)
{
    if (isInternalOrDevice (d))
        return d.pluginFormatName + " \\ " + d.category + " \\ " + d.name;

    return (d.manufacturerName.isNotEmpty() ? d.manufacturerName + " \\ " : juce::String())
             + d.name + " (" + d.pluginFormatName + ")";
}

void PluginListBoxModel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    rows.clearQuick();
    rowTypeIndex.clearQuick();
    // The groups hold addresses of elements of this array. Assigning it makes their old pointers
    // stale, so they are emptied and refilled before anything reads them; nothing else may add to
    // or remove from the array in between.
    allTypes = knownPlugins.getTypes();

    internalGroup.clearQuick();
    synthGroup.clearQuick();
    effectGroup.clearQuick();

    // The internal test comes first, so an internal block that is also an instrument stays in the
    // internal group. Each type lands in exactly one group.
    for (auto& type : allTypes)
        (isInternalOrDevice (type) ? internalGroup : type.isInstrument ? synthGroup : effectGroup).add (&type);

    stableSortBy (internalGroup, categoryOf, nameOf);
    stableSortBy (synthGroup, manufacturerOf, nameOf);
    stableSortBy (effectGroup, manufacturerOf, nameOf);

    orderedTypes.clearQuick();
    orderedTypes.addArray (internalGroup);
    orderedTypes.addArray (synthGroup);
    orderedTypes.addArray (effectGroup);

    // The flag drops even when the folder does not exist, so a folder created later is not read by
    // a later rebuild.
    if (firstRebuildPending)
    {
        // Read once: later types show their tile until recreated or the next start.
        firstRebuildPending = false;
        if (thumbnailsFolder.isDirectory())
        {
            thumbnails.clear();
            for (auto& type : allTypes)
                if (auto image = ThumbnailFiles::load (thumbnailsFolder, type); image.isValid())
                    thumbnails.set (type.createIdentifierString(), image);
        }
    }

    // Rows are produced in one place only, so the current search text and category also survive a
    // rebuild.
    filtersChanged();
}

void PluginListBoxModel::filtersChanged()
{
    rows.clearQuick();
    rowTypeIndex.clearQuick();

    // Any value other than the three named categories falls through to the full order: internal,
    // instruments, effects.
    const auto& source = categoryFilter == internalTypes ? internalGroup
                       : categoryFilter == effectTypes   ? effectGroup
                       : categoryFilter == synthTypes    ? synthGroup
                                                         : orderedTypes;

    for (auto* type : source)
    {
        if (matches (*type, searchText))
        {
            rows.add (*type);
            // The pointer points into allTypes, so the subtraction yields the type's position
            // there, not its position in the sorted or filtered view. The first row under a filter
            // may well be type 7.
            const auto index = (int) (type - allTypes.begin());
            rowTypeIndex.add (juce::isPositiveAndBelow (index, allTypes.size()) ? index : -1);
        }
    }

    list.updateContent();
}

juce::Image PluginListBoxModel::getThumbnail (const juce::PluginDescription& d) const
{
    // A missing key yields a default-constructed image, which is invalid; callers test isValid()
    // and need no separate lookup.
    return thumbnails[d.createIdentifierString()];
}

void PluginListBoxModel::setThumbnail (const juce::PluginDescription& d, const juce::Image& image)
{
    thumbnails.set (d.createIdentifierString(), image);
    list.repaint();
}

void PluginListBoxModel::paintListBoxItem (int rowNumber, juce::Graphics& g, int w, int h, bool)
{
    // A negative number asks for the drag image of row ~rowNumber: -1 means row 0 and -4 means row
    // 3. The complement is used because row 0 has no negative of its own.
    const auto forDragImage = rowNumber < 0;
    const auto row = forDragImage ? ~rowNumber : rowNumber;

    if (! juce::isPositiveAndBelow (row, rows.size()))
        return;

    const auto& type = rows.getReference (row);
    const auto thumbnail = getThumbnail (type);

    if (forDragImage)
    {
        // The thumbnail gets the centred two thirds of the area: at a width of 300 it spans 50 to
        // 250. The tile below gets the centred half, 75 to 225.
        if (thumbnail.isValid())
            g.drawImage (thumbnail, { (float) w / 6.0f, (float) h / 6.0f, (float) w / 1.5f, (float) h / 1.5f },
                         juce::RectanglePlacement::centred);
        else
            InternalPluginFormat::paintNew (g, type.name, { (int) (w * 0.25), (int) (h * 0.25), (int) (w * 0.5), (int) (h * 0.5) },
                                            tileCategory (type), true);
        return;
    }

    if (row == hoverRow)
    {
        g.setColour (juce::Colours::lightgrey.withAlpha ((juce::uint8) 0x33));
        g.fillRect (10, 10, w - 20, h - 20);
    }

    g.setColour (juce::Colours::lightgrey);
    g.drawFittedText (getTitle (type), { 10, 10, w - 20, 20 }, juce::Justification::centredLeft, 1);

    if (thumbnail.isValid())
    {
        const auto iw = thumbnail.getWidth(), ih = thumbnail.getHeight();
        // The smaller ratio keeps the whole image inside the area. For a 300 by 128 row and a 400
        // by 300 image, the ratios are 0.675 and 0.26, so it is drawn 104 by 78.
        const auto s = juce::jmin ((float) (w - 30) / (float) iw, (float) (h - 50) / (float) ih);
        // Spare width goes to the left, so the image ends 10 pixels before the row's right edge:
        // in that example x is 186 and 186 + 104 is 290. Spare height is split evenly.
        const auto x = 20.0f + ((float) (w - 30) - (float) iw * s);
        const auto y = 40.0f + ((float) (h - 50) - (float) ih * s) / 2.0f;
        g.drawImageTransformed (thumbnail, juce::AffineTransform::scale (s).translated (x, y));
    }
    else
    {
        InternalPluginFormat::paintNew (g, type.name, { 20, 40, w - 30, h / 2 - 20 }, tileCategory (type), false);
    }

    // The last row gets no separator below it.
    if (row < rows.size() - 1)
    {
        const auto line = list.findColour (juce::ListBox::backgroundColourId).contrasting (0.777f)
                              .withSaturation (0.333f).withAlpha ((juce::uint8) 0x66);
        g.setColour (line);
        g.drawLine (10.0f, (float) h, (float) (w - 10), (float) h, 1.0f);
    }
}

juce::String PluginListBoxModel::getTooltipForRow (int row)
{
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return {};

    const auto& type = rows.getReference (row);
    return isInternalOrDevice (type) ? InternalPluginFormat::getHelp (type.name, type.category)
                                     : type.descriptiveName;
}

juce::var PluginListBoxModel::getDragSourceDescription (const juce::SparseSet<int>& dragged)
{
    // A drag starts only from a press inside the selected row; the empty var tells the list that
    // there is nothing to drag.
    if (! pressOnSelectedRow || dragged.isEmpty())
        return {};

    return "PLUGIN: " + juce::String (rowTypeIndex[dragged[0]]);
}

int PluginListBoxModel::rowAt (juce::Point<int> p) const
{
    if (p.x >= list.getWidth())
        return -1;

    const auto* viewport = list.getViewport();
    // Adding the scroll offset turns a list position into a content position. With 128-pixel rows,
    // a viewport at y 0 and 200 pixels scrolled, y 100 gives 300 / 128, row 2.
    const auto row = (p.y + viewport->getViewPositionY() - viewport->getY()) / list.getRowHeight();
    return p.y >= viewport->getY() - viewport->getViewPositionY() && row < list.getNumRows() ? row : -1;
}

void PluginListBoxModel::setHoverRow (int row)
{
    if (row == hoverRow)
        return;

    // Only the row losing the highlight and the one gaining it are repainted, clipped to the list
    // since either may be partly scrolled out; -1 stands for no row.
    const auto visible = list.getLocalBounds();
    for (auto changed : { hoverRow, row })
        if (changed >= 0)
            list.repaint (list.getRowPosition (changed, true).getIntersection (visible));

    hoverRow = row;
}

void PluginListBoxModel::mouseMove (const juce::MouseEvent& e)
{
    setHoverRow (rowAt (e.getEventRelativeTo (&list).position.toInt()));
}

void PluginListBoxModel::mouseExit (const juce::MouseEvent&)
{
    setHoverRow (-1);
}

bool PluginListBoxModel::pressLiesInSelectedRow (juce::Point<int> p) const
{
    const auto selectedRow = list.getSelectedRow (0);
    if (selectedRow < 0)
        return false;

    const auto* viewport = list.getViewport();
    // This is the inverse of the calculation in rowAt: row 3 of 128 pixels, scrolled by 200,
    // starts at 384 - 200 = 184. Only the first selected row counts.
    const juce::Rectangle<int> area (viewport->getX(),
                                     viewport->getY() + selectedRow * list.getRowHeight() - viewport->getViewPositionY(),
                                     viewport->getViewedComponent()->getWidth(), list.getRowHeight());
    return area.contains (p);
}

void PluginListBoxModel::mouseDown (const juce::MouseEvent& e)
{
    // The row has already selected itself on this press.
    pressOnSelectedRow = pressLiesInSelectedRow (e.getEventRelativeTo (&list).position.toInt());

    if (TouchInput::isOnTouchDevice())
    {
        if (pressOnSelectedRow && e.getNumberOfClicks() == 1)
        {
            // The long-press callback opens the menu only while this flag is false, so it is reset
            // before the timing begins. The second press of a double click starts no long press.
            draggedSincePress = false;
            longPress.begin();
        }
    }
    else
    {
        // Assigned on every press, so a left press also clears a request left from an earlier one.
        menuOnRelease = e.mods.isPopupMenu() && pressOnSelectedRow;
    }
}

void PluginListBoxModel::mouseUp (const juce::MouseEvent&)
{
    // The menu opens on the release: one opened on the press was closed again by the pop-up's
    // own checks when the window manager gave the window the focus only after the press, or
    // when the release came late, so the first right click often showed nothing.
    if (std::exchange (menuOnRelease, false) && list.isShowing())
        showPopupMenu();
}

void PluginListBoxModel::mouseDrag (const juce::MouseEvent&)
{
    draggedSincePress = true;
}

bool PluginListBoxModel::isBlacklisted (const juce::PluginDescription& type) const
{
    return HostedPluginPolicy (&knownPlugins).isBlacklisted (type);
}

std::unique_ptr<juce::PopupMenu> PluginListBoxModel::createPopupMenu() const
{
    const auto row = list.getSelectedRow (0);
    if (row < 0)
        return {};

    // The selection is a number kept by the list, so it is checked against the current rows before
    // it is used as an index.
    const auto isRow = juce::isPositiveAndBelow (row, rows.size());
    auto m = std::make_unique<juce::PopupMenu>();
    // A plug-in the scan blacklisted is never made, not even for its picture.
    m->addItem (recreateThumbnailItem, "Recreate thumbnail", ! (isRow && isBlacklisted (rows.getReference (row))));
    // Always listed, greyed while the row has no thumbnail to remove.
    m->addItem (removeThumbnailItem, "Remove thumbnail", isRow && getThumbnail (rows.getReference (row)).isValid());
    // Built-in blocks and device nodes are no plug-ins: the known list cannot lose them.
    if (isRow && ! isInternalOrDevice (rows.getReference (row)))
    {
        m->addSeparator();
        m->addItem (removePluginItem, "Remove plugin");
    }
    return m;
}

void PluginListBoxModel::showPopupMenu()
{
    const auto row = list.getSelectedRow (0);
    menu = createPopupMenu();
    if (menu == nullptr)
        return;

    // The menu returns at once and reports later, when the model may be gone; the weak reference
    // turns such a late result into nothing. The row is captured now, so a selection change
    // meanwhile does not redirect the choice.
    menu->showMenuAsync ({}, [safe = juce::WeakReference<PluginListBoxModel> (this), row] (int result)
    {
        if (safe != nullptr)
            safe->handleMenuResult (result, row);
    });
}

void PluginListBoxModel::handleMenuResult (int itemId, int row)
{
    const auto isRow = juce::isPositiveAndBelow (row, rows.size());
    // A copy, so the type stays usable even if the rows are refilled while the item is handled.
    const auto type = isRow ? rows[row] : juce::PluginDescription();

    switch (itemId)
    {
        case removePluginItem:
            // The rows are not touched here; they follow when the list's change message triggers a
            // rebuild.
            knownPlugins.removeType (type);
            break;

        case removeThumbnailItem:
            if (isRow && thumbnailsFolder.isDirectory())
            {
                // The rule keeps the file inside the folder, whatever the plug-in calls itself.
                const auto file = ThumbnailFiles::existingFileFor (thumbnailsFolder, type);
                if (file.existsAsFile() && file.getParentDirectory() == thumbnailsFolder)
                    file.deleteFile();
                // Done even when no file was found, so the cache and the row fall back to the tile
                // either way.
                setThumbnail (type, {});
            }
            break;

        case recreateThumbnailItem:
            if (isRow && thumbnailsFolder.isDirectory() && ! isBlacklisted (type))
            {
                // Both callbacks are optional: without a finder the window is null, and without a
                // window or a height callback nothing is cut off.
                auto* window = findOpenEditorWindow ? findOpenEditorWindow (type) : nullptr;
                const auto titleBar = window != nullptr && getTitleBarHeight ? getTitleBarHeight (*window) : 0;
                // Assigning replaces, and thereby destroys, an earlier capture. The completion
                // callback reads the picture back from the folder and goes through a weak
                // reference, since it may run after the model is gone.
                capture = std::make_unique<ThumbnailCapture> (type, formatManager, thumbnailsFolder, window, titleBar,
                    [safe = juce::WeakReference<PluginListBoxModel> (this), type]
                    {
                        if (safe != nullptr)
                            safe->setThumbnail (type, ThumbnailFiles::load (safe->thumbnailsFolder, type));
                    });
            }
            break;

        default:
            break;
    }
}

bool PluginListBoxModel::isCapturing() const noexcept
{
    // A finished capture object stays until the next one replaces it, so the pointer alone does
    // not tell whether one is running.
    return capture != nullptr && ! capture->isFinished();
}

} // namespace deduvave
