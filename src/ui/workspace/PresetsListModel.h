#pragma once

#include "ui/structure/LongPress.h"
#include "ui/workspace/PresetRecall.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace deduvave
{

/** The presets page's list: one row per preset of the project (its number and name), a
    double click recalls one, and a right click (a long press on a touch screen) opens the
    menu: "Load", "Update", "Move up", "Move down", "Rename", "Delete", "Duplicate", "Preload",
    "Preload state". Renaming changes the name only, never what the preset holds.
    Message thread. */
class PresetsListModel : public juce::ListBoxModel,
                         public juce::ChangeListener,
                         public juce::MouseListener
{
public:
    enum MenuItem
    {
        loadItem = 1, updateItem = 2, deleteItem = 3, renameItem = 4, duplicateItem = 5,
        moveUpItem = 6, moveDownItem = 7, preloadItem = 100, preloadStateItem = 101
    };

    /** The list, the presets and the recall must outlive the model. */
    PresetsListModel (juce::ListBox& list, GraphHolderDocument::PresetsModel& presets, PresetRecall& recall);
    ~PresetsListModel() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow (int, bool, juce::Component* existing) override  { return existing; }
    juce::String getTooltipForRow (int) override                                            { return {}; }
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    /** The menu of the first selected row, as shown. */
    std::unique_ptr<juce::PopupMenu> createPopupMenu() const;
    void showPopupMenu();
    /** Performs a menu item on the current selection (0: nothing). */
    void handleMenuResult (int itemId);

    void moveSelection (bool up);
    void duplicateSelection();
    /** Renames the preset of the row: its name only. */
    void renamePreset (int row, const juce::String& newName);

    int getHoverRow() const noexcept              { return hoverRow; }
    const juce::String& getSelectedName() const   { return selectedName; }

private:
    void setHoverRow (int row);
    int rowAt (const juce::MouseEvent&) const;

    juce::ListBox& list;
    std::unique_ptr<juce::PopupMenu> menu;
    GraphHolderDocument::PresetsModel& presets;
    PresetRecall& recall;
    juce::String selectedName;
    int hoverRow = -1;
    juce::Point<int> pressPosition;
    LongPress longPress { [this] { showPopupMenu(); } };

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetsListModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsListModel)
};

} // namespace deduvave
