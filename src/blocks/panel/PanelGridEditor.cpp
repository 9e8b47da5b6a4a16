/*
 * Shows the grid as child buttons, which hold the on/off state of the cells, and turns mouse work
 * into cell events. The buttons take no mouse themselves: the editor finds the cell under the
 * pointer and calls its handlers, so one drag can run across several cells. What the user switches
 * goes into the block's toBlockQueue, while applyQueuedEvents takes the events from toEditorQueue
 * and sets the buttons. An applied event is not echoed, but the cells that Mono puts out for it
 * are reported. The pointers draggedCell and hoveredCell carry the mouse state between calls.
 */
#include "blocks/panel/PanelGridEditor.h"

#include "inspector/PropertyListBuilder.h"
#include "look/ColourContrast.h"
#include "look/CustomLookAndFeel.h"

namespace deduvave
{

//==============================================================================
PanelGridEditor::GridButton::GridButton()
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

void PanelGridEditor::GridButton::mouseEnter (const juce::MouseEvent&)
{
    // Kept apart from the button state, because a cell that is down cannot also show that the
    // pointer is over it. switchOff needs it to pick the state to return to.
    hovered = true;
    // In Latch mode down means on, so hovering must leave a lit cell down.
    const bool wasDown = getState() == buttonDown;
    setState (wasDown ? buttonDown : buttonOver);
}

void PanelGridEditor::GridButton::mouseExit (const juce::MouseEvent&)
{
    const bool wasDown = getState() == buttonDown;
    setState (wasDown ? buttonDown : buttonNormal);
    hovered = false;
}

void PanelGridEditor::GridButton::mouseDown (const juce::MouseEvent&)
{
    // A Toggle cell keeps its old on/off state while pressed; the flip comes in mouseUp.
    setState (buttonDown);
}

void PanelGridEditor::GridButton::mouseUp (const juce::MouseEvent&)
{
    // The pointer never counts as over the cell (it takes no mouse): it goes to normal, and a
    // cell that was down clicks, which flips a Toggle cell to what was already sent.
    const bool wasDown = getState() == buttonDown;
    setState (buttonNormal);
    if (wasDown && getClickingTogglesState())
        setToggleState (! getToggleState(), juce::dontSendNotification);
}

//==============================================================================
PanelGridEditor::PanelGridEditor (PanelGrid& g)
    : PanelEditor (g),
      grid (g)
{
    setWantsKeyboardFocus (false);
    // The cells are made first, as finishCreation sets the size and replays the properties, and
    // both work on them.
    gridSizeChanged();

    finishCreation (256, 256, PanelGrid::Names::colour, [this] (juce::Colour colour) { grid.blockColour = colour; });
    // Started last, so that no tick meets a half-built editor.
    startTimer (tickMs);
}

PanelGridEditor::~PanelGridEditor()
{
    stopTimer();
}

bool PanelGridEditor::isOn (int index)
{
    // An index outside the array gives null, which counts as off.
    auto* cell = cells[index];
    if (cell == nullptr)
        return false;
    return grid.isToggle() ? cell->getToggleState() : cell->getState() == juce::Button::buttonDown;
}

//==============================================================================
void PanelGridEditor::gridSizeChanged()
{
    const auto wanted = grid.getRows() * grid.getColumns();

    // Cells are taken from and added at the end, so the others keep their index and state but may
    // change place: going from 2 x 2 to 2 x 3, index 2 moves from row 2, column 1 to row 1, column
    // 3.
    while (cells.size() > wanted)
    {
        removeChildComponent (cells.getLast());
        cells.removeLast();
    }

    while (cells.size() < wanted)
    {
        auto* cell = new GridButton();
        cell->setClickingTogglesState (grid.isToggle());
        addAndMakeVisible (cell);
        cell->setColour (juce::TextButton::buttonOnColourId, grid.blockColour);
        cell->setColour (juce::TextButton::buttonColourId, darkOf (grid.blockColour));
        // Keeps the new cell behind the editor's other children, such as the resize corner.
        cell->toBack();
        cells.add (cell);
    }

    resized();
    // Either pointer may refer to a cell that was just removed.
    draggedCell = nullptr;
    hoveredCell = nullptr;
}

void PanelGridEditor::resized()
{
    const auto nr = grid.getRows(), nc = grid.getColumns();
    if (nr <= 0 || nc <= 0)
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    // The gaps share about a twentieth of the width, held between 1 and 4 pixels. At 256 wide, 2
    // columns give 6.4, cut to 4, and cells of 126; 16 columns give 0.8, raised to 1, and cells of
    // 15.0625.
    const auto gx = juce::jlimit (1.0f, 4.0f, w * 0.05f / (float) nc);
    const auto gy = juce::jlimit (1.0f, 4.0f, h * 0.05f / (float) nr);
    const auto cw = (w - (float) (nc - 1) * gx) / (float) nc;
    const auto ch = (h - (float) (nr - 1) * gy) / (float) nr;

    float y = 0.0f;
    for (int r = 0; r < nr; ++r, y += ch + gy)
    {
        // Positions add up as floats and are truncated per cell, so the rounding does not build up
        // along a row. Missing cells are skipped, as a resize may come while there are fewer than
        // the grid asks for.
        float x = 0.0f;
        for (int c = 0; c < nc; ++c, x += cw + gx)
            if (auto* cell = cells[c + r * nc])
                cell->setBounds ((int) x, (int) y, (int) cw, (int) ch);
    }
}

void PanelGridEditor::paint (juce::Graphics& g)
{
    if (! lines.isTransparent())
        g.fillAll (lines);
}

void PanelGridEditor::updateLines()
{
    // The cells' unlit faces are dark (a third of their colour): the lines go lighter until the
    // lightest of them reads as a mark on them.
    const auto backdrop = CustomLookAndFeel::backdropOf (*this);
    juce::Colour lightest;
    float lightestRatio = 0.0f;
    for (auto* cell : cells)
    {
        const auto off = cell->findColour (juce::TextButton::buttonColourId);
        // Contrast against black serves as the measure of lightness.
        if (const auto r = ColourContrast::ratio (off, juce::Colours::black); r > lightestRatio)
        {
            lightest = off;
            lightestRatio = r;
        }
    }
    const auto moved = ColourContrast::readableOn (backdrop, lightest, ColourContrast::minimumMarkContrast);
    // An unchanged colour means the backdrop already reads well against the cells, so the lines
    // become transparent and paint fills nothing.
    lines = moved == backdrop ? juce::Colour() : moved;
    repaint();
}

void PanelGridEditor::regenerateGridColours()
{
    if ((bool) getProperty (PanelGrid::Names::mixedColours))
    {
        // The mixed colours are not stored: each call draws new ones, and two editors of one block
        // differ.
        juce::Random random;
        random.setSeedRandomly();
        for (auto* cell : cells)
        {
            // Channels run from 28 to 255, which gives unlit faces from 9 to 85.
            const auto red = (juce::uint8) (28 + random.nextInt (228));
            const auto green = (juce::uint8) (28 + random.nextInt (228));
            const auto blue = (juce::uint8) (28 + random.nextInt (228));
            const auto on = juce::Colour (red, green, blue);
            cell->setColour (juce::TextButton::buttonOnColourId, on);
            cell->setColour (juce::TextButton::buttonColourId, darkOf (on));
        }
    }
    else
    {
        for (auto* cell : cells)
        {
            cell->setColour (juce::TextButton::buttonOnColourId, grid.blockColour);
            cell->setColour (juce::TextButton::buttonColourId, darkOf (grid.blockColour));
        }
    }

    // Comes after the recolouring, because it reads the cells' unlit colours.
    updateLines();
}

//==============================================================================
void PanelGridEditor::buttonStateChanged (GridButton* cell, bool on)
{
    const auto i = cells.indexOf (cell);
    const auto nc = grid.getColumns();
    if (i < 0 || nc <= 0)
        return;

    // Cells are numbered along the rows: with 3 columns, index 5 is sent as row 2, column 3.
    grid.toBlockQueue.tryPush ({ on ? grid.getHigh() : grid.getLow(), i / nc + 1, i % nc + 1 });   // full: dropped, counted
}

// Sends nothing; a caller that must report the change does so itself.
void PanelGridEditor::switchOff (GridButton* cell)
{
    if (grid.isToggle())
        cell->setToggleState (false, juce::dontSendNotification);
    else
        cell->setState (cell->hovered ? juce::Button::buttonOver : juce::Button::buttonNormal);
}

// Reports and puts out the cells that are on, except the spared one; null spares none.
void PanelGridEditor::reset (GridButton* spared)
{
    for (int i = 0; i < cells.size(); ++i)
    {
        auto* cell = cells[i];
        if (cell != spared && isOn (i))
        {
            buttonStateChanged (cell, false);
            switchOff (cell);
        }
    }
}

void PanelGridEditor::applyQueuedEvents()
{
    // Events that arrive during the pass wait for the next tick.
    const auto waiting = grid.toEditorQueue.getNumReady();
    PanelGrid::CellEvent e;

    for (int k = 0; k < waiting && grid.toEditorQueue.tryPop (e); ++k)
    {
        const auto nr = grid.getRows(), nc = grid.getColumns();
        // This event is already off the queue; those behind it stay for the next tick.
        if (e.row < 1 || e.column < 1 || e.row > nr || e.column > nc)
            return;   // a cell outside the grid ends this tick's pass

        const auto index = (e.row - 1) * nc + (e.column - 1);
        auto* cell = cells[index];
        if (cell == nullptr)
            continue;

        // The match is exact: with High at 127, a value of 126.9 puts the cell out.
        const bool wanted = e.value == grid.getHigh();
        // Leaving here also keeps a repeated High from running the Mono reset on a cell that is
        // already lit.
        if (isOn (index) == wanted)
            continue;

        if (wanted)
        {
            // Done before lighting, so the new cell is still off and needs no sparing.
            if (grid.isMono())
                reset (nullptr);
            if (grid.isToggle())
                cell->setToggleState (true, juce::dontSendNotification);
            else
                cell->setState (juce::Button::buttonDown);
        }
        else
        {
            switchOff (cell);
        }
    }
}

//==============================================================================
PanelGridEditor::GridButton* PanelGridEditor::cellAt (juce::Point<int> p) const
{
    for (int i = 0; i < getNumChildComponents(); ++i)
    {
        // Children that are not cells fail the cast, and the search goes on behind them.
        auto* child = getChildComponent (i);
        if (child->getBounds().contains (p))
            if (auto* cell = dynamic_cast<GridButton*> (child))
                return cell;
    }
    return nullptr;
}

juce::MouseEvent PanelGridEditor::eventFor (GridButton& cell, const juce::MouseEvent& e) const
{
    return e.getEventRelativeTo (&cell);
}

void PanelGridEditor::mouseDown (const juce::MouseEvent& e)
{
    InternalPluginEditor::mouseDown (e);
    // Forgotten first, or a press on the same cell would be taken for a drag that has not moved
    // on.
    draggedCell = nullptr;
    mouseDrag (e);   // the toolkit sends no drag at the press point: the press works the cell
}

void PanelGridEditor::mouseDrag (const juce::MouseEvent& e)
{
    auto* cell = cellAt (e.getPosition());
    // Over a gap or outside the grid the last cell stays held, and moving within one cell sends
    // nothing more.
    if (cell == nullptr || cell == draggedCell)
        return;

    const bool mono = grid.isMono(), toggle = grid.isToggle();

    if (auto* previous = draggedCell)
    {
        // In Toggle mode this flips the cell to the state sent when it was entered. In Latch mode
        // the release is the switching off, so Low is sent next.
        previous->mouseUp (eventFor (*previous, e));
        if (! toggle)
            buttonStateChanged (previous, false);
        if (mono)
        {
            // Undoes the flip that mouseUp has just made in Toggle mode, so that the cell left
            // behind does not stay on beside the new one.
            previous->setToggleState (false, juce::dontSendNotification);
            buttonStateChanged (previous, false);
        }
    }
    else if (mono)
    {
        // The pressed cell is spared so that, in Toggle mode, a press on the lit cell still finds
        // it on and sends Low.
        reset (cell);
    }

    draggedCell = cell;
    // A Toggle cell sends the opposite of its present state, which it takes on at release.
    buttonStateChanged (cell, toggle ? ! cell->getToggleState() : true);
    cell->mouseDown (eventFor (*cell, e));
}

void PanelGridEditor::mouseUp (const juce::MouseEvent& e)
{
    if (auto* cell = draggedCell)
    {
        cell->mouseUp (eventFor (*cell, e));
        // The release has set the cell to normal, so the hover look is put back if the pointer was
        // over it.
        if (hoveredCell == cell)
            cell->mouseEnter (eventFor (*cell, e));
        if (! grid.isToggle())
            buttonStateChanged (cell, false);
    }
    draggedCell = nullptr;
}

void PanelGridEditor::mouseMove (const juce::MouseEvent& e)
{
    auto* cell = cellAt (e.getPosition());
    // Over a gap the last cell stays hovered until another is reached or the pointer leaves the
    // editor.
    if (cell == nullptr || cell == hoveredCell)
        return;

    if (hoveredCell != nullptr)
        hoveredCell->mouseExit (eventFor (*hoveredCell, e));
    hoveredCell = cell;
    cell->mouseEnter (eventFor (*cell, e));
}

void PanelGridEditor::mouseEnter (const juce::MouseEvent&)
{
    hoveredCell = nullptr;
}

void PanelGridEditor::mouseExit (const juce::MouseEvent& e)
{
    if (hoveredCell != nullptr)
        hoveredCell->mouseExit (eventFor (*hoveredCell, e));
    hoveredCell = nullptr;
}

//==============================================================================
void PanelGridEditor::onPropertySet (const juce::String& name, const juce::var&)
{
    using N = PanelGrid::Names;
    if (name == N::rows || name == N::columns)
    {
        gridSizeChanged();
        // New cells start with the block's colour; this gives them mixed ones where set and fits
        // the lines to them.
        regenerateGridColours();
    }
    else if (name == N::mixedColours || name == N::colour)
    {
        regenerateGridColours();
    }
    else if (name == N::reset)
    {
        // The value is not looked at: any notification of this property puts the cells out.
        reset (nullptr);
    }
    else if (name == N::mode)
    {
        reset (nullptr);
        // GridButton::mouseUp tests this flag to decide whether a release flips the cell.
        for (auto* cell : cells)
            cell->setClickingTogglesState (grid.isToggle());
    }
}

void PanelGridEditor::createPropertyEditors (PropertyListBuilder& builder, WithProperties*)
{
    // Through the editor, so that "Reset" reaches the editor's cells.
    grid.createPropertyEditors (builder, this);
}

} // namespace deduvave
