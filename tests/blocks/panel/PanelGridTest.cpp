// The Grid: made by name, its sizes kept whole and within 1 to 128, cells lit from the inputs
// through the real graph (the addressing rules, Mono, the stop at a cell outside the grid, the
// 63 events a tick holds), the mouse on the editor (Latch and Toggle, with and without Mono)
// sending value, row and column together, "Reset", resizing, mixed colours, and a picture.
#include "blocks/panel/PanelGrid.h"
#include "blocks/panel/PanelGridEditor.h"
#include "catalogue/BlockCatalogue.h"
#include "look/LookTestSupport.h"
#include "support/Display.h"
#include "support/FamilyRig.h"
#include "support/MessagePump.h"
#include "support/UserInput.h"
#include "inspector/PropertyListBuilder.h"

#include <set>

namespace deduvave::test
{
namespace gridtest
{

// Drives a grid of cells from both ends. Values sent to the inputs are queued while audio is
// rendered and change the cells when applyQueuedEvents() runs, which the tests call by hand as the
// editor's tick. In the other direction, the mouse, Mono and "Reset" send events that appear on
// the three outputs in the next rendered block. GridRig holds the block, its editor and these
// steps; ShownGrid adds a desktop window for the mouse. So a test sends, renders and ticks before
// it reads the cells, and renders once more before it reads the outputs.
std::unique_ptr<PanelGridEditor> gridEditorFor (PanelGrid& grid)
{
    return std::unique_ptr<PanelGridEditor> (dynamic_cast<PanelGridEditor*> (grid.createEditor()));
}

/** A Grid in a rig, past its first block, with an editor. */
struct GridRig
{
    explicit GridRig (const RunSetup& s = { 48000.0, 64, false, 1 }, bool toggle = false, bool mono = true)
        : rig ("Grid", s, [=] (FamilyRig& r)
          {
              // Mode is given as a bool: false is Latch, true is Toggle.
              r.block->setProperty ("Mode", toggle, true);
              r.block->setProperty ("Mono", mono, true);
          }),
          grid (rig.blockAs<PanelGrid>()),
          editor (gridEditorFor (grid))
    {
        rig.render (64);
        // Whatever the first block put on the outputs is dropped, so that later checks see just
        // the events they caused.
        rig.clearRecorded();
    }

    /** What the outputs carried in the next audio block: (value, row, column) per event. */
    std::vector<std::array<double, 3>> nextBlock()
    {
        rig.clearRecorded();
        rig.render (64);
        const auto v = valuesOf (rig.valueOut (0)), r = valuesOf (rig.valueOut (1)), c = valuesOf (rig.valueOut (2));
        // The three outputs are matched by position, which makes sense when each carries the same
        // number of events. If they differ the test fails here, and the loop stops at the
        // shortest.
        EXPECT_EQ (v.size(), r.size());
        EXPECT_EQ (v.size(), c.size());
        std::vector<std::array<double, 3>> sent;
        for (size_t k = 0; k < v.size() && k < r.size() && k < c.size(); ++k)
            sent.push_back ({ v[k], r[k], c[k] });
        return sent;
    }

    // Indexes of the lit cells in rising order, counted row by row: in a 2 x 2 grid index 2 is row
    // 2, column 1. It does not run a tick, so events still in the queue do not show.
    std::vector<int> litCells()
    {
        std::vector<int> lit;
        for (int i = 0; i < editor->getNumCells(); ++i)
            if (editor->isOn (i))
                lit.push_back (i);
        return lit;
    }

    void input (double value, double row, double column)
    {
        // All three events get the same time, 10 samples into the next block, so the value belongs
        // to this row and column.
        const auto t = rig.samplesRun + 10;
        rig.sendValue (1, row, t);
        rig.sendValue (2, column, t);
        rig.sendValue (0, value, t);
        rig.render (64);
        editor->applyQueuedEvents();
    }

    // The order of these members counts: the grid refers to a block in the rig and the editor is
    // made from the grid. They are destroyed the other way round, so the editor goes before its
    // block.
    FamilyRig rig;
    PanelGrid& grid;
    std::unique_ptr<PanelGridEditor> editor;
};

using Sent = std::vector<std::array<double, 3>>;

TEST (PanelGrid, MadeByNameWithItsPinsAndSizesKeptWhole)
{
    GridRig g;
    EXPECT_EQ (g.grid.getPluginDescriptionX().category, "Panel");
    EXPECT_NE (BlockCatalogue::findRow ("Grid"), nullptr);
    EXPECT_EQ (g.grid.getInputPinLabels(), juce::StringArray ({ "ValueIn", "RowIn", "ColIn" }));
    EXPECT_EQ (g.grid.getOutputPinNames(), juce::StringArray ({ "Value Output", "Row Output", "Column Output" }));
    EXPECT_FALSE (g.grid.isCompactViewDefault());
    EXPECT_EQ (g.editor->getNumCells(), 4);
    EXPECT_EQ (g.editor->getWidth(), 256);

    struct Case { juce::var given; int kept; };
    // Fractions are cut off, so 2.5 becomes 2, and text that is no number reads as 0 and is raised
    // to 1.
    for (const auto& c : { Case { 0, 1 }, Case { 2.5, 2 }, Case { -3, 1 }, Case { 500, 128 }, Case { 128, 128 }, Case { "junk", 1 } })
    {
        g.grid.setProperty ("Rows", c.given, true);
        deliverPendingMessages();
        EXPECT_EQ (g.grid.getRows(), c.kept) << c.given.toString();
        EXPECT_EQ ((int) g.grid.getProperty ("Rows"), c.kept) << c.given.toString();
        // The columns stay at 2 throughout, so 128 rows make 256 cells.
        EXPECT_EQ (g.editor->getNumCells(), c.kept * 2);
    }

    PropertyListBuilder rows;
    g.editor->createPropertyEditors (rows, nullptr);
    juce::StringArray names;
    for (auto* row : rows)
        names.add (row->getName());
    EXPECT_EQ (names, juce::StringArray ({ "Rows", "Columns", "Low", "High", "Mode", "Mono", "Reset", "Colour", "Mixed colours" }));
}

TEST (PanelGrid, InputsLightTheAddressedCellAndSendNothing)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        GridRig g (s);
        g.rig.sendValue (0, 127, g.rig.samplesRun + s.samples (0.1));   // no row or column yet: cell (1, 1)
        g.rig.render (s.samples (0.2));
        g.editor->applyQueuedEvents();
        EXPECT_EQ (g.litCells(), std::vector<int> { 0 });
        EXPECT_TRUE (g.rig.valueOut (0).empty());
    });

    struct Case { const char* what; double value, row, column; std::vector<int> lit; Sent sent; };
    const Case cases[] {
        { "row 2, column 1; Mono puts (1, 1) out", 127, 2, 1, { 2 }, { { 0, 1, 1 } } },
        { "2.9 and 2.9 address (2, 2)", 127, 2.9, 2.9, { 3 }, { { 0, 1, 1 } } },
        { "a value other than High puts the cell out", 100, 1, 1, {}, {} },
        { "row 0 is outside: nothing", 127, 0, 1, { 0 }, {} },
        { "a row above Rows: nothing", 127, 3, 1, { 0 }, {} },
    };
    // Each case gets a new grid with Mono on and cell (1, 1) lit first, so that there is a cell to
    // put out. For row 2, column 1 the index is (2 - 1) * 2 + 0 = 2; cell 0 goes out, and that
    // alone is sent, as 0 at (1, 1).
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GridRig g;
        g.input (127, 1, 1);
        ASSERT_EQ (g.litCells(), std::vector<int> { 0 });
        g.input (c.value, c.row, c.column);
        EXPECT_EQ (g.litCells(), c.lit);
        EXPECT_EQ (g.nextBlock(), c.sent);
    }

    // A stop ends the tick's pass; the events after it wait for the next tick.
    GridRig g (RunSetup { 48000.0, 64, false, 1 }, false, false);
    const auto t = g.rig.samplesRun + 5;
    // The first event addresses row 0, outside the grid, and the second, one sample later, cell
    // (2, 2). The first tick stops at row 0 and lights nothing; the second tick goes on and lights
    // index 3.
    g.rig.sendValues (1, { { t, 0 }, { t + 1, 2 } });
    g.rig.sendValues (2, { { t, 1 }, { t + 1, 2 } });
    g.rig.sendValues (0, { { t, 127 }, { t + 1, 127 } });
    g.rig.render (64);
    g.editor->applyQueuedEvents();
    EXPECT_TRUE (g.litCells().empty());
    g.editor->applyQueuedEvents();
    EXPECT_EQ (g.litCells(), std::vector<int> { 3 });

    // More than 63 events between two ticks: the first 63 are applied, the rest dropped.
    g.grid.setProperty ("Rows", 10, true);
    g.grid.setProperty ("Columns", 10, true);
    deliverPendingMessages();
    // Each k addresses a different cell, so the number of lit cells is the number of events
    // applied: k = 37 gives row 4, column 8, which is index 37 again. Cell 3, lit above, is among
    // the first 63 and does not change the count.
    for (int k = 0; k < 80; ++k)
    {
        g.rig.sendValue (1, k / 10 + 1, g.rig.samplesRun + k);
        g.rig.sendValue (2, k % 10 + 1, g.rig.samplesRun + k);
        g.rig.sendValue (0, 127, g.rig.samplesRun + k);
    }
    g.rig.render (256);
    g.editor->applyQueuedEvents();
    EXPECT_EQ ((int) g.litCells().size(), 63);
    // 80 events less the 63 kept leaves 17.
    EXPECT_EQ (g.grid.toEditorQueue.getNumDropped(), 80 - 63);
}

//==============================================================================
struct ShownGrid : GridRig
{
    ShownGrid (bool toggle, bool mono) : GridRig ({ 48000.0, 64, false, 1 }, toggle, mono)
    {
        editor->setTopLeftPosition (60, 60);
        editor->addToDesktop (0);
        editor->setVisible (true);
        // A constructor cannot use the ASSERT macros, which return from the function, so a window
        // that does not appear is recorded as a failure and the test goes on.
        EXPECT_TRUE (waitUntilShowing (*editor));
    }

    // The bounds are relative to the parent, so the point can be passed to the mouse calls along
    // with the editor.
    juce::Point<int> centreOf (int index) const { return editor->getCell (index)->getBounds().getCentre(); }
};

TEST (DesktopPanelGrid, LatchAndToggleUnderTheMouse)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    {
        // A new Grid: Latch, Mono. Press top right, release.
        ShownGrid g (false, true);
        UserInput::press (*g.editor, g.centreOf (1));
        EXPECT_EQ (g.nextBlock(), (Sent { { 127, 1, 2 } }));
        EXPECT_EQ (g.litCells(), std::vector<int> { 1 });
        UserInput::release (*g.editor, g.centreOf (1));
        EXPECT_EQ (g.nextBlock(), (Sent { { 0, 1, 2 } }));
        EXPECT_TRUE (g.litCells().empty());

        // A drag from (1, 1) into (1, 2).
        UserInput::drag (*g.editor, g.centreOf (0), g.centreOf (1));
        // The press lights (1, 1). On the way into (1, 2) the cell left behind sends its 0 twice,
        // then the new cell sends 127, and the release sends the last 0. The test fixes this exact
        // sequence, the repeated event included.
        EXPECT_EQ (g.nextBlock(), (Sent { { 127, 1, 1 }, { 0, 1, 1 }, { 0, 1, 1 }, { 127, 1, 2 }, { 0, 1, 2 } }));
        EXPECT_TRUE (g.litCells().empty());
    }
    {
        // Toggle without Mono: a drag across three cells turns them on; touching one again puts it out.
        ShownGrid g (true, false);
        UserInput::drag (*g.editor, g.centreOf (0), g.centreOf (3));
        const auto sent = g.nextBlock();
        // Which cells the diagonal touches between its ends depends on the points the drag passes
        // through, so the test asks for at least two and then requires one lit cell for each
        // event.
        EXPECT_GE (sent.size(), 2u);
        for (const auto& e : sent)
            EXPECT_EQ (e[0], 127.0);
        EXPECT_EQ (g.litCells().size(), sent.size());
        const auto first = g.litCells().front();
        UserInput::click (*g.editor, g.centreOf (first));
        // Turns the index back into row and column, both counted from 1: index 2 gives row 2,
        // column 1.
        EXPECT_EQ (g.nextBlock(), (Sent { { 0, (double) (first / 2 + 1), (double) (first % 2 + 1) } }));
    }
    {
        // Toggle with Mono: only the last cell stays on; "Reset" puts it out with one event.
        ShownGrid g (true, true);
        UserInput::drag (*g.editor, g.centreOf (0), g.centreOf (3));
        ASSERT_EQ (g.litCells(), std::vector<int> { 3 });
        // Takes the drag's own events off the outputs, so that the one from "Reset" stands alone
        // in the next block.
        g.nextBlock();
        g.editor->onPropertySet ("Reset", {});
        EXPECT_EQ (g.nextBlock(), (Sent { { 0, 2, 2 } }));
        EXPECT_TRUE (g.litCells().empty());
    }
}

TEST (PanelGridEditor, ResizingKeepsCellsByIndexAndColoursMix)
{
    GridRig g ({ 48000.0, 64, false, 1 }, true, false);
    g.grid.setProperty ("Rows", 3, true);
    g.grid.setProperty ("Columns", 3, true);
    deliverPendingMessages();
    for (int i : { 0, 2, 3, 7 })
        g.editor->getCell (i)->setToggleState (true, juce::dontSendNotification);
    g.grid.setProperty ("Rows", 2, true);
    g.grid.setProperty ("Columns", 2, true);
    deliverPendingMessages();
    // Cells keep their index and not their place: index 3 was row 2, column 1 of three columns and
    // is now row 2, column 2 of two. Index 7 no longer exists.
    EXPECT_EQ (g.litCells(), (std::vector<int> { 0, 2, 3 }));

    // Cells fill the editor with gaps of 1 to 4 pixels.
    g.editor->setSize (200, 100);
    EXPECT_EQ (g.editor->getCell (0)->getBounds(), juce::Rectangle<int> (0, 0, 98, 48));
    // The second column starts at 102, 4 pixels after the first ends at 98, and the second row at
    // 51, 3 pixels after 48. It ends at 99, which leaves one pixel free at the bottom.
    EXPECT_EQ (g.editor->getCell (3)->getBounds(), juce::Rectangle<int> (102, 51, 98, 48));

    g.grid.setProperty ("Colour", "ff608090", true);
    deliverPendingMessages();
    EXPECT_EQ (g.editor->getCell (1)->findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff608090));
    // An unlit cell has a third of each channel, rounded down: 96, 128 and 144 become 32, 42 and
    // 48.
    EXPECT_EQ (g.editor->getCell (1)->findColour (juce::TextButton::buttonColourId), juce::Colour (0xff202a30));

    g.grid.setProperty ("MixedColours", true, true);
    deliverPendingMessages();
    std::set<juce::uint32> colours;
    for (int i = 0; i < g.editor->getNumCells(); ++i)
    {
        const auto c = g.editor->getCell (i)->findColour (juce::TextButton::buttonOnColourId);
        for (auto channel : { c.getRed(), c.getGreen(), c.getBlue() })
            EXPECT_GE (channel, 28);
        colours.insert (c.getARGB());
    }
    // Which colours the cells get is left open; it is enough that the four are not all the same.
    EXPECT_GT (colours.size(), 1u);

    g.grid.setProperty ("Rows", 4, true);
    g.grid.setProperty ("Columns", 6, true);
    g.grid.setProperty ("MixedColours", false, true);
    deliverPendingMessages();
    g.editor->setSize (300, 200);
    // With six columns these indexes step down a diagonal from row 1, column 2 to row 4, column 5,
    // which makes a wrong column count easy to see in the picture.
    for (int i : { 1, 8, 15, 22 })
        g.editor->getCell (i)->setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (writePng (g.editor->createComponentSnapshot (g.editor->getLocalBounds()), getPictureFolder().getChildFile ("panel-grid.png")));
}

} // namespace gridtest
} // namespace deduvave::test
