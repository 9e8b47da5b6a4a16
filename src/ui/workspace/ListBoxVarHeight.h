#pragma once

#include "ui/workspace/ListBoxModel.h"

#include <memory>

namespace deduvave
{

/** A scrolling list of equally tall rows painted by a `ListBoxModel`; the block browser's list.
    It behaves as JUCE's ListBox (recycled row components in a private viewport, keyboard,
    wheel, colours, outline, tooltips) except in three ways:
    - a press on a row selects it at once, never on the release; a press on a row already
      selected changes nothing; under a second finger on a list that scrolls by dragging,
      a press selects nothing;
    - no drag starts while two or more pointers are pressed;
    - the drag image is painted by the model (row number -(row + 1)) at 60 % opacity and
      centred on the pointer.
    The model is not owned and must outlive the list or be replaced first. Message thread. */
class ListBoxVarHeight : public juce::Component,
                         public juce::SettableTooltipClient
{
public:
    explicit ListBoxVarHeight (const juce::String& componentName = {}, ListBoxModel* model = nullptr);
    ~ListBoxVarHeight() override;

    void setModel (ListBoxModel* newModel);
    ListBoxModel* getModel() const noexcept                 { return model; }

    /** Asks the model for its row count again and refreshes every row. */
    void updateContent();

    void setMultipleSelectionEnabled (bool shouldBeEnabled) noexcept  { multipleSelection = shouldBeEnabled; }
    void setClickingTogglesRowSelection (bool flip) noexcept          { alwaysFlipSelection = flip; }
    void setRowSelectedOnMouseDown (bool onMouseDown) noexcept        { selectOnMouseDown = onMouseDown; }
    void setMouseMoveSelectsRows (bool shouldSelect);

    void selectRow (int rowNumber, bool dontScrollToShowThisRow = false, bool deselectOthersFirst = true);
    void selectRangeOfRows (int firstRow, int lastRow, bool dontScrollToShowThisRange = false);
    void deselectRow (int rowNumber);
    void deselectAllRows();
    void flipRowSelection (int rowNumber);
    juce::SparseSet<int> getSelectedRows() const                      { return selected; }
    void setSelectedRows (const juce::SparseSet<int>& rows, juce::NotificationType notifyModel = juce::sendNotification);
    bool isRowSelected (int rowNumber) const                          { return selected.contains (rowNumber); }
    int getNumSelectedRows() const                                    { return selected.size(); }
    int getSelectedRow (int index = 0) const;
    int getLastRowSelected() const;
    /** The selection a click makes with these modifier keys (command flips, shift extends). */
    void selectRowsBasedOnModifierKeys (int rowThatWasClickedOn, juce::ModifierKeys modifiers, bool isMouseUpEvent);

    void setVerticalPosition (double newProportion);
    double getVerticalPosition() const;
    void scrollToEnsureRowIsOnscreen (int row);
    juce::ScrollBar& getVerticalScrollBar() const noexcept;
    juce::ScrollBar& getHorizontalScrollBar() const noexcept;

    /** -1 where no row is; x and y relative to the list. */
    int getRowContainingPosition (int x, int y) const noexcept;
    int getInsertionIndexForPosition (int x, int y) const noexcept;
    juce::Rectangle<int> getRowPosition (int rowNumber, bool relativeToComponentTopLeft) const noexcept;
    /** The model's own component of a row on screen, or null. */
    juce::Component* getComponentForRowNumber (int rowNumber) const noexcept;
    int getRowNumberOfComponent (const juce::Component* rowComponent) const noexcept;
    int getVisibleRowWidth() const noexcept;

    void setRowHeight (int newHeight);
    int getRowHeight() const noexcept                                 { return rowHeight; }
    int getNumRowsOnScreen() const noexcept;
    int getNumRows() const noexcept                                   { return totalItems; }

    enum ColourIds
    {
        backgroundColourId = juce::ListBox::backgroundColourId,
        outlineColourId    = juce::ListBox::outlineColourId,
        textColourId       = juce::ListBox::textColourId
    };

    void setOutlineThickness (int thickness);
    int getOutlineThickness() const noexcept                          { return outlineThickness; }
    void setHeaderComponent (std::unique_ptr<juce::Component> newHeader);
    juce::Component* getHeaderComponent() const noexcept              { return headerComponent.get(); }
    void setMinimumContentWidth (int newMinimumWidth);
    int getVisibleContentWidth() const noexcept;
    void repaintRow (int rowNumber) noexcept;
    juce::Viewport* getViewport() const noexcept;

    /** The drag image of the rows on screen among `rows`, each painted by the model for its
        complemented row number and laid over the others at 60 % opacity. x and y become 0. */
    virtual juce::Image createSnapshotOfRows (const juce::SparseSet<int>& rows, int& x, int& y);
    /** Starts a drag from the nearest DragAndDropContainer above the list (none: nothing),
        the image centred on the pointer; other windows may always receive it. */
    void startDragAndDrop (const juce::MouseEvent&, const juce::SparseSet<int>& rowsToDrag,
                           const juce::var& dragDescription, bool allowDraggingToOtherWindows);

    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void colourChanged() override;
    void parentHierarchyChanged() override;

private:
    class ListViewport;
    class RowComponent;
    struct MouseMoveSelector;

    void selectRowInternal (int rowNumber, bool dontScroll, bool deselectOthersFirst, bool isMouseClick);

    ListBoxModel* model = nullptr;
    std::unique_ptr<ListViewport> viewport;
    std::unique_ptr<juce::Component> headerComponent;
    std::unique_ptr<juce::MouseListener> mouseMoveSelector;
    juce::SparseSet<int> selected;
    int totalItems = 0, rowHeight = 22, minimumRowWidth = 0, outlineThickness = 0, lastRowSelected = -1;
    bool multipleSelection = false, alwaysFlipSelection = false, hasDoneInitialUpdate = false, selectOnMouseDown = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListBoxVarHeight)
};

} // namespace deduvave
