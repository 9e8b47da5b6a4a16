/*
 * Shows a model's rows in a scrolling list, keeping components just for the rows near the visible
 * area and rebinding them as the view moves. All rows share one height, so positions and row
 * numbers convert by plain multiplication and division. The list owns the selection and the cached
 * row count; the viewport owns the row components and works out which rows they stand for. Mouse
 * and key input ends in the selection methods, which change the set, let the viewport scroll and
 * refresh its rows, and then tell the model. After the model's row count changes, updateContent
 * must run before the new rows can be selected.
 */
#include "ui/workspace/ListBoxVarHeight.h"

#include "ui/structure/TouchInput.h"

namespace deduvave
{

using namespace juce;

//==============================================================================
class ListBoxVarHeight::RowComponent : public Component,
                                       public TooltipClient
{
public:
    explicit RowComponent (ListBoxVarHeight& lb) : owner (lb) {}

    void paint (Graphics& g) override
    {
        if (auto* m = owner.getModel())
            m->paintListBoxItem (row, g, getWidth(), getHeight(), isSelected);
    }

    // Binds this component to a row; the viewport calls it for its whole pool on each refresh. It
    // repaints only when the row number or selection differs, so a change in the row's data alone
    // needs repaintRow.
    void update (int newRow, bool nowSelected)
    {
        if (row != newRow || isSelected != nowSelected)
        {
            repaint();
            row = newRow;
            isSelected = nowSelected;
        }

        if (auto* m = owner.getModel())
        {
            setMouseCursor (m->getMouseCursorForRow (row));
            // Ownership goes out to the model and comes back: the old component is released first,
            // and whatever the model returns is owned here. A model that returns something else
            // must therefore have deleted the one it was given.
            customComponent.reset (m->refreshComponentForRow (newRow, nowSelected, customComponent.release()));

            if (customComponent != nullptr)
            {
                addAndMakeVisible (customComponent.get());
                customComponent->setBounds (getLocalBounds());
            }
        }
    }

    void mouseDown (const MouseEvent& e) override
    {
        isDragging = false;
        isDraggingToScroll = false;

        // A press on a selected row leaves the selection alone, so a drag begun there carries all
        // the selected rows.
        if (! isEnabled() || ! owner.selectOnMouseDown || isSelected)
            return;

        // A second finger on a list that scrolls by dragging is a scroll, not a choice.
        if (viewportScrollsOnDrag() && ! contentFitsViewport() && TouchInput::countPressedSources() >= 2)
            return;

        owner.selectRowsBasedOnModifierKeys (row, e.mods, false);

        if (auto* m = owner.getModel())
            m->listBoxItemClicked (row, e);
    }

    void mouseDoubleClick (const MouseEvent& e) override
    {
        if (isEnabled())
            if (auto* m = owner.getModel())
                m->listBoxItemDoubleClicked (row, e);
    }

    void mouseDrag (const MouseEvent& e) override
    {
        // A second finger cancels the drag flag and starts nothing, leaving the gesture to
        // scrolling.
        if (TouchInput::countPressedSources() >= 2)
        {
            isDragging = false;
            return;
        }

        if (auto* m = owner.getModel())
        {
            if (isEnabled() && e.mouseWasDraggedSinceMouseDown() && ! isDragging)
            {
                SparseSet<int> rowsToDrag;

                // With selection on mouse down, the press has already chosen the row, so the
                // selection is what moves. Otherwise a drag from an unselected row carries just
                // that row and leaves the selection as it was.
                if (owner.selectOnMouseDown || owner.isRowSelected (row))
                    rowsToDrag = owner.getSelectedRows();
                else
                    rowsToDrag.addRange (Range<int>::withStartAndLength (row, 1));

                if (rowsToDrag.size() > 0)
                {
                    const auto description = m->getDragSourceDescription (rowsToDrag);

                    if (! (description.isVoid() || (description.isString() && description.toString().isEmpty())))
                    {
                        // Set before the drag starts so that later mouse moves do not start a
                        // second one. When the description is empty the flag stays false, and the
                        // model is asked again on the next move.
                        isDragging = true;
                        owner.startDragAndDrop (e, rowsToDrag, description, true);
                    }
                }
            }
        }

        if (! isDraggingToScroll)
            if (auto* vp = owner.getViewport())
                isDraggingToScroll = vp->isCurrentlyScrollingOnDrag();
    }

    void resized() override
    {
        if (customComponent != nullptr)
            customComponent->setBounds (getLocalBounds());
    }

    String getTooltip() override
    {
        if (auto* m = owner.getModel())
            return m->getTooltipForRow (row);

        return {};
    }

    /** The row painted into a fresh transparent image, as the model paints it for a drag. */
    Image getSnapshot()
    {
        // An image needs at least one pixel each way, so a row with no size yet still gives a
        // valid one.
        Image image (Image::ARGB, jmax (1, getWidth()), jmax (1, getHeight()), true);

        if (auto* m = owner.getModel())
        {
            Graphics g (image);
            // Row 0 becomes -1 and row 3 becomes -4; a plain minus sign could not mark row 0. Only
            // the model's painting is captured, not a custom component lying on the row.
            m->paintListBoxItem (~row, g, getWidth(), getHeight(), isSelected);
        }

        return image;
    }

    ListBoxVarHeight& owner;
    std::unique_ptr<Component> customComponent;
    // -1 until the first update, so that the first binding to a real row counts as a change and
    // repaints.
    int row = -1;
    bool isSelected = false, isDragging = false, isDraggingToScroll = false;

private:
    bool viewportScrollsOnDrag() const
    {
        auto* vp = owner.getViewport();
        return vp != nullptr && vp->getScrollOnDragMode() != Viewport::ScrollOnDragMode::never
                 && TouchInput::isOnTouchDevice();
    }

    bool contentFitsViewport() const
    {
        // Call this only after viewportScrollsOnDrag has returned true, as mouseDown does: that
        // check rules out a null viewport.
        auto* vp = owner.getViewport();
        auto* content = vp->getViewedComponent();
        return content->getX() >= 0 && content->getY() >= 0
                 && content->getBottom() <= vp->getHeight() && content->getRight() <= vp->getWidth();
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RowComponent)
};

//==============================================================================
class ListBoxVarHeight::ListViewport : public Viewport
{
public:
    explicit ListViewport (ListBoxVarHeight& lb) : owner (lb)
    {
        setWantsKeyboardFocus (false);
        auto content = std::make_unique<Component>();
        content->setWantsKeyboardFocus (false);
        // The viewport takes ownership of the content component, which is the parent of the row
        // components.
        setViewedComponent (content.release());
    }

    int getIndexOfFirstVisibleRow() const   { return jmax (0, firstIndex - 1); }

    // A row's component sits at the row number modulo the pool size. With 10 components starting
    // at row 11, row 11 is in slot 1 and row 20 in slot 0. Scrolling down by one row thus rebinds
    // only slot 1, from row 11 to row 21, and the others keep their rows. Rows outside the pool's
    // range give null.
    RowComponent* getComponentForRowIfOnscreen (int row) const noexcept
    {
        const auto startIndex = getIndexOfFirstVisibleRow();

        return (startIndex <= row && row < startIndex + (int) rows.size())
                 ? rows[(size_t) (row % jmax (1, (int) rows.size()))].get()
                 : nullptr;
    }

    int getRowNumberOfComponent (const Component* rowComponent) const noexcept
    {
        const auto iter = std::find_if (rows.begin(), rows.end(), [=] (auto& ptr) { return ptr.get() == rowComponent; });

        if (iter == rows.end())
            return -1;

        const auto index = (int) std::distance (rows.begin(), iter);
        const auto mod = jmax (1, (int) rows.size());
        const auto startIndex = getIndexOfFirstVisibleRow();
        // Reverses the modulo: slots before the start row's slot have already wrapped into the
        // next block. With 10 components starting at row 11, slot 1 gives 1 + 10 * 1 = 11, and
        // slot 0 gives 0 + 10 * (1 + 1) = 20.
        return index + mod * ((startIndex / mod) + (index < (startIndex % mod) ? 1 : 0));
    }

    void visibleAreaChanged (const Rectangle<int>&) override
    {
        // The viewport calls this after resizes as well as scrolls, so the model's listWasScrolled
        // can follow either.
        updateVisibleArea (true);

        if (auto* m = owner.getModel())
            m->listWasScrolled();
    }

    void updateVisibleArea (bool makeSureItUpdatesContent)
    {
        hasUpdated = false;

        auto& content = *getViewedComponent();
        auto newY = content.getY();
        const auto newW = jmax (owner.minimumRowWidth, getMaximumVisibleWidth());
        const auto newH = owner.totalItems * owner.getRowHeight();

        // When the content shrinks while scrolled near its end, this pulls it down so no gap is
        // left below the last row. With 600 pixels of rows, a 120 pixel view and y at -500, only
        // 100 pixels would be filled, so y becomes -480.
        if (newY + newH < getMaximumVisibleHeight() && newH > getMaximumVisibleHeight())
            newY = getMaximumVisibleHeight() - newH;

        // Moving or resizing the content can call visibleAreaChanged before this returns, and that
        // refreshes the rows. hasUpdated records it, so the step below does not do the work twice.
        content.setBounds (content.getX(), newY, newW, newH);

        if (makeSureItUpdatesContent && ! hasUpdated)
            updateContents();
    }

    void updateContents()
    {
        hasUpdated = true;
        const auto rowH = owner.getRowHeight();
        auto& content = *getViewedComponent();

        if (rowH > 0)
        {
            const auto y = getViewPositionY();
            const auto w = content.getWidth();
            // The extra four cover a row above the view, a partly visible one and spares below. A
            // 120 pixel view with 20 pixel rows gets 10 components.
            const auto numNeeded = (size_t) (4 + getMaximumVisibleHeight() / rowH);
            // This only ever shrinks the pool; growing it here would add null pointers. A new pool
            // size also changes the modulo, so rows may move to other slots, which the loop below
            // settles by rebinding every one.
            rows.resize (jmin (numNeeded, rows.size()));

            while (numNeeded > rows.size())
            {
                rows.emplace_back (new RowComponent (owner));
                content.addAndMakeVisible (*rows.back());
            }

            // With 20 pixel rows, a 120 pixel view and y at 250, these become 12, 13 and 18. The
            // last is the row holding the bottom visible pixel, so it may be cut off, as row 18 is
            // here.
            firstIndex = y / rowH;
            firstWholeIndex = (y + rowH - 1) / rowH;
            lastWholeIndex = (y + getMaximumVisibleHeight() - 1) / rowH;

            const auto startIndex = getIndexOfFirstVisibleRow();

            // The range is not limited to the item count. With 3 items and 10 components, rows 3
            // to 9 are bound too, so the model can be asked for components and cursors of rows
            // past its end and must cope with that.
            for (auto row = startIndex; row < startIndex + (int) rows.size(); ++row)
            {
                if (auto* rowComp = getComponentForRowIfOnscreen (row))
                {
                    rowComp->setBounds (0, row * rowH, w, rowH);
                    rowComp->update (row, owner.isRowSelected (row));
                }
            }
        }

        // The header lies outside the viewport, so it is shifted by the content's x to follow
        // horizontal scrolling.
        if (owner.headerComponent != nullptr)
            owner.headerComponent->setBounds (owner.outlineThickness + content.getX(), owner.outlineThickness,
                                              jmax (owner.getWidth() - owner.outlineThickness * 2, content.getWidth()),
                                              owner.headerComponent->getHeight());
    }

    void selectRow (int row, int rowH, bool dontScroll, int lastSelectedRow, int totalRows, bool isMouseClick)
    {
        hasUpdated = false;

        if (row < firstWholeIndex && ! dontScroll)
        {
            setViewPosition (getViewPositionX(), row * rowH);
        }
        else if (row >= lastWholeIndex && ! dontScroll)
        {
            const int rowsOnScreen = lastWholeIndex - firstWholeIndex;

            // A keyboard jump of a page or more puts the row at the top; anything else scrolls
            // just enough to show it at the bottom. With 50 rows of 20 pixels, a 120 pixel view
            // and y at 240, rowsOnScreen is 17 - 12 = 5: going from row 14 to 20 scrolls to 400,
            // while going from 17 to 18 scrolls to 19 * 20 - 120 = 260.
            if (row >= lastSelectedRow + rowsOnScreen && rowsOnScreen < totalRows - 1 && ! isMouseClick)
                setViewPosition (getViewPositionX(), jlimit (0, jmax (0, totalRows - rowsOnScreen), row) * rowH);
            else
                setViewPosition (getViewPositionX(), jmax (0, (row + 1) * rowH - getMaximumVisibleHeight()));
        }

        // If the view did not move, nothing has refreshed the rows yet, and the new selection
        // would not show.
        if (! hasUpdated)
            updateContents();
    }

    void scrollToEnsureRowIsOnscreen (int row, int rowH)
    {
        // Compares against the limits stored by the last updateContents, so the rows must have
        // been laid out before this gives a useful answer.
        if (row < firstWholeIndex)
            setViewPosition (getViewPositionX(), row * rowH);
        else if (row >= lastWholeIndex)
            setViewPosition (getViewPositionX(), jmax (0, (row + 1) * rowH - getMaximumVisibleHeight()));
    }

    void paint (Graphics& g) override
    {
        if (isOpaque())
            g.fillAll (owner.findColour (ListBoxVarHeight::backgroundColourId));
    }

    bool keyPressed (const KeyPress& key) override
    {
        if (Viewport::respondsToKey (key))
        {
            // In a multiple selection list, shift with an arrow extends the selection, so it goes
            // up to the list as well. Other modifiers leave the key to the viewport.
            const int allowableMods = owner.multipleSelection ? ModifierKeys::shiftModifier : 0;

            // Selection keys go up to the list, not to the scroll bars.
            if ((key.getModifiers().getRawFlags() & ~allowableMods) == 0)
                return false;
        }

        return Viewport::keyPressed (key);
    }

private:
    ListBoxVarHeight& owner;
    // The reusable pool; slots are found by row number modulo its size, not by position on screen.
    std::vector<std::unique_ptr<RowComponent>> rows;
    int firstIndex = 0, firstWholeIndex = 0, lastWholeIndex = 0;
    bool hasUpdated = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListViewport)
};

//==============================================================================
struct ListBoxVarHeight::MouseMoveSelector : public MouseListener
{
    // The true also delivers events from nested children, which is needed because the rows cover
    // the list.
    explicit MouseMoveSelector (ListBoxVarHeight& lb) : owner (lb)   { owner.addMouseListener (this, true); }
    ~MouseMoveSelector() override                                     { owner.removeMouseListener (this); }

    void mouseMove (const MouseEvent& e) override
    {
        const auto pos = e.getEventRelativeTo (&owner).position.toInt();
        // The row under the pointer is selected without scrolling, or the list would slide beneath
        // the pointer. Off the rows the position gives -1, which clears the selection of a single
        // selection list.
        owner.selectRow (owner.getRowContainingPosition (pos.x, pos.y), true);
    }

    void mouseExit (const MouseEvent& e) override   { mouseMove (e); }

    ListBoxVarHeight& owner;
};

//==============================================================================
ListBoxVarHeight::ListBoxVarHeight (const String& name, ListBoxModel* m)
    : Component (name), model (m)
{
    // The viewport must exist before colourChanged runs, since that sets the viewport's opacity.
    viewport = std::make_unique<ListViewport> (*this);
    addAndMakeVisible (viewport.get());
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    colourChanged();
}

ListBoxVarHeight::~ListBoxVarHeight()
{
    // The selector's destructor unregisters itself from this list, and the row components hold
    // references to it, so they are all destroyed while the list is still whole.
    mouseMoveSelector.reset();
    headerComponent.reset();
    viewport.reset();
}

void ListBoxVarHeight::setModel (ListBoxModel* newModel)
{
    if (model != newModel)
    {
        // The selection is not cleared: updateContent drops just the rows past the new model's
        // end. Setting the same model again does nothing, so call updateContent when its rows
        // change.
        model = newModel;
        repaint();
        updateContent();
    }
}

void ListBoxVarHeight::setMouseMoveSelectsRows (bool shouldSelect)
{
    if (! shouldSelect)
        mouseMoveSelector.reset();
    else if (mouseMoveSelector == nullptr)
        mouseMoveSelector = std::make_unique<MouseMoveSelector> (*this);
}

void ListBoxVarHeight::paint (Graphics& g)
{
    // Covers a list whose owner never called updateContent: the first paint fetches the row count.
    if (! hasDoneInitialUpdate)
        updateContent();

    g.fillAll (findColour (backgroundColourId));
}

void ListBoxVarHeight::paintOverChildren (Graphics& g)
{
    if (outlineThickness > 0)
    {
        g.setColour (findColour (outlineColourId));
        g.drawRect (getLocalBounds(), outlineThickness);
    }
}

void ListBoxVarHeight::resized()
{
    // With an outline of 1 and a header 24 high, the viewport starts 25 pixels down.
    viewport->setBoundsInset (BorderSize<int> (outlineThickness + (headerComponent != nullptr ? headerComponent->getHeight() : 0),
                                               outlineThickness, outlineThickness, outlineThickness));
    viewport->setSingleStepSizes (20, getRowHeight());
    viewport->updateVisibleArea (false);
}

// updateContent may leave the rows unrefreshed while the list is hidden, so they are brought up to
// date here.
void ListBoxVarHeight::visibilityChanged()   { viewport->updateVisibleArea (true); }
Viewport* ListBoxVarHeight::getViewport() const noexcept   { return viewport.get(); }

void ListBoxVarHeight::updateContent()
{
    hasDoneInitialUpdate = true;
    // The count must be fetched before the layout below, which takes the content's height from it.
    totalItems = model != nullptr ? model->getNumRows() : 0;

    bool selectionChanged = false;

    // The set is sorted, so its last entry is the highest row. If rows 2 and 7 are selected and
    // the count falls to 5, row 2 stays and becomes the last row selected; with nothing left that
    // becomes -1.
    if (selected.size() > 0 && selected[selected.size() - 1] >= totalItems)
    {
        selected.removeRange ({ totalItems, std::numeric_limits<int>::max() });
        lastRowSelected = getSelectedRow (0);
        selectionChanged = true;
    }

    viewport->updateVisibleArea (isVisible());
    viewport->resized();

    // Told last, so that the model's callback finds the count, selection and layout already in
    // step.
    if (selectionChanged && model != nullptr)
        model->selectedRowsChanged (lastRowSelected);
}

void ListBoxVarHeight::selectRow (int row, bool dontScroll, bool deselectOthersFirst)
{
    selectRowInternal (row, dontScroll, deselectOthersFirst, false);
}

void ListBoxVarHeight::selectRowInternal (int row, bool dontScroll, bool deselectOthersFirst, bool isMouseClick)
{
    if (! multipleSelection)
        deselectOthersFirst = true;

    // An already selected row is left alone, with no scrolling and no callback, unless other rows
    // have to be deselected.
    if (isRowSelected (row) && ! (deselectOthersFirst && getNumSelectedRows() > 1))
        return;

    if (! isPositiveAndBelow (row, totalItems))
    {
        if (deselectOthersFirst)
            deselectAllRows();
        return;
    }

    if (deselectOthersFirst)
        selected.clear();

    selected.addRange ({ row, row + 1 });

    // Without a size there is no sensible scroll target: for row 5 at 20 pixels, a zero height
    // view would scroll to 120, just past the row.
    if (getHeight() == 0 || getWidth() == 0)
        dontScroll = true;

    // The viewport compares the new row with the previous one to detect a page jump, so
    // lastRowSelected must be updated after this call.
    viewport->selectRow (row, getRowHeight(), dontScroll, lastRowSelected, totalItems, isMouseClick);
    lastRowSelected = row;

    if (model != nullptr)
        model->selectedRowsChanged (row);
}

void ListBoxVarHeight::deselectRow (int row)
{
    if (! selected.contains (row))
        return;

    selected.removeRange ({ row, row + 1 });

    // The anchor for shift selection and the arrow keys moves to the lowest row still selected, or
    // to -1 if there is none.
    if (row == lastRowSelected)
        lastRowSelected = getSelectedRow (0);

    viewport->updateContents();

    if (model != nullptr)
        model->selectedRowsChanged (lastRowSelected);
}

void ListBoxVarHeight::setSelectedRows (const SparseSet<int>& rows, NotificationType notifyModel)
{
    selected = rows;
    // Rows past the count from the last updateContent are dropped, so after adding rows call
    // updateContent before selecting them.
    selected.removeRange ({ totalItems, std::numeric_limits<int>::max() });

    if (! isRowSelected (lastRowSelected))
        lastRowSelected = getSelectedRow (0);

    viewport->updateContents();

    // Only sendNotification reaches the model; the other notification types, such as
    // sendNotificationSync, do not.
    if (model != nullptr && notifyModel == sendNotification)
        model->selectedRowsChanged (lastRowSelected);
}

void ListBoxVarHeight::selectRangeOfRows (int firstRow, int lastRow, bool dontScroll)
{
    if (multipleSelection && firstRow != lastRow)
    {
        const int numRows = totalItems - 1;
        // Clamping lets callers pass open ends, as select-all does with the largest int. On an
        // empty list both ends become 0, the row added is removed again, and selectRowInternal
        // rejects row 0.
        firstRow = jlimit (0, jmax (0, numRows), firstRow);
        lastRow = jlimit (0, jmax (0, numRows), lastRow);
        selected.addRange ({ jmin (firstRow, lastRow), jmax (firstRow, lastRow) + 1 });
        // selectRowInternal ignores a row that is already selected, so the last one is taken out
        // for it to add back. For 2 to 5, rows 2 to 4 go in silently, then row 5 scrolls into
        // view, becomes the last row selected and brings the model's single callback.
        selected.removeRange ({ lastRow, lastRow + 1 });
    }

    selectRowInternal (lastRow, dontScroll, false, true);
}

void ListBoxVarHeight::flipRowSelection (int row)
{
    if (isRowSelected (row))
        deselectRow (row);
    else
        selectRowInternal (row, false, false, true);
}

void ListBoxVarHeight::deselectAllRows()
{
    if (selected.isEmpty())
        return;

    selected.clear();
    lastRowSelected = -1;
    viewport->updateContents();

    if (model != nullptr)
        model->selectedRowsChanged (lastRowSelected);
}

void ListBoxVarHeight::selectRowsBasedOnModifierKeys (int row, ModifierKeys mods, bool isMouseUpEvent)
{
    // Command flips one row, and shift extends from the last row selected. A popup click on a
    // selected row changes nothing, so a menu can act on the whole selection. In a multiple
    // selection list, a plain press on a selected row keeps the others, while the mouse-up form
    // reduces the selection to that row.
    if (multipleSelection && (mods.isCommandDown() || alwaysFlipSelection))
        flipRowSelection (row);
    else if (multipleSelection && mods.isShiftDown() && lastRowSelected >= 0)
        selectRangeOfRows (lastRowSelected, row);
    else if (! mods.isPopupMenu() || ! isRowSelected (row))
        selectRowInternal (row, false, ! (multipleSelection && ! isMouseUpEvent && isRowSelected (row)), true);
}

int ListBoxVarHeight::getSelectedRow (int index) const
{
    // The index counts through the selected rows in ascending order: with rows 2 and 7 selected,
    // index 1 gives 7 and index 2 gives -1.
    return isPositiveAndBelow (index, selected.size()) ? selected[index] : -1;
}

int ListBoxVarHeight::getLastRowSelected() const
{
    return isRowSelected (lastRowSelected) ? lastRowSelected : -1;
}

int ListBoxVarHeight::getRowContainingPosition (int x, int y) const noexcept
{
    if (isPositiveAndBelow (x, getWidth()))
    {
        // y is measured from the list's top, so the viewport's own offset is taken off. Scrolled
        // to 250 with the viewport at 25, y = 35 gives 260 / 20 = row 13.
        const int row = (viewport->getViewPositionY() + y - viewport->getY()) / rowHeight;

        if (isPositiveAndBelow (row, totalItems))
            return row;
    }

    return -1;
}

int ListBoxVarHeight::getInsertionIndexForPosition (int x, int y) const noexcept
{
    // Adding half a row rounds to the nearest gap between rows. At 20 pixels a row, 29 pixels into
    // the content gives 1 and 30 gives 2; the result may equal the item count, meaning after the
    // last row.
    if (isPositiveAndBelow (x, getWidth()))
        return jlimit (0, totalItems, (viewport->getViewPositionY() + y + rowHeight / 2 - viewport->getY()) / rowHeight);

    return -1;
}

Component* ListBoxVarHeight::getComponentForRowNumber (int row) const noexcept
{
    // Gives the model's own component, not the row that wraps it; null means either that the row
    // has none or that it is outside the pool.
    if (auto* rowComp = viewport->getComponentForRowIfOnscreen (row))
        return rowComp->customComponent.get();

    return nullptr;
}

int ListBoxVarHeight::getRowNumberOfComponent (const Component* rowComponent) const noexcept
{
    return viewport->getRowNumberOfComponent (rowComponent);
}

Rectangle<int> ListBoxVarHeight::getRowPosition (int rowNumber, bool relativeToComponentTopLeft) const noexcept
{
    auto y = viewport->getY() + rowHeight * rowNumber;

    // Without this step the result is where the row would be if the list were scrolled to the top.
    if (relativeToComponentTopLeft)
        y -= viewport->getViewPositionY();

    return { viewport->getX(), y, viewport->getViewedComponent()->getWidth(), rowHeight };
}

void ListBoxVarHeight::setVerticalPosition (double proportion)
{
    const auto offscreen = viewport->getViewedComponent()->getHeight() - viewport->getHeight();
    // 0 is the top and 1 the end: 600 pixels of rows in a 120 pixel view hide 480, so 0.5 scrolls
    // to 240. If everything fits, the difference is not positive and the position stays 0.
    viewport->setViewPosition (viewport->getViewPositionX(), jmax (0, roundToInt (proportion * offscreen)));
}

double ListBoxVarHeight::getVerticalPosition() const
{
    const auto offscreen = viewport->getViewedComponent()->getHeight() - viewport->getHeight();
    return offscreen > 0 ? viewport->getViewPositionY() / (double) offscreen : 0;
}

int ListBoxVarHeight::getVisibleRowWidth() const noexcept   { return viewport->getViewWidth(); }

void ListBoxVarHeight::scrollToEnsureRowIsOnscreen (int row)
{
    viewport->scrollToEnsureRowIsOnscreen (row, getRowHeight());
}

bool ListBoxVarHeight::keyPressed (const KeyPress& key)
{
    const int numVisibleRows = viewport->getHeight() / getRowHeight();
    const bool multiple = multipleSelection && lastRowSelected >= 0 && key.getModifiers().isShiftDown();

    auto moveTo = [&] (int target)
    {
        if (multiple)
            selectRangeOfRows (lastRowSelected, target);
        else
            selectRow (target);
    };

    // selectRangeOfRows clamps its ends but selectRow does not, so the plain moves clamp here.
    // With nothing selected lastRowSelected is -1, and both up and down select row 0.
    if (key.isKeyCode (KeyPress::upKey))
        multiple ? moveTo (lastRowSelected - 1) : selectRow (jmax (0, lastRowSelected - 1));
    else if (key.isKeyCode (KeyPress::downKey))
        multiple ? moveTo (lastRowSelected + 1) : selectRow (jmin (totalItems - 1, jmax (0, lastRowSelected + 1)));
    else if (key.isKeyCode (KeyPress::pageUpKey))
        multiple ? moveTo (lastRowSelected - numVisibleRows) : selectRow (jmax (0, jmax (0, lastRowSelected) - numVisibleRows));
    else if (key.isKeyCode (KeyPress::pageDownKey))
        multiple ? moveTo (lastRowSelected + numVisibleRows) : selectRow (jmin (totalItems - 1, jmax (0, lastRowSelected) + numVisibleRows));
    else if (key.isKeyCode (KeyPress::homeKey))
        moveTo (0);
    else if (key.isKeyCode (KeyPress::endKey))
        moveTo (totalItems - 1);
    else if (key.isKeyCode (KeyPress::returnKey) && isRowSelected (lastRowSelected))
    {
        // Without a selected row, return and delete match no branch and end in the return false
        // below, which leaves them for a parent component.
        if (model != nullptr)
            model->returnKeyPressed (lastRowSelected);
    }
    else if ((key.isKeyCode (KeyPress::deleteKey) || key.isKeyCode (KeyPress::backspaceKey)) && isRowSelected (lastRowSelected))
    {
        if (model != nullptr)
            model->deleteKeyPressed (lastRowSelected);
    }
    else if (multipleSelection && key == KeyPress ('a', ModifierKeys::commandModifier, 0))
        selectRangeOfRows (0, std::numeric_limits<int>::max());
    else
        return false;

    return true;
}

bool ListBoxVarHeight::keyStateChanged (bool isKeyDown)
{
    // Claims the held navigation keys, so a parent does not react to their state as well.
    return isKeyDown
             && (KeyPress::isKeyCurrentlyDown (KeyPress::upKey) || KeyPress::isKeyCurrentlyDown (KeyPress::pageUpKey)
                 || KeyPress::isKeyCurrentlyDown (KeyPress::downKey) || KeyPress::isKeyCurrentlyDown (KeyPress::pageDownKey)
                 || KeyPress::isKeyCurrentlyDown (KeyPress::homeKey) || KeyPress::isKeyCurrentlyDown (KeyPress::endKey)
                 || KeyPress::isKeyCurrentlyDown (KeyPress::returnKey));
}

void ListBoxVarHeight::mouseWheelMove (const MouseEvent& e, const MouseWheelDetails& wheel)
{
    bool used = false;

    if (wheel.deltaX != 0.0f && getHorizontalScrollBar().isVisible())
    {
        used = true;
        getHorizontalScrollBar().mouseWheelMove (e, wheel);
    }

    if (wheel.deltaY != 0.0f && getVerticalScrollBar().isVisible())
    {
        used = true;
        getVerticalScrollBar().mouseWheelMove (e, wheel);
    }

    // When no visible scroll bar takes the movement it goes on to the parent, so a short list
    // inside a scrolling panel does not block the wheel.
    if (! used)
        Component::mouseWheelMove (e, wheel);
}

void ListBoxVarHeight::mouseUp (const MouseEvent& e)
{
    if (e.mouseWasClicked() && model != nullptr)
        model->backgroundClicked (e);
}

void ListBoxVarHeight::setRowHeight (int newHeight)
{
    // The height is a divisor throughout the list, so it must never be 0.
    rowHeight = jmax (1, newHeight);
    viewport->setSingleStepSizes (20, rowHeight);
    updateContent();
}

int ListBoxVarHeight::getNumRowsOnScreen() const noexcept   { return viewport->getMaximumVisibleHeight() / rowHeight; }

void ListBoxVarHeight::setMinimumContentWidth (int newMinimumWidth)
{
    // Rows wider than the view make the content scroll horizontally; a smaller minimum has no
    // effect, as rows at least fill the view.
    minimumRowWidth = newMinimumWidth;
    updateContent();
}

int ListBoxVarHeight::getVisibleContentWidth() const noexcept   { return viewport->getMaximumVisibleWidth(); }
ScrollBar& ListBoxVarHeight::getVerticalScrollBar() const noexcept     { return viewport->getVerticalScrollBar(); }
ScrollBar& ListBoxVarHeight::getHorizontalScrollBar() const noexcept   { return viewport->getHorizontalScrollBar(); }

void ListBoxVarHeight::colourChanged()
{
    // An opaque component must cover everything behind it, and paint fills with this colour, so a
    // translucent background must turn the flag off.
    setOpaque (findColour (backgroundColourId).isOpaque());
    viewport->setOpaque (isOpaque());
    repaint();
}

// A new parent can bring a different look and feel, and with it other colours.
void ListBoxVarHeight::parentHierarchyChanged()   { colourChanged(); }

void ListBoxVarHeight::setOutlineThickness (int thickness)
{
    outlineThickness = thickness;
    resized();
}

void ListBoxVarHeight::setHeaderComponent (std::unique_ptr<Component> newHeader)
{
    // The previous header is deleted here, and null leaves the list without one. The layout reads
    // the header's own height, so set that beforehand.
    headerComponent = std::move (newHeader);
    addAndMakeVisible (headerComponent.get());
    // The qualified call runs this class's layout even if a subclass overrides resized.
    ListBoxVarHeight::resized();
}

void ListBoxVarHeight::repaintRow (int rowNumber) noexcept
{
    repaint (getRowPosition (rowNumber, true));
}

Image ListBoxVarHeight::createSnapshotOfRows (const SparseSet<int>& rows, int& imageX, int& imageY)
{
    const auto firstRow = [this]
    {
        const auto row = viewport->getViewPositionY() / rowHeight;
        return getWidth() == 0 || row >= totalItems ? -1 : row;
    }();

    const auto lastOffset = viewport->getMaximumVisibleHeight() / rowHeight + 1;

    // Runs twice, first to find the image size and then to draw. It goes from the bottom row up,
    // so the topmost row is drawn last and lies over the others.
    auto forEachRowOnScreen = [&] (auto&& use)
    {
        for (int i = lastOffset; i >= 0; --i)
            if (rows.contains (firstRow + i))
                if (auto* rowComp = viewport->getComponentForRowIfOnscreen (firstRow + i))
                    use (*rowComp);
    };

    int width = 0, height = 0;
    forEachRowOnScreen ([&] (RowComponent& rowComp)
    {
        if (rowComp.getWidth() > 0 && rowComp.getHeight() > 0)
        {
            width = jmax (width, rowComp.getWidth());
            height = jmax (height, rowComp.getHeight());
        }
    });

    // The image is as large as the largest dragged row, not the whole span, and no larger than the
    // list.
    width = jmin (width, getWidth());
    height = jmin (height, getHeight());
    imageX = imageY = 0;

    if (width <= 0 || height <= 0)
        return {};

    const auto scale = Component::getApproximateScaleFactorForComponent (this);
    Image image (Image::ARGB, roundToInt ((float) width * scale), roundToInt ((float) height * scale), true);

    forEachRowOnScreen ([&] (RowComponent& rowComp)
    {
        const auto snapshot = rowComp.getSnapshot();
        Graphics g (image);

        if (g.reduceClipRegion (snapshot.getBounds()))
        {
            g.beginTransparencyLayer (0.6f);
            // Each row is drawn at the same corner, so several rows form a translucent stack:
            // three rows of 200 by 20 still fill an area of 200 by 20.
            g.drawImageAt (snapshot, 0, 0);
            g.endTransparencyLayer();
        }
    });

    return image;
}

void ListBoxVarHeight::startDragAndDrop (const MouseEvent& e, const SparseSet<int>& rowsToDrag,
                                         const var& dragDescription, bool)
{
    // Without a drag container among the parents, no drag starts and nothing is reported. The list
    // itself, not the row, is passed as the drag's source component.
    if (auto* container = DragAndDropContainer::findParentDragContainerFor (this))
    {
        int x, y;
        const auto image = createSnapshotOfRows (rowsToDrag, x, y);
        // No offset: the image is centred on the pointer.
        container->startDragging (dragDescription, this, ScaledImage (image), true, nullptr, &e.source);
    }
}

} // namespace deduvave
