#include "app/MainWindowRig.h"
#include "ui/structure/CanvasRig.h"
#include "ui/structure/RenameDialog.h"
#include "support/FramingWindowManager.h"

namespace deduvave::test
{

/** The real main window with the example project: the canvas in its viewport shows every
    block where the file puts it and every visible wire, and takes a wire drawn by mouse. */
TEST (MainWindowCanvas, ShowsTheExampleProjectAndTakesAWireDrawnByMouse)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    TempSettings settings;
    auto window = showExampleProject (settings);
    ASSERT_NE (window, nullptr);

    auto* canvas = window->getCanvas();
    auto* doc = window->getDocument();
    auto& graph = doc->getGraph();
    ASSERT_NE (canvas, nullptr);
    ASSERT_NE (window->getWorkspace(), nullptr);
    ASSERT_NE (window->getContentComponent(), nullptr);
    EXPECT_TRUE (window->getContentComponent()->isParentOf (window->getWorkspace())) << "the workspace shows below the menu bar";
    EXPECT_EQ (window->getWorkspace()->getTabs().getCurrentContentComponent(), &canvas->getViewport()) << "the structure tab";
    ASSERT_GT (graph.getNumNodes(), 0);
    EXPECT_EQ (canvas->getBlocks().size(), graph.getNumNodes());

    const auto file = juce::parseXML (exampleProject());
    ASSERT_NE (file, nullptr);
    for (auto* filter : file->getChildWithTagNameIterator ("FILTER"))
    {
        auto* node = graph.getNodeForUuid (filter->getStringAttribute ("uuid"), false, false, {});
        ASSERT_NE (node, nullptr);
        auto* block = canvas->findBlock (node->nodeID);
        ASSERT_NE (block, nullptr);
        // A block with inputs sits right of its node position (the pins' margin).
        EXPECT_EQ (block->getPosition(), juce::Point<int> (filter->getIntAttribute ("xAsInt") + block->getPositionOffset(), filter->getIntAttribute ("yAsInt")))
            << filter->getChildByName ("PLUGIN")->getStringAttribute ("name");
    }

    int shownWires = 0, visibleConnections = 0;
    for (auto& c : graph.getConnections())
        visibleConnections += c.hidden ? 0 : 1;
    for (auto* w : canvas->getWires())
        shownWires += w->isVisible() ? 1 : 0;
    EXPECT_EQ (shownWires, visibleConnections);

    // A block from the menu's list at a free place, then a wire drawn to it by mouse.
    juce::PluginDescription transposer;
    for (auto& d : canvas->getBuiltInDescriptions())
        if (d.name == "MIDI Transposer Up")
            transposer = d;
    const auto before = graph.getNumNodes();
    canvas->addPluginAction ({ 544, 192 }, transposer);
    ASSERT_TRUE (pumpUntil ([&] { return canvas->getBlocks().size() == before + 1; }));
    auto* added = canvas->getBlocks().getLast();
    GraphNode* velocity = nullptr;
    for (auto* node : graph.getNodes())
        if (node->getProcessor()->getName() == "MIDI Velocity Amplifier")
            velocity = node;
    ASSERT_NE (velocity, nullptr);

    auto pinPoint = [canvas] (ProcessingBlockComponent* block, bool isInput)
    {
        for (auto* p : block->getPins())
            if (p->isInput == isInput && signalTypeOf (p->pin.channelIndex) == midiSignal)
                return canvas->getLocalPoint (p, p->getMarkArea().getCentre());
        return juce::Point<int>();
    };
    // From the new block's MIDI output to the velocity amplifier's MIDI input.
    CanvasMouse mouse { [canvas]() -> juce::Component* { return canvas; } };
    const auto wiresBefore = graph.getConnections().size();
    mouse.drag (pinPoint (added, false), pinPoint (canvas->findBlock (velocity->nodeID), true));
    deliverPendingMessages();
    deliverPendingMessages();
    EXPECT_EQ (graph.getConnections().size(), wiresBefore + 1);
    bool joined = false;
    for (auto& c : graph.getConnections())
        joined = joined || (c.source.nodeID == added->getNodeId() && c.destination.nodeID == velocity->nodeID);
    EXPECT_TRUE (joined);

    auto shot = window->createComponentSnapshot (window->getLocalBounds());
    EXPECT_TRUE (writePng (shot, getPictureFolder().getChildFile ("canvas-main-window-example.png")));

    window.reset();
    deliverPendingMessages();
}

/** When the bus layout window changes a node's buses it takes all the node's wires: the canvas
    of the main window lets go of them (selection and components) and keeps the other wires. */
TEST (MainWindowCanvas, ABusChangeInAnEditorWindowDropsTheNodesWiresFromTheCanvas)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    TempSettings settings;
    auto window = std::make_unique<MainHostWindow> (settings.settings);
    PluginWindows editors (*window->getDocument(), settings.settings, &window->getCommandManager());
    window->joinPluginWindows (editors);
    ASSERT_TRUE (editors.onBusesChanged != nullptr);

    auto* canvas = window->getCanvas();
    auto& graph = window->getDocument()->getGraph();
    auto add = [&] (const char* name, juce::Point<int> at)
    {
        juce::PluginDescription d;
        for (auto& each : canvas->getBuiltInDescriptions())
            if (each.name == name)
                d = each;
        NodeID id;
        canvas->getEdits().addBlock (d, at, [&id] (NodeID added) { id = added; });
        EXPECT_TRUE (pumpUntil ([&] { return id.isValid(); })) << name;
        return id;
    };
    const auto a = add ("MIDI Transposer Up", { 100, 100 });
    const auto b = add ("MIDI Transposer Down", { 100, 300 });
    const auto c = add ("MIDI Transposer Down", { 400, 300 });
    const int midi0 = (int) midiSignal;
    ASSERT_TRUE (graph.addConnection ({ { a, midi0 }, { b, midi0 } }));
    ASSERT_TRUE (graph.addConnection ({ { a, midi0 }, { c, midi0 } }));
    deliverPendingMessages();
    canvas->updateComponents (-1);
    ASSERT_EQ (canvas->getWires().size(), 2);
    for (auto* w : canvas->getWires())
        canvas->getSelection().addToSelection (w);

    // What the bus window does: the node loses its wires, then the canvas is told.
    graph.disconnectNode (b);
    editors.onBusesChanged (b);
    deliverPendingMessages();
    ASSERT_EQ (canvas->getSelectedConnections().size(), 1);
    EXPECT_EQ (canvas->getSelectedConnections()[0].destination.nodeID, c);
    ASSERT_EQ (canvas->getWires().size(), 1);
    EXPECT_EQ (canvas->getWires()[0]->getConnection().destination.nodeID, c);
    EXPECT_EQ (canvas->getEdits().getSelection().connections.size(), 1u) << "the edits see the same selection";

    window.reset();
    deliverPendingMessages();
}

} // namespace deduvave::test

namespace deduvave::test::main_window_canvas_body_test
{

/** A block's body is the block's, pin columns and all: a click anywhere on it that is not on
    a pin's own mark selects the block (its Properties show), a double-click there opens its
    editor. Ctrl+R offers the old name selected, so that what is typed replaces it, and the
    new name marks the project changed (quitting then asks before it is lost). Under a window
    manager, as the user has it. */
TEST (DesktopMainWindowCanvas, TheBlocksBodySelectsAndOpensItAndARenameIsAChangeToSave)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    rig.window.reset();   // the window comes under the window manager
    FramingWindowManager manager;
    if (! manager.running)
        GTEST_SKIP() << "no window manager to frame the window (openbox)";
    rig.window = std::make_unique<MainHostWindow> (rig.settings.settings);
    rig.window->quitApplication = [&rig] { ++rig.applicationQuits; };
    rig.window->setPermissions();
    rig.window->attachWorkspace();
    showMainWindow (*rig.window, { 40, 40, 1000, 700 });
    ASSERT_TRUE (FramingWindowManager::frames (*rig.window));
    rig.joinPluginWindows();
    ASSERT_TRUE (rig.openProject());
    EXPECT_FALSE (rig.document().hasChangedSinceSaved());

    ProcessingBlockComponent* block = nullptr;
    for (auto* b : rig.canvas().getBlocks())
        if (auto* p = b->getNode() != nullptr ? b->getNode()->getProcessor() : nullptr; p != nullptr && p->getName() == "MIDI Velocity Amplifier")
            block = b;
    ASSERT_NE (block, nullptr);
    ASSERT_FALSE (block->getPins().isEmpty());
    const auto id = block->getNodeId();

    // A point of the body on a pin's column, away from its mark.
    auto* pin = block->getPins().getFirst();
    auto inPin = pin->getLocalBounds().getCentre();
    ASSERT_FALSE (pin->getMarkArea().contains (inPin)) << "the point is on the mark";
    const auto onBody = rig.canvas().getLocalPoint (pin, inPin);
    ASSERT_TRUE (block->getBounds().contains (onBody));

    UserInput::click (rig.canvas(), { 4, 4 });   // empty canvas: nothing selected
    ASSERT_TRUE (rig.canvas().getSelectedNodes().isEmpty());
    UserInput::click (rig.canvas(), onBody);
    EXPECT_EQ (rig.canvas().getSelectedNodes(), juce::Array<NodeID> { id }) << "a click on the body selects the block";
    rig.screenshot ("block-body-clicked");

    UserInput::doubleClick (rig.canvas(), onBody);
    EXPECT_TRUE (pumpUntil ([&] { return rig.pluginWindows->getNodesWithEditors().contains (id); }, 5000))
        << "a double-click on the body opens the editor";
    rig.pluginWindows->closeAnyOpenPluginWindows (false);
    deliverPendingMessages();

    // Ctrl+R: the old name comes selected; "Mix" typed replaces it.
    UserInput::click (rig.canvas(), onBody);
    const auto oldName = block->getDisplayName();
    rig.key (MainWindowRig::ctrl ('r'));
    auto* prompt = RenameDialog::getInstanceWithoutCreating();
    ASSERT_NE (prompt, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return prompt->getWindow() != nullptr && prompt->getTextEditor().hasKeyboardFocus (false); }, 5000));
    EXPECT_EQ (prompt->getTextEditor().getHighlightedText(), oldName);
    rig.screenshot ("rename-prompt", prompt->getWindow());
    for (auto c : juce::String ("Mix"))
        UserInput::key (prompt->getTextEditor(), juce::KeyPress (0, {}, c));
    UserInput::key (prompt->getTextEditor(), juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([&] { return rig.canvas().findBlock (id) != nullptr && rig.canvas().findBlock (id)->getDisplayName() == "Mix"; }, 5000))
        << rig.canvas().findBlock (id)->getDisplayName();
    EXPECT_TRUE (rig.document().hasChangedSinceSaved()) << "the new name is a change to save: quitting would not ask";
}

} // namespace deduvave::test::main_window_canvas_body_test
