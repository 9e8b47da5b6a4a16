/*
 * Draws the presets as list rows and turns mouse gestures into preset actions. Events arrive
 * through a mouse listener on the list, and their positions are converted to the list's
 * coordinates before a row is looked up. A gesture either recalls a preset directly or opens the
 * menu, whose result later acts on the rows selected at that moment. Moving, renaming, deleting
 * and duplicating change the presets and then send a change message, which refreshes the row count
 * and the drawing.
 */
#include "ui/workspace/PresetsListModel.h"
#include "look/ColourContrast.h"

#include "ui/structure/MenuAtPointer.h"
#include "ui/structure/RenameDialog.h"
#include "ui/structure/TouchInput.h"

namespace deduvave
{

PresetsListModel::PresetsListModel (juce::ListBox& l, GraphHolderDocument::PresetsModel& p, PresetRecall& r)
    : list (l), presets (p), recall (r)
{
    // With true, events on the list's nested children, the rows, are delivered too. Their
    // positions are then relative to the child, which is why the handlers convert them.
    list.addMouseListener (this, true);
    list.updateContent();
    presets.addChangeListener (this);
}

PresetsListModel::~PresetsListModel()
{
    // The presets and the list outlive this model, so both registrations must go here or they
    // would call into a deleted object.
    presets.removeChangeListener (this);
    list.removeMouseListener (this);
}

int PresetsListModel::getNumRows()
{
    return presets.elements.size();
}

void PresetsListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto hovered = row == hoverRow;
    // The list is see-through on the side panel: the rows lie on the panel's colour.
    auto background = list.findColour (juce::ListBox::backgroundColourId);
    // The contrast below has to be measured against an opaque colour, so a translucent list colour
    // is first laid over the panel's.
    if (! background.isOpaque())
        background = list.findColour (juce::SidePanel::backgroundColour).withAlpha (1.0f).overlaidWith (background);

    if (selected || hovered)
    {
        // Hover wins over selection when a row is both. The alpha 0x33 is 51 of 255, a tint of 20
        // percent, and it is added to `background` as well so that the text colours are chosen for
        // the tinted row.
        const auto tint = (hovered ? juce::Colours::darkcyan : juce::Colours::lightgrey).withAlpha ((juce::uint8) 0x33);
        g.fillAll (tint);
        background = background.overlaidWith (tint);
    }

    // JUCE may ask for rows beyond the last one; the array then gives null, and the row keeps its
    // background without text.
    auto* preset = presets.elements[row];
    if (preset == nullptr)
        return;

    // The number reads quieter than the name, yet both read on the row in every theme.
    const auto text = ColourContrast::readableOn (list.findColour (juce::ListBox::textColourId), background,
                                               ColourContrast::minimumTextContrast);
    g.setColour (ColourContrast::readableOn (background.interpolatedWith (text, 0.6f), background,
                                          ColourContrast::minimumMarkContrast));
    // The number takes the first sixth of the row and the name the rest: at a width of 240 the
    // number spans 5 to 40 and the name starts at 40 with 200 pixels.
    g.drawFittedText (juce::String (row + 1), { 5, 0, width / 6 - 5, height - 2 }, juce::Justification::centredLeft, 1);
    g.setColour (text);
    g.drawFittedText (preset->name, { width / 6, 0, width * 5 / 6, height - 2 }, juce::Justification::centredLeft, 1);

    if (selected)
        selectedName = preset->name;
}

void PresetsListModel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    list.updateContent();
    list.repaint();
}

// Gives -1 where no row lies, for instance below the last one.
int PresetsListModel::rowAt (const juce::MouseEvent& e) const
{
    const auto p = e.getEventRelativeTo (&list).position.toInt();
    return list.getRowContainingPosition (p.x, p.y);
}

void PresetsListModel::setHoverRow (int row)
{
    if (row == hoverRow)
        return;

    // Just the row losing the hover and the one gaining it are redrawn. Repainting is deferred, so
    // setting `hoverRow` afterwards is still in time for it.
    for (auto changed : { hoverRow, row })
        if (changed >= 0)
            list.repaintRow (changed);

    hoverRow = row;
}

void PresetsListModel::mouseMove (const juce::MouseEvent& e)   { setHoverRow (rowAt (e)); }
void PresetsListModel::mouseExit (const juce::MouseEvent&)     { setHoverRow (-1); }

void PresetsListModel::mouseDown (const juce::MouseEvent& e)
{
    const auto row = rowAt (e);
    setHoverRow (row);
    // Kept in list coordinates, the same as in mouseDrag, so that the two positions can be
    // compared.
    pressPosition = e.getEventRelativeTo (&list).position.toInt();

    if (row < 0)
    {
        list.deselectAllRows();
        return;
    }

    // The double click is tested first, so on a touch device the second tap recalls the preset
    // instead of starting another long press.
    if (e.getNumberOfClicks() == 2)
        recall.loadPreset (row);
    else if (TouchInput::isOnTouchDevice())
        longPress.begin();
    else if (e.mods.isPopupMenu())
        showPopupMenu();
}

void PresetsListModel::mouseDrag (const juce::MouseEvent& e)
{
    // A slightly moving finger still counts as a long press: 3 pixels across and 4 down make a
    // distance of 5 and keep it, while 6 pixels to one side cancel it.
    if (e.getEventRelativeTo (&list).position.toInt().getDistanceFrom (pressPosition) >= 6)
        longPress.cancel();
}

void PresetsListModel::mouseUp (const juce::MouseEvent&)
{
    longPress.release();
}

std::unique_ptr<juce::PopupMenu> PresetsListModel::createPopupMenu() const
{
    // With nothing selected the row is -1, the preset is null and both ticks stay off.
    auto* preset = presets.elements[list.getSelectedRow (0)];
    const auto withPreload = preset != nullptr && preset->withPreload;
    const auto withStatePreload = preset != nullptr && preset->withStatePreload;

    auto m = std::make_unique<juce::PopupMenu>();
    m->addItem (loadItem, "Load");
    m->addItem (updateItem, "Update");
    m->addItem (moveUpItem, "Move up");
    m->addItem (moveDownItem, "Move down");
    m->addItem (renameItem, "Rename");
    m->addItem (deleteItem, "Delete");
    m->addItem (duplicateItem, "Duplicate");
    m->addSeparator();
    m->addItem (preloadItem, "Preload", true, withPreload);
    // Can be chosen only when the first selected preset already has its preload on.
    m->addItem (preloadStateItem, "Preload state", withPreload, withStatePreload);
    return m;
}

void PresetsListModel::showPopupMenu()
{
    // Without a selected row the menu would act on nothing.
    if (list.getSelectedRow (0) < 0)
        return;

    menu = createPopupMenu();
    // The menu answers later, when this model may be gone, hence the weak reference.
    menu->showMenuAsync (MenuAtPointer::options(), [safe = juce::WeakReference<PresetsListModel> (this)] (int result)
    {
        if (safe != nullptr)
            safe->handleMenuResult (result);
    });
}

void PresetsListModel::renamePreset (int row, const juce::String& newName)
{
    if (auto* preset = presets.elements[row])
    {
        preset->name = newName;
        presets.sendChangeMessage();
    }
}

void PresetsListModel::handleMenuResult (int itemId)
{
    const auto row = list.getSelectedRow (0);
    auto* preset = presets.elements[row];
    if (preset == nullptr || itemId == 0)
        return;

    // A copy, because the actions below change the list's selection while they still need the rows
    // it held.
    const auto selection = list.getSelectedRows();

    switch (itemId)
    {
        case loadItem:
            recall.loadPreset (row);
            break;

        case updateItem:
            // Passing the preset's own name with `insert` off replaces its content and leaves the
            // name as it was. Each selected preset receives the same current state.
            for (int i = selection.size(); --i >= 0;)
                if (auto* p = presets.elements[selection[i]])
                    recall.savePreset (p->name, selection[i], false);
            break;

        case moveUpItem:
        case moveDownItem:
            moveSelection (itemId == moveUpItem);
            break;

        case renameItem:
        {
            const auto uuid = preset->uuid;
            RenameDialog::getInstance()->show (selectedName.isNotEmpty() ? selectedName : preset->name,
                                               list.getTopLevelComponent(),
                [safe = juce::WeakReference<PresetsListModel> (this), uuid] (const juce::String& name)
                {
                    // The preset is found again by its uuid: rows may have moved meanwhile.
                    if (safe != nullptr)
                        for (int i = 0; i < safe->presets.elements.size(); ++i)
                            if (safe->presets.elements[i]->uuid == uuid)
                                safe->renamePreset (i, name);
                }, false, "Rename", "Name");
            break;
        }

        case deleteItem:
            recall.deletePresets (selection);
            presets.sendChangeMessage();
            list.deselectAllRows();
            break;

        case duplicateItem:
            duplicateSelection();
            break;

        case preloadItem:
        {
            // The first selected preset decides for the whole selection: if it is on and another
            // is off, both end up off. Reading the flag once keeps the loop from following a value
            // it has just changed.
            const auto was = preset->withPreload;
            if (was)
                preset->withStatePreload = false;
            for (int i = 0; i < selection.size(); ++i)
                if (auto* p = presets.elements[selection[i]])
                    p->withPreload = ! was;
            break;
        }

        case preloadStateItem:
        {
            const auto was = preset->withStatePreload;
            // Selected presets without preload are passed over, as the state preload depends on
            // it.
            for (int i = 0; i < selection.size(); ++i)
                if (auto* p = presets.elements[selection[i]]; p != nullptr && p->withPreload)
                    p->withStatePreload = ! was;
            break;
        }

        default:
            break;
    }
}

void PresetsListModel::moveSelection (bool up)
{
    const auto selection = list.getSelectedRows();
    const auto count = presets.elements.size();
    // The selection is rebuilt row by row at the new positions, so the old one is cleared first.
    list.deselectAllRows();

    const auto edge = up ? 0 : count - 1;
    // The loops below leave out the edge row, so its selection is restored here.
    if (selection.contains (edge))
        list.selectRow (edge, true, false);

    if (up)
    {
        // Going up, rows are handled from the top, so neighbours keep their order: with B and C
        // selected in A B C, the swaps give B A C and then B C A. Going down mirrors this from the
        // bottom.
        for (int row = 1; row < count; ++row)
            if (selection.contains (row))
            {
                presets.elements.swap (row, row - 1);
                list.selectRow (row - 1, true, false);
            }
    }
    else
    {
        for (int row = count - 2; row >= 0; --row)
            if (selection.contains (row))
            {
                presets.elements.swap (row, row + 1);
                list.selectRow (row + 1, true, false);
            }
    }

    presets.sendChangeMessage();
}

void PresetsListModel::duplicateSelection()
{
    const auto selection = list.getSelectedRows();
    list.deselectAllRows();

    // Going from the last row to the first keeps the rows still to be copied at their old indices.
    for (int i = selection.size(); --i >= 0;)
    {
        const auto row = selection[i];
        if (auto* original = presets.elements[row])
        {
            auto* copy = new PresetRecall::PresetElement (*original);
            copy->name << " (1)";
            // The copy needs its own uuid, because presets are looked up by it: a rename would
            // otherwise hit both.
            copy->uuid = juce::Uuid().toString();
            presets.elements.insert (row, copy);
        }
    }

    // Synchronous, so the list knows the new row count before rows are selected; it ignores a row
    // beyond the count it knows.
    presets.sendSynchronousChangeMessage();

    // Each copy sits before its original and is shifted by the copies inserted above it. Copying
    // rows 1 and 3 of A B C D gives A B' B C D' D, with the copies at 1 + 0 and 3 + 1.
    for (int i = 0; i < selection.size(); ++i)
        list.selectRow (selection[i] + i, true, false);
}

} // namespace deduvave
