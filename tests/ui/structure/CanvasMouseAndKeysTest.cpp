#include "ui/structure/CanvasRig.h"

#include "catalogue/BlockCatalogue.h"
#include "engine/InternalPlugin.h"

namespace deduvave::test
{

namespace
{
    constexpr int midi0 = (int) midiSignal;
}

TEST (CanvasMouse, RubberBandSelectsTheBlocksItOverlapsWithTheirWires)
{
    CanvasRig rig;
    const auto a = rig.add ("MIDI Transposer Up", 64, 64);
    const auto b = rig.add ("MIDI Transposer Up", 64, 256);
    const auto far = rig.add ("MIDI Transposer Down", 480, 384);
    rig.connect (a, midi0, b, midi0);
    rig.connect (b, midi0, far, midi0);
    rig.settle();
    if (! rig.showInWindow())
        GTEST_SKIP() << "no display";

    // From empty canvas left of the blocks to a point inside block b.
    rig.drag ({ 20, 30 }, rig.blockCentre (b));
    EXPECT_FALSE (rig.canvas->isRubberBandActive());
    EXPECT_EQ (rig.canvas->getSelectedNodes(), (juce::Array<GraphNodeID> { a, b }));
    EXPECT_EQ (rig.canvas->getSelectedConnections().size(), 2) << "both wires touch a selected block";

    // A press on the empty canvas clears it; a band without width selects nothing.
    rig.drag ({ 20, 30 }, { 20, 500 });
    EXPECT_EQ (rig.canvas->getSelection().getNumSelected(), 0);
}

TEST (CanvasMouse, TheBandCatchesOnlyTheShownLevelAndADoubleClickOnEmptyCanvasLeavesIt)
{
    CanvasRig rig;
    const auto macro = rig.add ("Macro", 400, 64);
    const auto inner = rig.add ("MIDI Transposer Up", 64, 64, (int) macro.uid);
    rig.settle();
    if (! rig.showInWindow())
        GTEST_SKIP() << "no display";

    rig.drag ({ 20, 20 }, { 300, 300 });
    EXPECT_TRUE (rig.canvas->getSelectedNodes().isEmpty());

    // Inside the macro the band finds the inner block; a double click on empty canvas leaves.
    rig.canvas->goInsideMacro (rig.block (macro));
    rig.drag ({ 20, 20 }, { 300, 300 });
    EXPECT_EQ (rig.canvas->getSelectedNodes(), juce::Array<GraphNodeID> { inner });
    rig.doubleClick ({ 600, 500 });
    EXPECT_EQ (rig.canvas->getCurrentMacro(), nullptr);
    EXPECT_EQ (rig.canvas->getMacroLevelText(), "Top");
    EXPECT_EQ (rig.canvas->getSelectedNodes(), juce::Array<GraphNodeID> { macro }) << "the macro just left is selected";

    rig.doubleClick ({ 600, 500 });   // at the top: nothing changes
    EXPECT_EQ (rig.canvas->getMacroLevelText(), "Top");
}

TEST (CanvasKeys, ArrowsMoveTheSelectedBlocksByTheGridOrByOnePixel)
{
    CanvasRig rig;
    const auto a = rig.add ("MIDI Transposer Up", 64, 64);
    rig.settle();

    rig.key (juce::KeyPress::leftKey);   // nothing selected: consumed, nothing moves
    EXPECT_EQ (rig.doc->getNodePosition (a), juce::Point<int> (64, 64));
    EXPECT_FALSE (rig.doc->hasChangedSinceSaved());

    rig.canvas->getSelection().selectOnly (rig.block (a));
    struct Step { bool grid; int key; juce::ModifierKeys mods; juce::Point<int> expected; };
    const Step steps[] = {
        { true,  juce::KeyPress::rightKey, {},                                  { 96, 64 } },
        { true,  juce::KeyPress::downKey,  juce::ModifierKeys::shiftModifier,   { 96, 65 } },
        { false, juce::KeyPress::upKey,    {},                                  { 96, 64 } },
        { false, juce::KeyPress::leftKey,  juce::ModifierKeys::shiftModifier,   { 64, 64 } },
        { true,  juce::KeyPress::upKey,    {},                                  { 64, 32 } },
        { true,  juce::KeyPress::upKey,    {},                                  { 64, 0 } },
        { true,  juce::KeyPress::upKey,    {},                                  { 64, 0 } },   // never negative
    };
    for (auto& s : steps)
    {
        rig.settings.getUserSettings()->setValue ("useGrid", s.grid);
        EXPECT_TRUE (rig.canvas->keyPressed (juce::KeyPress (s.key, s.mods, 0)));
        EXPECT_EQ (rig.doc->getNodePosition (a), s.expected);
        EXPECT_EQ (rig.block (a)->getPosition(), s.expected + juce::Point<int> (rig.block (a)->getPositionOffset(), 0));
    }
    EXPECT_TRUE (rig.doc->hasChangedSinceSaved()) << "a move by keys marks the project changed";
    EXPECT_FALSE (rig.canvas->keyPressed (juce::KeyPress ('x')));
}

TEST (CanvasMenu, TheBlockMenuOffersEveryBuiltTypeAndAddsItAtThePoint)
{
    CanvasRig rig;
    juce::Array<juce::PluginDescription> catalogue;
    BlockCatalogue::appendAllTypes (catalogue);
    ASSERT_EQ (rig.canvas->getBuiltInDescriptions().size(), catalogue.size());
    for (int i = 0; i < catalogue.size(); ++i)
        EXPECT_EQ (rig.canvas->descriptionForMenuResult (StructurePanel::blockMenuBase + i).name, catalogue[i].name);
    EXPECT_TRUE (rig.canvas->descriptionForMenuResult (StructurePanel::blockMenuBase + catalogue.size()).name.isEmpty());

    juce::PluginDescription transposer;
    for (auto& d : catalogue)
        if (d.name == "MIDI Transposer Up")
            transposer = d;
    rig.canvas->addPluginAction ({ 200, 150 }, transposer);
    ASSERT_TRUE (pumpUntil ([&] { return rig.canvas->getBlocks().size() == 1; }));
    auto* added = rig.canvas->getBlocks()[0];
    EXPECT_EQ (rig.doc->getNodePosition (added->getNodeId()),
               juce::Point<int> (200, 150) - juce::Point<int> (added->getWidth(), added->getHeight()) / 2)
        << "the new block is centred on the point";
    EXPECT_TRUE (added->isSelected()) << "the new block is the selection";
}

TEST (CanvasMenu, ARightClickOnEmptyCanvasOpensTheBlockMenu)
{
    CanvasRig rig;
    if (! rig.showInWindow())
        GTEST_SKIP() << "no display";
    rig.mouse ({ 300, 200 }, {});
    rig.mouse ({ 300, 200 }, juce::ModifierKeys::rightButtonModifier);
    rig.mouse ({ 300, 200 }, {});
    auto* modal = juce::ModalComponentManager::getInstance();
    EXPECT_TRUE (pumpUntil ([modal] { return modal->getNumModalComponents() > 0; })) << "no menu came up";
    EXPECT_FALSE (rig.canvas->isRubberBandActive());
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (pumpUntil ([modal] { return modal->getNumModalComponents() == 0; }));
    EXPECT_TRUE (rig.canvas->getBlocks().isEmpty()) << "a dismissed menu adds nothing";
}

} // namespace deduvave::test

namespace deduvave::test
{

TEST (CanvasKeys, AClickOnABlockSelectsItAndTheArrowKeysThenMoveIt)
{
    CanvasRig rig;
    const auto a = rig.add ("MIDI Transposer Up", 64, 64);
    const auto b = rig.add ("MIDI Transposer Up", 320, 64);
    rig.settle();
    if (! rig.showInWindow())
        GTEST_SKIP() << "no display";

    // The title row: in the vertical full view the pins cover the rest of the name area.
    const auto title = rig.block (a)->getPosition() + juce::Point<int> (10, 8);
    rig.press (title);
    rig.release (title);
    EXPECT_EQ (rig.canvas->getSelectedNodes(), juce::Array<GraphNodeID> { a });

    auto* peer = rig.window->getPeer();
    rig.window->toFront (true);
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (rig.doc->getNodePosition (a), juce::Point<int> (64, 96));
    EXPECT_EQ (rig.doc->getNodePosition (b), juce::Point<int> (320, 64));
}

} // namespace deduvave::test

namespace deduvave::test
{

TEST (CanvasActivity, TurningProcessingOffStopsTheDisplayAndClearsEveryPin)
{
    CanvasRig rig;
    const auto a = rig.add ("MIDI Transposer Up", 64, 64);
    rig.settle();
    auto* block = rig.doc->getGraph().getNodeForId (a)->getInternalPlugin();
    ASSERT_NE (block, nullptr);

    rig.canvas->setProcessing (false);
    rig.canvas->activated();
    block->setPinActivity (0, true, 100.0);   // as the audio thread leaves it after MIDI came in
    auto* pin = rig.pin (a, (int) midiSignal, true);
    ASSERT_TRUE (pumpUntil ([pin] { return pin->active; })) << "the 100 ms display never showed the input";

    rig.canvas->setProcessing (true);
    EXPECT_FALSE (rig.doc->isProcessingEnabled());
    EXPECT_FALSE (pin->active);
    EXPECT_FALSE (block->isPortsActivityEnabled());

    rig.settings.getUserSettings()->setValue ("showPortsActivity", false);
    rig.canvas->setProcessing (false);
    rig.canvas->activated();
    block->setPinActivity (0, true, 100.0);
    pumpMessages (250);
    EXPECT_FALSE (pin->active) << "the display stays off while the setting is off";
}

} // namespace deduvave::test

namespace deduvave::test
{

/** Each move the user makes is one undo step, however many mouse events it took, and moves
    every selected block; a click that moves nothing adds no step. */
TEST (CanvasUndo, EachMouseDragAndEachArrowKeyIsOneStepForAllSelectedBlocks)
{
    CanvasRig rig;
    const auto a = rig.add ("MIDI Transposer Up", 64, 64);
    const auto b = rig.add ("MIDI Transposer Up", 320, 64);
    rig.settle();
    if (! rig.showInWindow())
        GTEST_SKIP() << "no display";
    auto& undo = rig.canvas->getUndoManager();
    auto positions = [&] { return std::make_pair (rig.doc->getNodePosition (a), rig.doc->getNodePosition (b)); };

    rig.press (rig.blockTitle (a));
    rig.release (rig.blockTitle (a));
    EXPECT_FALSE (undo.canUndo()) << "a click is no step";
    rig.canvas->getSelection().addToSelection (rig.block (b));

    struct Move { const char* what; std::function<void()> act; };
    const Move moves[] = {
        { "drag by mouse", [&] { rig.drag (rig.blockTitle (a), rig.blockTitle (a) + juce::Point<int> (96, 128)); } },
        { "arrow key", [&] { rig.key (juce::KeyPress::rightKey); } },
    };
    for (auto& m : moves)
    {
        const auto before = positions();
        m.act();
        rig.settle();
        const auto after = positions();
        EXPECT_NE (after.first, before.first) << m.what;
        EXPECT_EQ (after.second - before.second, after.first - before.first) << m.what << ": both selected blocks move";

        ASSERT_TRUE (undo.undo()) << m.what;
        rig.settle();
        EXPECT_EQ (positions(), before) << m.what << ": one undo takes the whole move back";
        ASSERT_TRUE (undo.redo());
        rig.settle();
        EXPECT_EQ (positions(), after) << m.what;
        EXPECT_FALSE (undo.canRedo());
        rig.canvas->getSelection().selectOnly (rig.block (a));
        rig.canvas->getSelection().addToSelection (rig.block (b));
    }
}

} // namespace deduvave::test
