#include "app/UserPathRig.h"

#include <set>

namespace deduvave::test
{

namespace
{
    constexpr int midi0 = (int) midiSignal;
    constexpr int octaveOut = midi0 + 11;   // the transposer's last output, "Octave"
    const juce::KeyPress ctrl (char letter)   { return juce::KeyPress (letter, juce::ModifierKeys::commandModifier, 0); }
}

/** A new user's first session: the example project, a block replaced from the block menu and
    wired by mouse, moves, copy and paste, a macro entered and left, everything undone and
    redone step by step, saved and opened again. */
TEST (DesktopUserPath, FromTheExampleProjectToASavedEditedProject)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    UserPath user;
    auto* canvas = user.canvas();
    auto& graph = user.graph();

    // The example's blocks stand where the file puts them.
    const auto file = juce::parseXML (user.project);
    ASSERT_NE (file, nullptr);
    for (auto* filter : file->getChildWithTagNameIterator ("FILTER"))
    {
        auto* node = graph.getNodeForUuid (filter->getStringAttribute ("uuid"), false, false, {});
        ASSERT_NE (node, nullptr);
        ASSERT_NE (canvas->findBlock (node->nodeID), nullptr);
        auto* block = canvas->findBlock (node->nodeID);
        EXPECT_EQ (block->getPosition(),
                   juce::Point<int> (filter->getIntAttribute ("xAsInt") + block->getPositionOffset(), filter->getIntAttribute ("yAsInt")));
    }
    user.screenshot ("01-example-opened");

    const auto played = user.play();
    ASSERT_EQ (played.size(), 2u) << "the example plays the note and a transposed copy";
    ASSERT_EQ (played.count (64), 1u);
    const int transposed = *std::find_if (played.begin(), played.end(), [] (int n) { return n != 64; });
    EXPECT_EQ (transposed, 64 + 12) << "the example's second branch goes up an octave";

    juce::StringArray states { user.graphNow() };
    juce::StringArray stepNames { "opened" };
    auto stepDone = [&] (const char* name) { states.add (user.graphNow()); stepNames.add (name); };

    // 1. The example's transposer goes: click it, press Delete.
    const auto oldTransposer = user.nodeNamed ("MIDI Transposer Up");
    UserInput::click (*canvas, user.blockTitle (oldTransposer));
    EXPECT_EQ (canvas->getSelectedNodes(), juce::Array<NodeID> { oldTransposer });
    user.key (juce::KeyPress (juce::KeyPress::deleteKey));
    ASSERT_EQ (graph.getNodeForId (oldTransposer), nullptr);
    EXPECT_EQ (user.play(), (std::multiset<int> { 64 }));
    stepDone ("transposer deleted");
    user.screenshot ("02-transposer-deleted");

    // 2. Right click on the empty canvas: the block menu; "MIDI Transposer Up" from it.
    const juce::Point<int> menuPoint { 700, 260 };
    const auto nodesBefore = graph.getNumNodes();
    const auto transposer = user.addFromBlockMenu ("MIDI Transposer Up", menuPoint,
                                                   [&] (juce::Component& menu) { user.screenshot ("03-block-menu", &menu); });
    ASSERT_TRUE (transposer.isValid()) << "no block menu, or no block from it";
    EXPECT_EQ (graph.getNumNodes(), nodesBefore + 1);
    EXPECT_TRUE (canvas->findBlock (transposer)->getBounds().contains (menuPoint)) << "the block comes where the menu was opened: " << canvas->findBlock (transposer)->getBounds().toString();
    stepDone ("block added");
    user.screenshot ("04-block-added");

    // 3. Wires by mouse: one of the wrong kind is refused, the two right ones join.
    const auto splitter = user.nodeNamed ("MIDI Splitter 1x2");
    const auto merger = user.nodeNamed ("MIDI Merger 2x1");
    const auto wiresBefore = graph.getConnections().size();
    UserInput::drag (*canvas, user.pinPoint (transposer, midi0, false), user.pinPoint (splitter, midi0, false));
    deliverPendingMessages();
    EXPECT_EQ (graph.getConnections().size(), wiresBefore) << "an output into an output";

    UserInput::drag (*canvas, user.pinPoint (splitter, midi0, false), user.pinPoint (transposer, midi0, true));
    deliverPendingMessages();
    EXPECT_TRUE (graph.isConnected ({ { splitter, midi0 }, { transposer, midi0 } }));
    stepDone ("wire into the transposer");
    UserInput::drag (*canvas, user.pinPoint (transposer, octaveOut, false), user.pinPoint (merger, midi0, true));
    deliverPendingMessages();
    EXPECT_TRUE (graph.isConnected ({ { transposer, octaveOut }, { merger, midi0 } }));
    stepDone ("wire out of the transposer");
    user.screenshot ("05-wired");

    EXPECT_EQ (user.play(), (std::multiset<int> { 64, transposed })) << "the note comes out transposed again";

    // 4. Moves: a mouse drag of the block, then the right arrow key.
    const auto startPlace = user.document().getNodePosition (transposer);
    UserInput::drag (*canvas, user.blockTitle (transposer), user.blockTitle (transposer) + juce::Point<int> (64, 96));
    const auto dragged = user.document().getNodePosition (transposer);
    EXPECT_LE ((dragged - startPlace - juce::Point<int> (64, 96)).getDistanceFromOrigin(), (float) StructurePanel::snapDistance * 1.5f)
        << "the block follows the mouse, snapping to the grid near a line";
    stepDone ("moved by mouse");
    EXPECT_EQ (canvas->getSelectedNodes(), juce::Array<NodeID> { transposer });
    user.key (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (user.document().getNodePosition (transposer), dragged + juce::Point<int> (StructurePanel::gridSize, 0));
    stepDone ("moved by key");
    user.screenshot ("06-moved");

    // 5. The rubber band around the transposer and the velocity amplifier; ctrl+C, ctrl+V.
    const auto velocity = user.nodeNamed ("MIDI Velocity Amplifier");
    const auto band = canvas->findBlock (transposer)->getBounds().getUnion (canvas->findBlock (velocity)->getBounds()).expanded (6);
    UserInput::drag (*canvas, band.getBottomRight(), band.getTopLeft());   // from the empty corner
    const auto banded = canvas->getSelectedNodes();
    ASSERT_TRUE (banded.size() == 2 && banded.contains (velocity) && banded.contains (transposer));
    user.screenshot ("07-two-selected");
    EXPECT_TRUE (user.key (ctrl ('c')));
    EXPECT_TRUE (user.key (ctrl ('v')));
    ASSERT_TRUE (pumpUntil ([&] { return graph.getNumNodes() == nodesBefore + 3; }));
    const auto pasted = canvas->getSelectedNodes();
    ASSERT_EQ (pasted.size(), 2);
    EXPECT_FALSE (pasted.contains (transposer) || pasted.contains (velocity));
    stepDone ("pasted");
    user.screenshot ("08-pasted");

    // 6. ctrl+M makes a macro of the pasted pair; its editor command enters it; a double click
    //    on the empty canvas leaves it, as the breadcrumb shows.
    EXPECT_TRUE (user.key (ctrl ('m')));
    const auto macro = user.nodeNamed ("Macro");
    ASSERT_TRUE (macro.isValid());
    for (auto id : pasted)
        EXPECT_EQ ((int) graph.getNodeForId (id)->getProperty ("parentMacro", 0), (int) macro.uid);
    stepDone ("macro");
    user.screenshot ("09-macro");

    UserInput::click (*canvas, user.blockTitle (macro));
    EXPECT_TRUE (user.key (ctrl ('w')));
    EXPECT_EQ (canvas->getCurrentMacroId(), macro);
    EXPECT_TRUE (canvas->getMacroLevelText().startsWith ("Top -> ")) << canvas->getMacroLevelText();
    user.screenshot ("10-inside-macro");
    UserInput::doubleClick (*canvas, { 200, 200 });   // empty canvas
    EXPECT_FALSE (canvas->getCurrentMacroId().isValid());
    EXPECT_EQ (canvas->getMacroLevelText(), "Top");
    EXPECT_EQ (user.graphNow(), states[states.size() - 1]) << "entering and leaving change nothing\n" << EditsFixture::firstDifference (user.graphNow(), states[states.size() - 1]);

    // 7. ctrl+Z step by step back to the opened example, then ctrl+Y forward again.
    for (int i = states.size() - 1; --i >= 0;)
    {
        EXPECT_TRUE (user.key (ctrl ('z')));
        EXPECT_EQ (user.graphNow(), states[i]) << "undo back to \"" << stepNames[i] << "\"\n"
                                               << EditsFixture::firstDifference (user.graphNow(), states[i]);
    }
    user.screenshot ("11-all-undone");
    EXPECT_EQ (user.play(), played) << "the example plays as before";
    for (int i = 1; i < states.size(); ++i)
    {
        EXPECT_TRUE (user.key (ctrl ('y')));
        EXPECT_EQ (user.graphNow(), states[i]) << "redo to \"" << stepNames[i] << "\"\n"
                                               << EditsFixture::firstDifference (user.graphNow(), states[i]);
    }
    user.screenshot ("12-all-redone");

    // 8. ctrl+S, close, open again: the same graph and the same canvas.
    const auto finalGraph = user.graphNow();
    std::map<juce::String, juce::Rectangle<int>> places;
    for (auto* block : canvas->getBlocks())
        if (block->isVisible())
            places[block->getNodeUuid()] = block->getBounds();
    EXPECT_TRUE (user.document().hasChangedSinceSaved());
    EXPECT_TRUE (user.key (ctrl ('s')));
    ASSERT_TRUE (pumpUntil ([&] { return ! user.document().hasChangedSinceSaved(); })) << "not saved";

    user.close();
    user.open();
    canvas = user.canvas();
    EXPECT_EQ (user.graphNow(), finalGraph) << EditsFixture::firstDifference (user.graphNow(), finalGraph);
    std::map<juce::String, juce::Rectangle<int>> placesAgain;
    for (auto* block : canvas->getBlocks())
        if (block->isVisible())
            placesAgain[block->getNodeUuid()] = block->getBounds();
    EXPECT_EQ (placesAgain, places);
    user.screenshot ("13-opened-again");
}

/** Delete then ctrl+S typed fast, both keys taken in one pass of the event loop: the file holds
    the project as the delete left it, no wire of the deleted block (its removal still posted
    when the save ran), and opens again without a problem. */
TEST (DesktopUserPath, ABlockDeletedAndSavedInOnePassIsSavedWithoutItsWires)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    UserPath user;
    auto* canvas = user.canvas();
    const auto transposer = user.nodeNamed ("MIDI Transposer Up");
    std::vector<GraphConnection> itsWires;
    user.graph().getNodeConnections (*user.graph().getNodeForId (transposer), itsWires);
    ASSERT_FALSE (itsWires.empty());
    UserInput::click (*canvas, user.blockTitle (transposer));
    ASSERT_EQ (canvas->getSelectedNodes(), juce::Array<NodeID> { transposer });

    auto* peer = canvas->getPeer();
    ASSERT_NE (peer, nullptr);
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused == nullptr || focused->getPeer() != peer)
        canvas->grabKeyboardFocus();
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_TRUE (peer->handleKeyPress (ctrl ('s')));
    ASSERT_TRUE (pumpUntil ([&] { return ! user.document().hasChangedSinceSaved(); })) << "not saved";
    ASSERT_EQ (user.graph().getNodeForId (transposer), nullptr);

    const auto file = juce::parseXML (user.project);
    ASSERT_NE (file, nullptr);
    size_t wires = 0;
    for (auto* e : file->getChildWithTagNameIterator ("CONNECTION"))
    {
        ++wires;
        EXPECT_NE (e->getIntAttribute ("srcFilter"), (int) transposer.uid);
        EXPECT_NE (e->getIntAttribute ("dstFilter"), (int) transposer.uid);
    }
    EXPECT_GT (user.graph().getConnections().size(), wires) << "the block's wires were gone before the save: nothing tested";
    deliverPendingMessages();   // the removal runs: the graph is now what the file holds
    EXPECT_EQ (wires, user.graph().getConnections().size());

    user.close();
    user.open();
    EXPECT_TRUE (user.document().getLastLoadProblems().isEmpty()) << user.document().getLastLoadProblems().joinIntoString ("\n");
    EXPECT_EQ (user.graph().getConnections().size(), wires);
}

} // namespace deduvave::test
