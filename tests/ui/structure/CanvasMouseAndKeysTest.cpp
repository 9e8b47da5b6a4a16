#include "ui/structure/CanvasRig.h"
#include "ui/structure/EditsFixture.h"

#include "blocks/value/Readout.h"
#include "catalogue/BlockCatalogue.h"
#include "engine/block/InternalPlugin.h"
#include "engine/threads/ThreadChecks.h"
#include "ui/structure/TouchInput.h"
#include "support/ComponentSearch.h"
#include "support/ScreenPixels.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace deduvave::test::canvas_mouse_and_keys_test
{

namespace
{
    constexpr int midi0 = (int) midiSignal;
    constexpr int value0 = (int) valueSignal;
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
    EXPECT_EQ (rig.canvas->getSelectedNodes(), (juce::Array<NodeID> { a, b }));
    EXPECT_EQ (rig.canvas->getSelectedConnections().size(), 2) << "both wires touch a selected block";

    // A press on the empty canvas clears it; a band without width selects nothing.
    rig.drag ({ 20, 30 }, { 20, 500 });
    EXPECT_EQ (rig.canvas->getSelection().getNumSelected(), 0);
}

TEST (CanvasMouse, ABandOverTheWholeLevelThenDeleteTakesEveryBlockWithTheMacrosContentsInOneStep)
{
    CanvasRig rig;
    const auto a = rig.add ("MIDI Transposer Up", 64, 64);
    const auto b = rig.add ("MIDI Transposer Down", 64, 256);
    const auto macro = rig.add ("Macro", 400, 64);
    rig.add ("MIDI Transposer Up", 64, 64, (int) macro.uid);
    const auto nested = rig.add ("Macro", 64, 200, (int) macro.uid);
    rig.add ("MIDI Transposer Down", 64, 64, (int) nested.uid);
    rig.connect (a, midi0, b, midi0);
    rig.settle();
    if (! rig.showInWindow())
        GTEST_SKIP() << "no display";
    auto& graph = rig.doc->getGraph();
    const auto before = comparableProject (*rig.doc, false);

    // The band takes the blocks of the level shown with their wire, none inside the macro.
    rig.drag ({ 8, 8 }, { 780, 580 });
    auto selected = rig.canvas->getSelectedNodes();
    std::sort (selected.begin(), selected.end(), [] (NodeID x, NodeID y) { return x.uid < y.uid; });
    EXPECT_EQ (selected, (juce::Array<NodeID> { a, b, macro }));
    EXPECT_EQ (rig.canvas->getSelectedConnections().size(), 1);

    // Delete takes the nested macro too, in one step that one undo reverses.
    rig.canvas->deletePluginsAction();
    rig.settle();
    EXPECT_EQ (graph.getNumNodes(), 0);
    EXPECT_TRUE (graph.getConnections().empty());
    EXPECT_EQ (rig.canvas->getSelection().getNumSelected(), 0);
    rig.canvas->getUndoManager().undo();
    rig.settle();
    EXPECT_EQ (comparableProject (*rig.doc, false), before);
    rig.canvas->getUndoManager().redo();
    rig.settle();
    EXPECT_EQ (graph.getNumNodes(), 0);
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
    EXPECT_EQ (rig.canvas->getSelectedNodes(), juce::Array<NodeID> { inner });
    rig.doubleClick ({ 600, 500 });
    EXPECT_EQ (rig.canvas->getCurrentMacro(), nullptr);
    EXPECT_EQ (rig.canvas->getMacroLevelText(), "Top");
    EXPECT_EQ (rig.canvas->getSelectedNodes(), juce::Array<NodeID> { macro }) << "the macro just left is selected";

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
    BlocksMenu::sortByName (catalogue);   // in the menu bar's order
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

namespace deduvave::test::canvas_mouse_and_keys_test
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
    EXPECT_EQ (rig.canvas->getSelectedNodes(), juce::Array<NodeID> { a });

    auto* peer = rig.window->getPeer();
    rig.window->toFront (true);
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (rig.doc->getNodePosition (a), juce::Point<int> (64, 96));
    EXPECT_EQ (rig.doc->getNodePosition (b), juce::Point<int> (320, 64));
}

} // namespace deduvave::test

namespace deduvave::test::canvas_mouse_and_keys_test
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
    pumpMessages (250);   // the display's ticks run: it must not light
    EXPECT_FALSE (pin->active) << "the display stays off while the setting is off";
}

namespace
{
    /** How many of the graph's nodes count their pins' activity, and how many there are. */
    std::pair<int, int> countingActivity (AudioProcessorGraph& graph)
    {
        int counting = 0;
        for (auto* node : graph.getNodes())
        {
            const bool internalCounts = node->getInternalPlugin() != nullptr && node->getInternalPlugin()->isPortsActivityEnabled();
            counting += node->portsActivityEnabled.load() || internalCounts ? 1 : 0;
        }
        return { counting, graph.getNumNodes() };
    }

    /** The canvas's commands registered with a command manager, as the main window does. */
    struct CanvasCommandsRig
    {
        explicit CanvasCommandsRig (StructurePanel& canvas)
        {
            commands.registerAllCommandsForTarget (&canvas);
            commands.setFirstCommandTarget (&canvas);
        }
        ~CanvasCommandsRig() { commands.setFirstCommandTarget (nullptr); }
        juce::ApplicationCommandManager commands;
    };
}

/** Started with "Show ports activity" off, no block counts its pins' activity: not those of a
    project opened (most of them far from the view, their blocks made later), not one added.
    The command turns it on for all of them, and off again. */
TEST (CanvasActivity, WithTheSettingOffAtStartNoBlockCountsActivityUntilTheCommandTurnsItOn)
{
    CanvasRig rig;
    // The program starts with the setting off: the canvas is made after it was read.
    rig.canvas.reset();
    rig.settings.getUserSettings()->setValue ("showPortsActivity", false);
    rig.canvas = std::make_unique<StructurePanel> (*rig.doc, rig.known, rig.settings.getUserSettings());
    rig.canvas->getViewport().setSize (800, 600);
    rig.canvas->updateComponents (-1);
    CanvasCommandsRig menu (*rig.canvas);

    juce::String text = "<FILTERGRAPH>";
    for (int uid = 1; uid <= 90; ++uid)
        text += DocumentFixture::blockFilter (uid, "t" + juce::String (uid), "MIDI Transposer Up", "MIDI Transformer")
                    .replace ("<FILTER ", "<FILTER xAsInt=\"" + juce::String ((uid % 10) * 2000) + "\" yAsInt=\""
                                              + juce::String ((uid / 10) * 2000) + "\" ");
    text += "</FILTERGRAPH>";
    ASSERT_TRUE (rig.open (*rig.doc, rig.writeFile ("live.ndg", text)).wasOk());
    rig.settle();
    auto& graph = rig.doc->getGraph();
    ASSERT_GE (graph.getNumNodes(), 90);
    EXPECT_EQ (countingActivity (graph).first, 0) << "the opened project's blocks";

    rig.add ("MIDI Transposer Down", 64, 300);
    rig.settle();
    EXPECT_EQ (countingActivity (graph).first, 0) << "a block added";

    using P = StructurePanel;
    ASSERT_TRUE (menu.commands.invokeDirectly (P::showPortsActivityCommand, false));
    rig.settle();
    EXPECT_TRUE (rig.settings.getUserSettings()->getBoolValue ("showPortsActivity"));
    const auto all = countingActivity (graph);
    EXPECT_EQ (all.first, all.second) << "the command turns it on for every block";

    ASSERT_TRUE (menu.commands.invokeDirectly (P::showPortsActivityCommand, false));
    rig.add ("MIDI Transposer Down", 300, 300);
    rig.settle();
    EXPECT_EQ (countingActivity (graph).first, 0) << "turned off again, with a block added since";
}

/** However the display stopped, a block added meanwhile counts nothing until it runs again. */
TEST (CanvasActivity, ABlockAddedWhileTheDisplayIsStoppedCountsNothingUntilItRunsAgain)
{
    CanvasRig rig;
    CanvasCommandsRig menu (*rig.canvas);
    rig.add ("MIDI Transposer Up", 64, 64);
    rig.settle();
    auto& graph = rig.doc->getGraph();
    ASSERT_EQ (countingActivity (graph).first, graph.getNumNodes()) << "the display runs";

    struct Way { const char* what; std::function<void()> stop, restart; };
    auto toggleSetting = [&] { ASSERT_TRUE (menu.commands.invokeDirectly (StructurePanel::showPortsActivityCommand, false)); };
    const Way ways[] = {
        { "the setting off", toggleSetting, toggleSetting },
        { "processing suspended", [&] { rig.canvas->setProcessing (true); }, [&] { rig.canvas->setProcessing (false); } },
        { "the canvas deactivated", [&] { rig.canvas->deactivated(); }, [&] { rig.canvas->activated(); } },
    };
    int y = 200;
    for (auto& way : ways)
    {
        way.stop();
        rig.add ("MIDI Transposer Down", 64, y += 150);
        rig.settle();
        EXPECT_EQ (countingActivity (graph).first, 0) << way.what;

        way.restart();
        rig.settle();
        const auto all = countingActivity (graph);
        EXPECT_EQ (all.first, all.second) << way.what << ": running again";
    }
}

} // namespace deduvave::test

namespace deduvave::test::canvas_mouse_and_keys_test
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

namespace deduvave::test::canvas_mouse_and_keys_test
{

/** With a finger, holding still for 750 ms opens the menu of what is under it: the empty
    canvas, a block, a pin, a wire. Lifting the finger closes the menu shortly after; moving it
    before the time is up opens none. */
TEST (DesktopCanvasLongPress, HoldingStillOpensTheMenuMovingDoesNot)
{
    CanvasRig rig;
    const auto a = rig.add ("MIDI Transposer Up", 64, 64);
    const auto b = rig.add ("MIDI Transposer Up", 400, 64);
    rig.connect (a, midi0, b, midi0);
    rig.settle();
    if (! rig.showInWindow())
        GTEST_SKIP() << "no display";

    TouchInput::override = [] { return true; };
    struct NoTouchAfter { ~NoTouchAfter() { TouchInput::override = nullptr; } } restore;

    // Where to put the finger, found afresh: a block the last drag moved moves its wire too.
    auto onWire = [&rig, a, b]
    {
        auto* wire = rig.wire (a, midi0, b, midi0);
        if (wire == nullptr)
            return juce::Point<int>();
        const auto hang = wire->getWirePath().getBounds();
        const auto p = juce::Point<int> ((int) hang.getCentreX(), (int) hang.getBottom() - 2);
        EXPECT_TRUE (wire->hitTest (p.x, p.y));
        return p;
    };

    struct Case { const char* what; std::function<juce::Point<int>()> at; };
    const Case cases[] = {
        { "empty canvas", [] { return juce::Point<int> (300, 400); } },
        { "block",        [&rig, a] { return rig.blockTitle (a); } },
        { "pin",          [&rig, b] { return rig.pinCentre (b, midi0, true); } },
        { "wire",         onWire },
    };

    // A lifted finger closes menus a quarter of a second later: a timer of a longer delay
    // started after the lift runs after that closing.
    const auto letTheLiftedFingersClosingPass = []
    {
        auto passed = std::make_shared<std::atomic<bool>> (false);
        juce::Timer::callAfterDelay (400, [passed] { *passed = true; });
        return pumpUntil ([passed] { return passed->load(); }, 10000);
    };

    auto* modal = juce::ModalComponentManager::getInstance();
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The last case's closing passes first, or it may close this case's menu before it is seen.
        ASSERT_TRUE (letTheLiftedFingersClosingPass());
        ASSERT_EQ (modal->getNumModalComponents(), 0);
        const auto at = c.at();

        const auto pressed = juce::Time::getMillisecondCounterHiRes();
        rig.press (at);
        ASSERT_TRUE (pumpUntil ([modal] { return modal->getNumModalComponents() > 0; }, 10000)) << "holding still opened no menu";
        EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - pressed, 700.0) << "the menu came before the long press";
        rig.release (at);
        EXPECT_TRUE (pumpUntil ([modal] { return modal->getNumModalComponents() == 0; }, 10000)) << "lifting the finger left the menu open";
        ASSERT_TRUE (letTheLiftedFingersClosingPass());

        rig.press (at);
        rig.dragTo (at + juce::Point<int> (0, 8));
        pumpMessages (1100);   // past the long press: a menu must not come
        EXPECT_EQ (modal->getNumModalComponents(), 0) << "a moving finger opened a menu";
        rig.release (at + juce::Point<int> (0, 8));
        juce::PopupMenu::dismissAllActiveMenus();
        pumpUntil ([modal] { return modal->getNumModalComponents() == 0; });
        rig.settle();
    }
}

} // namespace deduvave::test

namespace deduvave::test::canvas_mouse_and_keys_test
{

namespace
{
    /** The brightness (0 to 1) of an image's brightest pixel: a pin's lit mark is its brightest. */
    float brightest (const juce::Image& image)
    {
        float most = 0.0f;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                most = juce::jmax (most, image.getPixelAt (x, y).getBrightness());
        return most;
    }
}

/** What the screen shows of a wired MIDI input while notes pass the real graph: its mark lit;
    after the notes stop, still lit through the hold counted in callbacks rendered, however long
    the display waits meanwhile; dark, as before, once 100 ms of callbacks have passed. It reads
    the one screen every test's windows share, so it runs alone. */
TEST (DesktopCanvasActivity, APinsMarkOnScreenLightsWhileNotesPassAndGoesDarkAfterTheHoldInCallbacks)
{
    CanvasRig rig;
    const auto from = rig.add ("MIDI Transposer Up", 64, 64);
    const auto to = rig.add ("MIDI Transposer Up", 64, 300);
    rig.connect (from, midi0, to, midi0);
    rig.settle();
    if (! rig.showInWindow())
        GTEST_SKIP() << "no display";

    // 256 samples at 48 kHz: 5.33 ms a callback, lit through 18 silent ones, dark in the 19th.
    auto& graph = rig.prepareGraph (0, 2, 48000.0, 256);
    graph.rebuildNow();
    rig.canvas->setProcessing (false);
    rig.canvas->activated();
    auto* pin = rig.pin (to, midi0, true);
    ASSERT_NE (pin, nullptr);

    juce::AudioBuffer<float> audio (2, 256);
    auto render = [&] (int callbacks, bool withNotes)
    {
        for (int i = 0; i < callbacks; ++i)
        {
            if (withNotes)
                rig.doc->getGraph().getNodeForId (from)->setInboundMidi ([] { juce::MidiBuffer b; b.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0); return b; }());
            juce::MidiBuffer midi;
            audio.clear();
            const ScopedAudioThread audioThread;
            graph.processBlock (audio, midi);
        }
    };
    auto mark = [pin] { return grabScreen (pin->getScreenBounds()); };

    render (4, false);
    pumpMessages (250);   // the display's ticks run: it must stay dark
    ASSERT_FALSE (pin->active) << "nothing has passed yet";
    const auto dark = mark();
    ASSERT_TRUE (dark.isValid());

    for (int i = 0; i < 40 && ! pin->active; ++i)
    {
        render (1, true);
        pumpMessages (30);
    }
    ASSERT_TRUE (pin->active) << "notes passed, the pin stayed dark";
    ASSERT_TRUE (pumpUntil ([&] { return differingShare (mark(), dark) > 0.0f; }, 3000, 20)) << "lit, but the screen shows it as before";
    pumpMessages (100);   // the repaint completes: the first difference may be part of it
    const auto lit = mark();
    EXPECT_GT (brightest (lit), brightest (dark) + 0.1f) << "the lit mark is not brighter";

    // Notes stop; 10 silent callbacks (53 ms of the hold) and several display ticks later: lit.
    render (10, false);
    pumpMessages (350);
    EXPECT_TRUE (pin->active) << "dark 53 ms of callbacks after the last note";
    EXPECT_LT (differingShare (mark(), lit), 0.01f) << "the screen no longer shows the pin lit";

    // 8 more (96 ms): still lit. The 19th (101 ms): dark, as before the notes.
    render (8, false);
    pumpMessages (250);
    EXPECT_TRUE (pin->active) << "dark 96 ms of callbacks after the last note";
    render (1, false);
    EXPECT_TRUE (pumpUntil ([pin] { return ! pin->active; }, 3000)) << "still lit 101 ms of callbacks after the last note";
    // As dark as before the notes (other pixels of the mark, a wire's end say, may differ by
    // then); a loaded machine may take a while to paint it.
    EXPECT_TRUE (pumpUntil ([&] { return brightest (mark()) <= brightest (dark) + 0.05f; }, 10000, 20))
        << "the screen still shows the pin lit";
}

/** A Macro block's pins light while values pass the port blocks inside: the value input, as
    much as the MIDI one, through the real graph. */
TEST (CanvasActivity, MacroValueAndMidiPinsShowWhatPassesTheirPorts)
{
    CanvasRig rig;
    const auto constant = rig.add ("Constant", 64, 64);
    const auto keys = rig.add ("MIDI Transposer Up", 320, 64);
    const auto macro = rig.add ("Macro", 64, 300);
    rig.add ("Macro Input (Value)", 64, 64, (int) macro.uid);
    rig.add ("Macro Input (MIDI)", 256, 64, (int) macro.uid);
    rig.doc->sendSynchronousChangeMessage();
    rig.settle();

    auto* block = rig.block (macro);
    ASSERT_NE (block, nullptr);
    PinComponent* valuePin = nullptr;
    PinComponent* midiPin = nullptr;
    for (auto* p : block->getPins())
        if (p->isInput)
        {
            const auto kind = signalTypeOf (p->pin.visibleNodeID.isValid() ? p->pin.visibleChannelIndex : p->pin.channelIndex);
            (kind == valueSignal ? valuePin : midiPin) = kind == audioSignal ? nullptr : p;
        }
    ASSERT_NE (valuePin, nullptr) << "the Macro shows no value input";
    ASSERT_NE (midiPin, nullptr) << "the Macro shows no MIDI input";

    GraphConnection toValue ({ constant, (int) valueSignal }, valuePin->pin);
    GraphConnection toMidi ({ keys, (int) midiSignal }, midiPin->pin);
    ASSERT_TRUE (rig.doc->getGraph().addConnection (toValue));
    ASSERT_TRUE (rig.doc->getGraph().addConnection (toMidi));
    rig.settle();

    auto& graph = rig.prepareGraph (0, 2, 44100.0, 256);
    graph.rebuildNow();
    rig.canvas->setProcessing (false);
    rig.canvas->activated();
    juce::AudioBuffer<float> audio (2, 256);
    for (int i = 0; i < 40 && ! (valuePin->active && midiPin->active); ++i)
    {
        juce::MidiBuffer midi;
        rig.doc->getGraph().getNodeForId (constant)->getInternalPlugin()->setProperty ("Value", 0.1 * (i % 7));
        rig.doc->getGraph().getNodeForId (keys)->setInboundMidi ([] { juce::MidiBuffer b; b.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0); return b; }());
        audio.clear();
        {
            const ScopedAudioThread audioThread;
            graph.processBlock (audio, midi);
        }
        pumpMessages (30);
    }
    EXPECT_TRUE (valuePin->active) << "values passed the value port, its Macro pin stayed dark";
    EXPECT_TRUE (midiPin->active) << "notes passed the MIDI port, its Macro pin stayed dark";
}

} // namespace deduvave::test

namespace deduvave::test::canvas_mouse_and_keys_test
{

/** Value blocks are not called while nothing reaches them: a value typed into a Constant that
    has long sent its last, or dragged with alt held, must still wake it, and its Readout follow,
    along the user's path. */
TEST (DesktopValueBlocksAtRest, AValueTypedOrDraggedIntoAConstantReachesItsReadout)
{
    CanvasRig rig;
    const auto constant = rig.add ("Constant", 64, 64);
    const auto readout = rig.add ("Readout", 64, 300);
    ASSERT_TRUE (rig.connect (constant, value0, readout, value0));
    rig.settle();
    if (! rig.showInWindow())
        GTEST_SKIP() << "no display";

    auto& graph = rig.prepareGraph (0, 2, 48000.0, 256);
    graph.rebuildNow();
    auto* shown = dynamic_cast<Readout*> (rig.doc->getGraph().getNodeForId (readout)->getInternalPlugin());
    ASSERT_NE (shown, nullptr);

    juce::AudioBuffer<float> audio (2, 256);
    auto render = [&] (int callbacks)
    {
        for (int i = 0; i < callbacks; ++i)
        {
            juce::MidiBuffer midi;
            audio.clear();
            const ScopedAudioThread audioThread;
            graph.processBlock (audio, midi);
        }
        pumpMessages (30);
        shown->syncDisplay();
    };

    render (20);
    ASSERT_EQ (shown->getShownValue(), 0.0);

    const auto findPrompt = newestWindowOf<juce::AlertWindow>;

    rig.doubleClick (rig.blockCentre (constant));
    ASSERT_TRUE (pumpUntil ([&] { return findPrompt() != nullptr && findPrompt()->isShowing(); }));
    auto* editor = findPrompt()->getTextEditor ("Value");
    ASSERT_NE (editor, nullptr);
    editor->grabKeyboardFocus();
    UserInput::key (*editor, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a'));
    for (auto c : juce::String ("7.5"))
        UserInput::key (*editor, juce::KeyPress ((int) c, {}, c));
    UserInput::key (*editor, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([&] { return findPrompt() == nullptr; }));

    render (2);
    EXPECT_EQ (shown->getShownValue(), 7.5) << "the typed value never reached the Readout";

    // Each step of the drag sends; only the press touches the block's pins.
    const auto at = rig.block (constant)->getPosition() + juce::Point<int> (10, 8);   // the body, off the label
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::altModifier;
    rig.press (at);
    render (2);
    for (int up : { 10, 25, 40 })
    {
        rig.dragTo (at.translated (0, -up));
        render (2);
        EXPECT_EQ (shown->getShownValue(), 7.5 + up) << "dragged " << up << " up";
    }
    rig.release (at.translated (0, -40));
    juce::ModifierKeys::currentModifiers = {};
}

} // namespace deduvave::test::canvas_mouse_and_keys_test
