#include "ui/structure/CanvasRig.h"

#include <map>
#include <set>
#include <tuple>

namespace deduvave::test::canvas_sync_test
{

namespace
{
    constexpr int midi0 = (int) midiSignal;

    int visibleWires (const StructurePanel& canvas)
    {
        int n = 0;
        for (auto* w : canvas.getWires())
            n += w->isVisible() ? 1 : 0;
        return n;
    }
}

TEST (CanvasSync, BlocksWiresAndPinStatesFollowTheGraph)
{
    CanvasRig rig;
    auto& graph = rig.doc->getGraph();
    const auto a = rig.add ("MIDI Transposer Up", 64, 64);
    const auto b = rig.add ("MIDI Transposer Up", 64, 224);
    const auto c = rig.add ("MIDI Transposer Down", 320, 224);
    ASSERT_TRUE (rig.connect (a, midi0, b, midi0));
    ASSERT_TRUE (rig.connect (b, midi0, c, midi0, true));   // hidden, as a link is
    rig.settle();

    ASSERT_EQ (rig.canvas->getBlocks().size(), 3);
    for (auto id : { a, b, c })
    {
        ASSERT_NE (rig.block (id), nullptr);
        EXPECT_TRUE (rig.block (id)->isVisible());
        EXPECT_EQ (rig.block (id)->getPosition(), rig.doc->getNodePosition (id) + juce::Point<int> (rig.block (id)->getPositionOffset(), 0));
    }

    // Every connection has a component; the hidden one is never shown.
    ASSERT_EQ (rig.canvas->getWires().size(), 2);
    EXPECT_TRUE (rig.wire (a, midi0, b, midi0)->isVisible());
    EXPECT_FALSE (rig.wire (b, midi0, c, midi0)->isVisible());
    EXPECT_TRUE (rig.pin (a, midi0, false)->connected);
    EXPECT_TRUE (rig.pin (b, midi0, true)->connected);
    EXPECT_FALSE (rig.pin (c, midi0, true)->connected) << "a hidden link leaves its pin looking free";
    EXPECT_EQ (rig.pin (a, midi0, false)->colour, juce::Colour (rig.wire (a, midi0, b, midi0)->getConnection().colour));

    // The wire component keeps its place when the graph changes elsewhere.
    auto* kept = rig.wire (a, midi0, b, midi0);
    graph.removeNode (c);
    rig.settle();
    EXPECT_EQ (rig.canvas->getBlocks().size(), 2);
    EXPECT_EQ (rig.block (c), nullptr);
    EXPECT_EQ (rig.wire (b, midi0, c, midi0), nullptr);
    EXPECT_EQ (rig.wire (a, midi0, b, midi0), kept);

    graph.removeConnection (kept->getConnection());
    rig.settle();
    EXPECT_TRUE (rig.canvas->getWires().isEmpty());
    EXPECT_FALSE (rig.pin (a, midi0, false)->connected);
    EXPECT_FALSE (rig.pin (b, midi0, true)->connected);
}

TEST (CanvasSync, NothingIsBuiltBeforeTheCanvasIsLaidOut)
{
    CanvasRig rig;
    rig.add ("MIDI Transposer Up", 0, 0);
    StructurePanel unlaid (*rig.doc, rig.known, rig.settings.getUserSettings());
    unlaid.updateComponents (-1);
    EXPECT_TRUE (unlaid.getBlocks().isEmpty());

    unlaid.setSize (400, 300);
    unlaid.updateComponents (-1);
    EXPECT_EQ (unlaid.getBlocks().size(), 1);
}

TEST (CanvasSync, ARebuiltNodeGetsAFreshComponentThatLeavesTheSelection)
{
    CanvasRig rig;
    const auto a = rig.add ("MIDI Transposer Up", 64, 64);
    rig.settle();
    auto* before = rig.block (a);
    rig.canvas->getSelection().selectOnly (before);

    rig.doc->getGraph().getNodeForId (a)->setProperty ("uuid", juce::Uuid().toDashedString(), false);
    rig.canvas->updateComponents (-1);

    ASSERT_NE (rig.block (a), nullptr);
    EXPECT_EQ (rig.canvas->getBlocks().size(), 1);
    EXPECT_EQ (rig.canvas->getSelection().getNumSelected(), 0) << "the deleted component left the selection";
    EXPECT_EQ (rig.block (a)->getNodeUuid(), rig.doc->getGraph().getNodeForId (a)->getProperty ("uuid", {}).toString());
}

TEST (CanvasSync, WithConnectorsHiddenWiresExistButPinsStillShowTheirState)
{
    CanvasRig rig;
    const auto a = rig.add ("MIDI Transposer Up", 64, 64);
    const auto b = rig.add ("MIDI Transposer Up", 64, 224);
    rig.connect (a, midi0, b, midi0);
    rig.settle();
    rig.canvas->setShowConnectors (false);

    EXPECT_EQ (rig.canvas->getWires().size(), 1);
    EXPECT_EQ (visibleWires (*rig.canvas), 0);
    EXPECT_TRUE (rig.pin (b, midi0, true)->connected);

    rig.canvas->setShowConnectors (true);
    EXPECT_EQ (visibleWires (*rig.canvas), 1);
}

TEST (CanvasSync, MacroLevelsShowTheirOwnBlocksAndWires)
{
    CanvasRig rig;
    const auto outside = rig.add ("MIDI Transposer Up", 64, 64);
    const auto macro = rig.add ("Macro", 64, 224);
    const auto inner1 = rig.add ("MIDI Transposer Up", 64, 64, (int) macro.uid);
    const auto inner2 = rig.add ("MIDI Transposer Down", 64, 224, (int) macro.uid);
    rig.connect (inner1, midi0, inner2, midi0);
    rig.doc->getGraph().getNodeForId (macro)->setProperty ("displayName", "Chords", false);
    rig.settle();

    auto shown = [&rig] (std::initializer_list<NodeID> ids)
    {
        for (auto* b : rig.canvas->getBlocks())
        {
            const bool expected = std::find (ids.begin(), ids.end(), b->getNodeId()) != ids.end();
            EXPECT_EQ (b->isVisible(), expected) << "node " << b->getNodeId().uid;
        }
    };

    shown ({ outside, macro });
    EXPECT_EQ (visibleWires (*rig.canvas), 0);
    EXPECT_EQ (rig.canvas->getMacroLevelText(), "Top");

    rig.canvas->goInsideMacro (rig.block (macro));
    shown ({ inner1, inner2 });
    EXPECT_EQ (visibleWires (*rig.canvas), 1);
    EXPECT_EQ (rig.canvas->getMacroLevelText(), "Top -> Chords");

    // The level is kept by node id: a rebuilt Macro block keeps the canvas inside it.
    rig.doc->getGraph().getNodeForId (macro)->setProperty ("uuid", juce::Uuid().toDashedString(), false);
    rig.canvas->updateComponents (-1);
    EXPECT_EQ (rig.canvas->getCurrentMacro(), rig.block (macro));
    shown ({ inner1, inner2 });

    // Leaving by the breadcrumb's double click selects the macro just left.
    rig.canvas->goUp();
    shown ({ outside, macro });
    EXPECT_EQ (rig.canvas->getMacroLevelText(), "Top");
    EXPECT_EQ (rig.canvas->getSelectedNodes(), juce::Array<NodeID> { macro });

    // A level whose Macro block went returns the canvas to the top.
    rig.canvas->goInsideMacro (rig.block (macro));
    rig.doc->getGraph().removeNode (macro);
    rig.settle();
    EXPECT_EQ (rig.canvas->getCurrentMacro(), nullptr);
    EXPECT_EQ (rig.canvas->getMacroLevelText(), "Top");
    EXPECT_TRUE (rig.block (outside)->isVisible());
}

/** A block inside a macro gets its icon only when its level is shown, and then looks as a
    block made on the shown level does; the macro's port blocks still give it its pins. */
TEST (CanvasSync, ABlockOfAnotherLevelGetsItsIconWhenShownAndLooksAsOneMadeThere)
{
    CanvasRig rig;
    const auto macro = rig.add ("Macro", 64, 224);
    const auto inner = rig.add ("MIDI Transposer Up", 64, 64, (int) macro.uid);
    const auto port = rig.add ("Macro Input (MIDI)", 300, 64, (int) macro.uid);
    const auto outside = rig.add ("MIDI Transposer Up", 400, 64);
    rig.settle();

    ASSERT_NE (rig.block (inner), nullptr);
    EXPECT_EQ (rig.block (inner)->getIcon(), nullptr) << "made before its level is shown";
    EXPECT_EQ (rig.block (port)->getIcon(), nullptr);
    ASSERT_NE (rig.block (outside)->getIcon(), nullptr);
    ASSERT_EQ (rig.block (macro)->getPins().size(), 1) << "the port gives the macro its pin";
    EXPECT_EQ (rig.block (macro)->getPins()[0]->pin.nodeID, port);

    rig.canvas->goInsideMacro (rig.block (macro));
    auto* shown = rig.block (inner);
    ASSERT_NE (shown->getIcon(), nullptr);
    EXPECT_TRUE (shown->getIcon()->isVisible());
    ASSERT_NE (rig.block (port)->getIcon(), nullptr);

    auto* madeShown = rig.block (outside);
    ASSERT_EQ (shown->getBounds().getWidth(), madeShown->getBounds().getWidth());
    EXPECT_EQ (shown->getIcon()->getBounds(), madeShown->getIcon()->getBounds());
    EXPECT_TRUE (shown->getIcon()->getTransform() == madeShown->getIcon()->getTransform());
    const auto a = shown->createComponentSnapshot (shown->getLocalBounds());
    const auto b = madeShown->createComponentSnapshot (madeShown->getLocalBounds());
    ASSERT_EQ (a.getBounds(), b.getBounds());
    int differing = 0, inked = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
            inked += a.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        }
    EXPECT_EQ (differing, 0);
    EXPECT_GT (inked, a.getWidth() * a.getHeight() / 2);
}

TEST (CanvasSync, EachLevelKeepsItsOwnGeometry)
{
    CanvasRig rig;
    const auto macro = rig.add ("Macro", 64, 64);
    rig.add ("MIDI Transposer Up", 1500, 900, (int) macro.uid);
    rig.settle();

    rig.canvas->goInsideMacro (rig.block (macro));
    rig.canvas->getViewport().setViewPosition (200, 100);
    auto& macroNode = *rig.doc->getGraph().getNodeForId (macro);
    EXPECT_EQ ((int) macroNode.getProperty ("panelX", -1), 200);
    EXPECT_EQ ((int) macroNode.getProperty ("panelY", -1), 100);
    EXPECT_GE ((int) macroNode.getProperty ("panelWidth", 0), 1500) << "the inner block widens the inner level";
    const auto topX = rig.doc->properties.getWithDefault ("panelX", 0);

    rig.canvas->goUp();
    EXPECT_EQ (rig.doc->properties.getWithDefault ("panelX", 0), topX);
    EXPECT_LT (rig.canvas->getWidth(), 1500) << "blocks of other levels do not enlarge the canvas";

    rig.canvas->goInsideMacro (rig.block (macro));
    EXPECT_EQ (rig.canvas->getViewport().getViewPosition(), juce::Point<int> (200, 100));
}

TEST (CanvasSync, SendAndReceiveLinksAreHiddenWiresOfTheGraph)
{
    CanvasRig rig;
    const auto send = rig.add ("Send", 64, 64);
    const auto receive1 = rig.add ("Receive", 300, 64);
    const auto receive2 = rig.add ("Receive", 500, 64);
    auto& graph = rig.doc->getGraph();
    for (auto id : { send, receive1 })
        graph.getNodeForId (id)->setProperty ("displayName", "bus", false);
    graph.getNodeForId (receive2)->setProperty ("displayName", "Bus", false);   // case differs: no link
    rig.canvas->updateTeleports();
    rig.settle();

    int hidden = 0;
    for (auto& c : graph.getConnections())
        if (c.hidden)
        {
            ++hidden;
            EXPECT_EQ (c.source.nodeID, send);
            EXPECT_EQ (c.destination.nodeID, receive1);
        }
    EXPECT_EQ (hidden, 1);
    EXPECT_EQ (rig.canvas->getWires().size(), 1);
    EXPECT_EQ (visibleWires (*rig.canvas), 0);
}

TEST (CanvasSync, AnOpenedProjectsSendsAndReceivesAreLinkedInOneGoAndFollowARename)
{
    CanvasRig rig;
    constexpr int perLabel = 30;

    // 30 Sends and 30 Receives of label "a" (MIDI), two of "b" (audio), one Receive of "a" that
    // carries values: 900 links of "a", 1 of "b".
    juce::String text = "<FILTERGRAPH>";
    int uid = 0;
    const auto teleport = [&] (const char* type, const char* label, int kind)
    {
        ++uid;
        text += DocumentFixture::blockFilter (uid, "t" + juce::String (uid), type, "Teleport")
                    .replace ("<FILTER ", "<FILTER displayName=\"" + juce::String (label) + "\" SignalType=\"" + juce::String (kind) + "\" ");
        return NodeID ((juce::uint32) uid);
    };

    for (int i = 0; i < perLabel; ++i)
    {
        teleport ("Send", "a", 4096);
        teleport ("Receive", "a", 4096);
    }
    const auto sendB = teleport ("Send", "b", 0);
    const auto receiveB = teleport ("Receive", "b", 0);
    const auto valuesA = teleport ("Receive", "a", 8192);
    text += "</FILTERGRAPH>";

    ASSERT_TRUE (rig.open (*rig.doc, rig.writeFile ("teleports.ndg", text)).wasOk());
    rig.canvas->updateComponents (-1);
    rig.settle();

    auto& graph = rig.doc->getGraph();
    const auto links = [&graph]
    {
        std::map<juce::String, int> byLabel;
        for (auto& c : graph.getConnections())
        {
            if (! c.hidden)
                continue;
            auto* from = graph.getNodeForId (c.source.nodeID);
            auto* to = graph.getNodeForId (c.destination.nodeID);
            EXPECT_EQ (from->getProcessor()->getName(), "Send");
            EXPECT_EQ (to->getProcessor()->getName(), "Receive");
            EXPECT_EQ (from->getProperty ("SignalType", {}).toString(), to->getProperty ("SignalType", {}).toString());
            ++byLabel[from->getProperty ("displayName", {}).toString() + "->" + to->getProperty ("displayName", {}).toString()];
        }
        return byLabel;
    };

    EXPECT_EQ (links(), (std::map<juce::String, int> { { "a->a", perLabel * perLabel }, { "b->b", 1 } }));
    EXPECT_EQ (rig.canvas->getBlocks().size(), 2 * perLabel + 3);
    EXPECT_EQ (visibleWires (*rig.canvas), 0);
    EXPECT_TRUE (graph.getConnections().size() == (size_t) (perLabel * perLabel + 1));
    juce::ignoreUnused (sendB, valuesA);

    // The "b" Receive renamed to "a" (MIDI): its link follows, the others stay.
    graph.getNodeForId (receiveB)->setProperty ("displayName", "a", false);
    graph.getNodeForId (receiveB)->setProperty ("SignalType", 4096, true);   // its pins become MIDI
    rig.settle();
    rig.canvas->updateTeleports();
    rig.settle();
    EXPECT_EQ (links(), (std::map<juce::String, int> { { "a->a", perLabel * (perLabel + 1) } }));
}

TEST (CanvasSync, GraphEditsFromAnotherThreadArePostedToTheMessageThread)
{
    CanvasRig rig;
    const auto a = rig.add ("MIDI Transposer Up", 64, 64);
    const auto b = rig.add ("MIDI Transposer Up", 64, 224);
    rig.settle();

    std::atomic<bool> ranOnMessageThread { false }, posted { false };
    std::thread worker ([&]
    {
        rig.canvas->postEdit ([&, a, b] (StructurePanel& canvas)
        {
            ranOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            canvas.addConnectionAction (GraphConnection ({ a, midi0 }, { b, midi0 }));
        });
        posted = true;
    });
    worker.join();
    ASSERT_TRUE (posted);
    ASSERT_TRUE (pumpUntil ([&] { return rig.wire (a, midi0, b, midi0) != nullptr; }));
    EXPECT_TRUE (ranOnMessageThread);

    // An edit posted for a canvas that is gone by then does nothing.
    std::thread late ([&] { rig.canvas->postEdit ([] (StructurePanel&) { FAIL() << "ran for a deleted canvas"; }); });
    late.join();
    rig.canvas.reset();
    rig.settle();
}

} // namespace deduvave::test

// Large projects: a graph edit shown for the nodes it touched, blocks out of sight.

namespace deduvave::test::canvas_large_project_test
{

namespace
{
    constexpr int midiIn0 = (int) midiSignal;

    /** A canvas of MIDI Merger blocks in rows, each feeding the next two: a small copy of a large
        project, wider and taller than the window. */
    struct LargeCanvasRig : CanvasRig
    {
        LargeCanvasRig (int numBlocks, int columns, juce::Point<int> spacing)
        {
            for (int i = 0; i < numBlocks; ++i)
                ids.add (add ("MIDI Merger 4x1", 32 + (i % columns) * spacing.x, 32 + (i / columns) * spacing.y));
            for (int i = 0; i < numBlocks; ++i)
                for (int step : { 1, 2 })
                    if (i + step < numBlocks)
                        connect (ids[i], midiIn0, ids[i + step], midiIn0 + step - 1);
            settle();
            canvas->updateComponents (-1);
        }

        /** What the canvas shows, block by block and wire by wire, to compare two ways of
            getting there. */
        using BlockState = std::tuple<juce::Rectangle<int>, bool, juce::String>;   // bounds, visible, pin states
        using WireState = std::tuple<bool, float, float, float, float>;            // visible, start, end
        std::pair<std::map<juce::uint32, BlockState>, std::map<juce::String, WireState>> shown() const
        {
            std::map<juce::uint32, BlockState> blocks;
            for (auto* b : canvas->getBlocks())
            {
                juce::String pins;
                for (auto* p : b->getPins())
                    pins << (p->connected ? "c" : "-") << p->colour.toString() << " ";
                blocks[b->getNodeId().uid] = { b->getBounds(), b->isVisible(), pins };
            }
            std::map<juce::String, WireState> wires;
            for (auto* w : canvas->getWires())
            {
                const auto& c = w->getConnection();
                const auto key = juce::String (c.source.nodeID.uid) + ":" + juce::String (c.source.channelIndex) + ">"
                               + juce::String (c.destination.nodeID.uid) + ":" + juce::String (c.destination.channelIndex);
                wires[key] = { w->isVisible(), w->getStart().x, w->getStart().y, w->getEnd().x, w->getEnd().y };
            }
            return { blocks, wires };
        }

        bool showsEveryNodeAndConnection() const
        {
            auto& graph = doc->getGraph();
            return canvas->getBlocks().size() == graph.getNumNodes()
                && canvas->getWires().size() == (int) graph.getConnections().size();
        }

        juce::Array<NodeID> ids;
    };
}

TEST (CanvasLargeProject, AGraphEditIsShownForTheNodesItTouchedAsTheFullWalkShowsIt)
{
    LargeCanvasRig rig (24, 6, { 160, 128 });
    auto& graph = rig.doc->getGraph();
    NodeID added;

    struct Edit { const char* what; std::function<void()> make; };
    const Edit edits[] = {
        { "a block added and wired from the first", [&]
          {
              added = rig.add ("MIDI Merger 4x1", 1100, 700);
              graph.addConnection (GraphConnection ({ rig.ids[0], midiIn0 }, { added, midiIn0 + 3 }));
          } },
        { "a wire added between two blocks", [&] { graph.addConnection (GraphConnection ({ rig.ids[5], midiIn0 }, { rig.ids[3], midiIn0 + 3 })); } },
        { "a wire removed", [&] { graph.removeConnection (GraphConnection ({ rig.ids[7], midiIn0 }, { rig.ids[8], midiIn0 })); } },
        { "a wired block removed", [&] { graph.removeNode (rig.ids[10]); } },
        { "the added block removed", [&] { graph.removeNode (added); } },
        { "a block disconnected", [&] { graph.disconnectNode (rig.ids[12]); } },
    };

    for (auto& edit : edits)
    {
        edit.make();
        rig.settle();   // the graph's change message, as the application gets it
        const auto afterMessage = rig.shown();
        EXPECT_TRUE (rig.showsEveryNodeAndConnection()) << edit.what;

        rig.canvas->updateComponents (-1);
        EXPECT_TRUE (afterMessage == rig.shown()) << edit.what << ": the full walk shows something else";
    }

    EXPECT_EQ (rig.block (rig.ids[10]), nullptr);
    EXPECT_EQ (rig.wire (rig.ids[8], midiIn0, rig.ids[10], midiIn0 + 1), nullptr) << "the removed block's wires went with it";
    ASSERT_NE (rig.wire (rig.ids[5], midiIn0, rig.ids[3], midiIn0 + 3), nullptr);
    EXPECT_TRUE (rig.wire (rig.ids[5], midiIn0, rig.ids[3], midiIn0 + 3)->isVisible());
    EXPECT_FALSE (rig.pin (rig.ids[13], midiIn0, true)->connected) << "the disconnected block's wire is gone at both ends";

    // The graph's message looks at the nodes it touched only: a block nothing touched is not
    // visited (its node moved behind the canvas's back stays where it was drawn) until a full
    // walk, which the canvas's own edits run.
    const auto untouched = rig.ids[20];
    const auto drawnAt = rig.block (untouched)->getPosition();
    rig.doc->setNodePosition (untouched, rig.doc->getNodePosition (untouched) + juce::Point<int> (64, 0));
    graph.addConnection (GraphConnection ({ rig.ids[1], midiIn0 }, { rig.ids[4], midiIn0 + 3 }));
    rig.settle();
    EXPECT_NE (rig.wire (rig.ids[1], midiIn0, rig.ids[4], midiIn0 + 3), nullptr);
    EXPECT_EQ (rig.block (untouched)->getPosition(), drawnAt);
    rig.canvas->updateComponents (-1);
    EXPECT_EQ (rig.block (untouched)->getPosition(), drawnAt + juce::Point<int> (64, 0));
}

TEST (CanvasLargeProject, ManyBlocksAndWiresLeavingTogetherLeaveTheOthersInTheirPlaces)
{
    // Enough go at once for the canvas to take them off in one pass.
    LargeCanvasRig rig (120, 10, { 160, 128 });
    auto& graph = rig.doc->getGraph();
    const auto childrenBefore = rig.canvas->getChildren();

    std::set<juce::Component*> going;
    juce::Array<NodeID> staying;
    for (int i = 0; i < rig.ids.size(); ++i)
    {
        if (i % 3 == 0)
        {
            staying.add (rig.ids[i]);
            continue;
        }
        going.insert (rig.block (rig.ids[i]));
        for (int step : { 1, 2 })
        {
            if (i + step < rig.ids.size())
                going.insert (rig.wire (rig.ids[i], midiIn0, rig.ids[i + step], midiIn0 + step - 1));
            if (i - step >= 0)
                going.insert (rig.wire (rig.ids[i - step], midiIn0, rig.ids[i], midiIn0 + step - 1));
        }
    }
    going.erase (nullptr);
    ASSERT_GT (going.size(), 200u);

    for (int i = 0; i < rig.ids.size(); ++i)
        if (i % 3 != 0)
            graph.removeNode (rig.ids[i]);
    rig.settle();

    EXPECT_TRUE (rig.showsEveryNodeAndConnection());
    for (auto id : staying)
        EXPECT_NE (rig.block (id), nullptr);

    // The components that stay are the same ones, in the same order among the canvas's
    // children, each there once; none that went is left.
    juce::Array<juce::Component*> expected;
    for (auto* child : childrenBefore)
        if (going.count (child) == 0)
            expected.add (child);
    EXPECT_TRUE (rig.canvas->getChildren() == expected);

    int wiresLeft = 0;
    for (int i = 0; i + 3 < rig.ids.size(); i += 3)
        for (int step : { 1, 2 })
            wiresLeft += rig.wire (rig.ids[i], midiIn0, rig.ids[i + step], midiIn0 + step - 1) != nullptr ? 1 : 0;
    EXPECT_EQ (wiresLeft, 0) << "a wire to a removed block is still found";
    EXPECT_EQ (rig.canvas->getWires().size(), (int) graph.getConnections().size());

    // The index of wires by node forgot the wires that went: a moved block redraws only its own.
    graph.addConnection (GraphConnection ({ rig.ids[0], midiIn0 }, { rig.ids[3], midiIn0 + 2 }));
    rig.settle();
    ASSERT_NE (rig.wire (rig.ids[0], midiIn0, rig.ids[3], midiIn0 + 2), nullptr);
    rig.canvas->updateComponents (rig.ids[0].uid);
    EXPECT_TRUE (rig.wire (rig.ids[0], midiIn0, rig.ids[3], midiIn0 + 2)->isVisible());
}

TEST (CanvasLargeProject, AnEditOfAMacroOrItsPortsStillRebuildsTheMacrosPins)
{
    CanvasRig rig;
    const auto macro = rig.add ("Macro", 64, 64);
    rig.settle();
    const auto pinsBefore = rig.block (macro)->getPins().size();

    rig.add ("Macro Input (MIDI)", 64, 64, (int) macro.uid);
    rig.settle();
    EXPECT_EQ (rig.block (macro)->getPins().size(), pinsBefore + 1) << "a port added inside shows as a pin of the Macro";
}

TEST (CanvasLargeProject, OffScreenBlocksExistAppearWhenScrolledToAndKeepTheirSelection)
{
    LargeCanvasRig rig (60, 10, { 256, 192 });   // about 2600 x 2200 in an 800 x 600 window
    if (! rig.showInWindow())
        GTEST_SKIP() << "no display";

    auto& view = rig.canvas->getViewport();
    const auto near = rig.ids[0], far = rig.ids[58];
    ASSERT_NE (rig.block (far), nullptr) << "a block out of sight is on the canvas all the same";
    EXPECT_FALSE (view.getViewArea().intersects (rig.block (far)->getBounds()));
    EXPECT_GE (rig.canvas->getWidth(), rig.block (far)->getRight()) << "the canvas reaches the far block";

    // A rubber band takes the first two blocks; the selection stays while the window scrolls
    // to the far block.
    const auto second = rig.ids[1];
    rig.drag ({ 8, 8 }, rig.block (second)->getBounds().getBottomRight() + juce::Point<int> (4, 4));
    EXPECT_EQ (rig.canvas->getSelectedNodes().size(), 2);
    EXPECT_TRUE (rig.block (near)->isSelected() && rig.block (second)->isSelected());

    view.setViewPosition (rig.block (far)->getBounds().getCentre() - juce::Point<int> (400, 300));
    pumpUntil ([&] { return view.getViewArea().contains (rig.block (far)->getBounds()); });
    ASSERT_TRUE (view.getViewArea().contains (rig.block (far)->getBounds()));
    EXPECT_TRUE (rig.block (far)->isShowing());
    EXPECT_TRUE (rig.block (near)->isSelected() && rig.block (second)->isSelected()) << "scrolling kept the selection";

    // The far block, now in sight, takes a click; the picture shows it where it lies.
    rig.press (rig.blockTitle (far));
    rig.release (rig.blockTitle (far));
    EXPECT_EQ (rig.canvas->getSelectedNodes(), juce::Array<NodeID> { far });
    const auto shot = rig.snapshot();
    const auto centre = rig.block (far)->getBounds().getCentre() - view.getViewPosition();
    EXPECT_NE (shot.getPixelAt (centre.x, centre.y), shot.getPixelAt (shot.getWidth() - 2, shot.getHeight() - 2));

    // Back at the start, the far block stays selected out of sight, and a copy takes it.
    view.setViewPosition (0, 0);
    pumpUntil ([&] { return view.getViewPosition().isOrigin(); });
    EXPECT_TRUE (rig.block (far)->isSelected());
    EXPECT_FALSE (view.getViewArea().intersects (rig.block (far)->getBounds()));
    const auto before = rig.doc->getGraph().getNumNodes();
    // (as ctrl+C and ctrl+V run them)
    rig.canvas->perform (juce::ApplicationCommandTarget::InvocationInfo (StructurePanel::copyCommand));
    rig.canvas->perform (juce::ApplicationCommandTarget::InvocationInfo (StructurePanel::pasteCommand));
    rig.settle();
    ASSERT_EQ (rig.doc->getGraph().getNumNodes(), before + 1);
    EXPECT_EQ (rig.doc->getGraph().getNode (before)->getProcessor()->getName(), "MIDI Merger 4x1");
    EXPECT_TRUE (rig.showsEveryNodeAndConnection());
}

/** A person looks at this one: 500 blocks and nearly 1000 wires, scrolled half-way down and
    across. */
TEST (CanvasLargeProject, FiveHundredBlocksScrolledHalfWay)
{
    LargeCanvasRig rig (500, 20, { 160, 128 });
    if (! rig.showInWindow())
        GTEST_SKIP() << "no display";

    auto& view = rig.canvas->getViewport();
    view.setViewPosition ((rig.canvas->getWidth() - view.getWidth()) / 2, (rig.canvas->getHeight() - view.getHeight()) / 2);
    pumpUntil ([&] { return ! view.getViewPosition().isOrigin(); });
    ASSERT_TRUE (rig.showsEveryNodeAndConnection());

    const auto shot = rig.snapshot();
    ASSERT_TRUE (writePng (shot, getPictureFolder().getChildFile ("canvas-500-blocks-half-way.png")));

    int seen = 0;
    const auto area = view.getViewArea();
    const auto background = view.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    for (auto* b : rig.canvas->getBlocks())
        if (area.contains (b->getBounds()))
        {
            const auto p = b->getBounds().getCentre() - area.getPosition();
            EXPECT_NE (shot.getPixelAt (p.x, p.y), background) << "block " << b->getNodeId().uid << " not drawn";
            ++seen;
        }
    EXPECT_GT (seen, 10);
}

} // namespace deduvave::test::canvas_large_project_test

namespace deduvave::test::canvas_first_showing_test
{

namespace
{
    constexpr int firstMidiIn = (int) midiSignal;

    /** A project larger than the window (20 columns of MIDI Mergers, each feeding the next two)
        shown for the first time in an 800 x 600 window: as a project opens. */
    struct FirstShowingRig : CanvasRig
    {
        explicit FirstShowingRig (int numBlocks)
        {
            for (int i = 0; i < numBlocks; ++i)
                ids.add (add ("MIDI Merger 4x1", 32 + (i % 20) * 160, 32 + (i / 20) * 128));
            for (int i = 0; i < numBlocks; ++i)
                for (int step : { 1, 2 })
                    if (i + step < numBlocks)
                        connect (ids[i], firstMidiIn, ids[i + step], firstMidiIn + step - 1);
            settle();
            canvas->cleanUp (true);   // a project opening: no component yet
            canvas->updateComponents (-1);
        }

        /** The blocks made so far, read without asking the canvas (asking makes them all). */
        std::set<juce::uint32> made() const
        {
            std::set<juce::uint32> found;
            for (auto* child : canvas->getChildren())
                if (auto* b = dynamic_cast<ProcessingBlockComponent*> (child))
                    found.insert (b->getNodeId().uid);
            return found;
        }

        /** Each node whose position lies in the window's view has its block made. */
        bool madeEveryBlockInSight() const
        {
            const auto area = canvas->getViewport().getViewArea();
            const auto madeNow = made();
            for (auto id : ids)
                if (area.contains (doc->getNodePosition (id)) && madeNow.count (id.uid) == 0)
                    return false;
            return true;
        }

        /** Checks that the picture of the window shows each block made whose whole body is in
            sight (the middle of it is not the canvas's background); returns how many there are. */
        int blocksDrawnIn (const juce::Image& shot) const
        {
            const auto area = canvas->getViewport().getViewArea();
            const auto background = canvas->getViewport().getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
            int seen = 0;
            for (auto* child : canvas->getChildren())
                if (auto* b = dynamic_cast<ProcessingBlockComponent*> (child); b != nullptr && area.contains (b->getBounds()))
                {
                    const auto p = b->getBounds().getCentre() - area.getPosition();
                    EXPECT_NE (shot.getPixelAt (p.x, p.y), background) << "block " << b->getNodeId().uid << " not drawn";
                    ++seen;
                }
            return seen;
        }

        /** Everything a block and a wire show, by node and by connection. */
        using BlockState = std::tuple<juce::Rectangle<int>, bool, juce::String>;
        using WireState = std::tuple<bool, float, float, float, float>;
        static std::pair<std::map<juce::uint32, BlockState>, std::map<juce::String, WireState>> shownBy (const StructurePanel& c)
        {
            std::map<juce::uint32, BlockState> blocks;
            for (auto* b : c.getBlocks())
            {
                juce::String pins;
                for (auto* p : b->getPins())
                    pins << (p->connected ? "c" : "-") << p->colour.toString() << " ";
                blocks[b->getNodeId().uid] = { b->getBounds(), b->isVisible(), pins };
            }
            std::map<juce::String, WireState> wires;
            for (auto* w : c.getWires())
            {
                const auto& k = w->getConnection();
                wires[juce::String (k.source.nodeID.uid) + ":" + juce::String (k.source.channelIndex) + ">"
                      + juce::String (k.destination.nodeID.uid) + ":" + juce::String (k.destination.channelIndex)]
                    = { w->isVisible(), w->getStart().x, w->getStart().y, w->getEnd().x, w->getEnd().y };
            }
            return { blocks, wires };
        }

        juce::Array<NodeID> ids;
    };
}

TEST (CanvasFirstShowing, TheBlocksInSightComeFirstAndTheRestFollowFromTheMessageLoop)
{
    FirstShowingRig rig (200);
    auto& graph = rig.doc->getGraph();

    const auto first = rig.made();
    EXPECT_LT ((int) first.size(), 120) << "far blocks wait";
    EXPECT_TRUE (rig.madeEveryBlockInSight());
    for (auto* child : rig.canvas->getChildren())
        if (auto* w = dynamic_cast<ConnectorComponent*> (child))
        {
            EXPECT_EQ (first.count (w->getConnection().source.nodeID.uid), 1u) << "a wire is made with both its blocks";
            EXPECT_EQ (first.count (w->getConnection().destination.nodeID.uid), 1u);
        }

    // The picture drawn now shows every block in sight.
    EXPECT_GT (rig.blocksDrawnIn (rig.snapshot()), 6);

    // Scrolled to the far corner before the rest came: the blocks there are made at once.
    auto& view = rig.canvas->getViewport();
    view.setViewPosition (rig.canvas->getWidth() - view.getWidth(), rig.canvas->getHeight() - view.getHeight());
    EXPECT_FALSE (view.getViewPosition().isOrigin());
    EXPECT_TRUE (rig.madeEveryBlockInSight());
    EXPECT_LT ((int) rig.made().size(), graph.getNumNodes());

    // The message loop makes the others, in small batches.
    pumpUntil ([&] { return (int) rig.made().size() == graph.getNumNodes(); });
    ASSERT_EQ ((int) rig.made().size(), graph.getNumNodes());

    // As if every block had been made at once: the same blocks, pins and wires, the blocks in
    // graph order; the canvas reaches the last block.
    StructurePanel atOnce (*rig.doc, rig.known, rig.settings.getUserSettings());
    atOnce.getViewport().setSize (800, 600);
    atOnce.updateComponents (-1);
    const auto expected = FirstShowingRig::shownBy (atOnce);
    ASSERT_EQ (expected.first.size(), (size_t) graph.getNumNodes());
    EXPECT_TRUE (FirstShowingRig::shownBy (*rig.canvas) == expected);
    for (int i = 0; i < graph.getNumNodes(); ++i)
        EXPECT_EQ (rig.canvas->getBlocks()[i]->getNodeId(), graph.getNode (i)->nodeID);
    EXPECT_GE (rig.canvas->getWidth(), rig.block (rig.ids.getLast())->getRight());
    EXPECT_GE (rig.canvas->getHeight(), rig.block (rig.ids.getLast())->getBottom());
}

TEST (CanvasFirstShowing, AskingForAnyBlockOrAnEditMakesEveryBlockFirst)
{
    struct Case { const char* what; std::function<void (FirstShowingRig&)> ask; };
    const Case cases[] = {
        { "a block looked up", [] (FirstShowingRig& r) { EXPECT_NE (r.canvas->findBlock (r.ids.getLast()), nullptr); } },
        { "the block list", [] (FirstShowingRig& r) { EXPECT_EQ (r.canvas->getBlocks().size(), r.ids.size()); } },
        { "a graph edit", [] (FirstShowingRig& r)
          {
              r.doc->getGraph().disconnectNode (r.ids[150]);
              r.settle();
          } },
        { "a key", [] (FirstShowingRig& r) { r.key (juce::KeyPress::rightKey); } },
    };

    for (auto& c : cases)
    {
        FirstShowingRig rig (160);
        ASSERT_LT ((int) rig.made().size(), rig.ids.size()) << c.what;
        c.ask (rig);
        EXPECT_EQ ((int) rig.made().size(), rig.doc->getGraph().getNumNodes()) << c.what;
        int wires = 0;
        for (auto* child : rig.canvas->getChildren())
            wires += dynamic_cast<ConnectorComponent*> (child) != nullptr ? 1 : 0;
        EXPECT_EQ (wires, (int) rig.doc->getGraph().getConnections().size()) << c.what;
    }
}

TEST (CanvasFirstShowing, ASelectionMadeBeforeTheRestCameSurvivesScrolling)
{
    FirstShowingRig rig (200);
    if (! rig.showInWindow())
        GTEST_SKIP() << "no display";
    rig.canvas->cleanUp (true);   // shown again in the window, as a project opens there
    rig.canvas->updateComponents (-1);
    ASSERT_LT ((int) rig.made().size(), rig.ids.size());

    // A rubber band around the first two blocks, the user's first move.
    const auto a = rig.ids[0], b = rig.ids[1];
    auto bandEnd = rig.doc->getNodePosition (b) + juce::Point<int> (150, 100);
    rig.drag ({ 8, 8 }, bandEnd);
    EXPECT_EQ (rig.canvas->getSelectedNodes().size(), 2);

    // Scrolled to the last block and back: the selection holds.
    auto& view = rig.canvas->getViewport();
    const auto last = rig.ids.getLast();
    auto scrollTo = [&view] (juce::Point<int> p)
    {
        view.setViewPosition (p);
        pumpUntil ([&] { return view.getViewPosition() == p; });
    };
    const juce::Point<int> farCorner (rig.canvas->getWidth() - view.getWidth(), rig.canvas->getHeight() - view.getHeight());
    scrollTo (farCorner);
    ASSERT_TRUE (view.getViewArea().contains (rig.block (last)->getBounds()));
    EXPECT_TRUE (rig.block (a)->isSelected() && rig.block (b)->isSelected());
    scrollTo ({});
    EXPECT_TRUE (rig.block (a)->isSelected() && rig.block (b)->isSelected());

    // The last block, clicked far down, stays selected out of sight.
    scrollTo (farCorner);
    rig.press (rig.blockTitle (last));
    rig.release (rig.blockTitle (last));
    EXPECT_EQ (rig.canvas->getSelectedNodes(), juce::Array<NodeID> { last });
    scrollTo ({});
    EXPECT_FALSE (view.getViewArea().intersects (rig.block (last)->getBounds()));
    EXPECT_TRUE (rig.block (last)->isSelected());
}

/** A person looks at this one: 500 blocks shown for the first time and scrolled half-way
    before the others were made, as a user may do at once after opening. */
TEST (CanvasFirstShowing, FiveHundredBlocksScrolledHalfWayBeforeTheRestCame)
{
    FirstShowingRig rig (500);
    auto& view = rig.canvas->getViewport();
    view.setViewPosition ((rig.canvas->getWidth() - view.getWidth()) / 2, (rig.canvas->getHeight() - view.getHeight()) / 2);
    ASSERT_FALSE (view.getViewPosition().isOrigin());
    ASSERT_LT ((int) rig.made().size(), 400) << "the far blocks still wait";
    EXPECT_TRUE (rig.madeEveryBlockInSight());

    const auto shot = rig.snapshot();
    ASSERT_TRUE (writePng (shot, getPictureFolder().getChildFile ("canvas-500-blocks-first-showing-half-way.png")));
    const auto area = view.getViewArea();
    const int seen = rig.blocksDrawnIn (shot);
    EXPECT_GT (seen, 10);
    int wiresInSight = 0;
    for (auto* child : rig.canvas->getChildren())
        if (auto* w = dynamic_cast<ConnectorComponent*> (child); w != nullptr && w->isVisible())
            wiresInSight += area.intersects (w->getDrawnArea()) ? 1 : 0;
    EXPECT_GT (wiresInSight, seen) << "the wires in sight are drawn with their blocks";
}

} // namespace deduvave::test::canvas_first_showing_test

namespace deduvave::test::canvas_sync_test
{

/** A wire that a new macro cuts (it crossed the macro's edge) is gone from the graph and from
    the pin outside; undo brings both back, redo takes both again. */
TEST (CanvasSync, AWireAMacroCutStaysCutThroughUndoAndRedo)
{
    CanvasRig rig;
    const auto a = rig.add ("MIDI Transposer Up", 64, 64);
    const auto b = rig.add ("MIDI Transposer Up", 64, 300);
    ASSERT_TRUE (rig.connect (a, midi0, b, midi0));
    rig.settle();
    rig.canvas->updateComponents (-1);

    struct Step { const char* what; std::function<void()> change; bool wired; };
    const Step steps[] {
        { "macro made",   [&] { rig.canvas->getSelection().selectOnly (rig.block (a)); rig.canvas->reportSelection(); rig.canvas->getEdits().toggleMacro(); }, false },
        { "undone",       [&] { rig.canvas->getUndoManager().undo(); }, true },
        { "redone",       [&] { rig.canvas->getUndoManager().redo(); }, false },
        { "undone again", [&] { rig.canvas->getUndoManager().undo(); }, true },
        { "redone again", [&] { rig.canvas->getUndoManager().redo(); }, false },
    };
    for (auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change();
        rig.settle();
        rig.canvas->updateComponents (-1);
        bool inGraph = false;
        for (auto& c : rig.doc->getGraph().getConnections())
            inGraph = inGraph || (c.destination.nodeID == b && ! c.hidden);
        EXPECT_EQ (inGraph, step.wired);
        auto* pin = rig.pin (b, midi0, true);
        ASSERT_NE (pin, nullptr);
        EXPECT_EQ (pin->connected, step.wired);
    }
}

TEST (CanvasLargeProject, AHugeMacroLevelAndDenseWiresShowEveryPinAndWireAtItsPins)
{
    // Written by hand as the project format has them: a Macro of 600 value input ports, each
    // fed by one Constant outside through the Macro's pin; and 30 mergers each feeding two
    // inputs of every later one (870 wires).
    constexpr int numPorts = 600, numMergers = 30, value0 = (int) valueSignal;
    auto filter = [] (int uid, const char* type, const char* category, int x, int y, int parent)
    {
        return "<FILTER uid=\"" + juce::String (uid) + "\" uuid=\"u" + juce::String (uid) + "\" xAsInt=\"" + juce::String (x)
             + "\" yAsInt=\"" + juce::String (y) + "\" parentMacro=\"" + juce::String (parent) + "\"><PLUGIN name=\"" + type
             + "\" descriptiveName=\"" + type + "\" format=\"Internal\" category=\"" + category + "\" manufacturer=\"Deduvave\""
             + " version=\"1.5.3\" file=\"" + type + "\" uid=\"0\" isInstrument=\"1\" numInputs=\"0\" numOutputs=\"0\" isShell=\"0\"/></FILTER>\n";
    };
    auto wire = [] (int from, int out, int to, int in, int shownAt, int shownIn)
    {
        return "<CONNECTION srcFilter=\"" + juce::String (from) + "\" srcChannel=\"" + juce::String (out) + "\" dstFilter=\""
             + juce::String (to) + "\" dstChannel=\"" + juce::String (in) + "\" VdstFilter=\"" + juce::String (shownAt)
             + "\" VdstChannel=\"" + juce::String (shownIn) + "\" colour=\"ff66aa66\" tension=\"0\"/>\n";
    };
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FILTERGRAPH>\n");
    text << filter (1, "Macro", "Macro", 400, 100, 0) << filter (2, "Constant", "Events", 100, 100, 0);
    for (int i = 0; i < numPorts; ++i)
        text << filter (3 + i, "Macro Input (Value)", "Macro", (i % 100) * 90, (i / 100) * 60, 1);
    const int firstMerger = 3 + numPorts;
    for (int i = 0; i < numMergers; ++i)
        text << filter (firstMerger + i, "MIDI Merger 4x1", "MIDI Transformer", (i % 20) * 120, 400 + (i / 20) * 80, 0);
    for (int i = 0; i < numPorts; ++i)
        text << wire (2, value0, 3 + i, value0, 1, value0 + i);
    for (int i = 0; i < numMergers; ++i)
        for (int j = i + 1; j < numMergers; ++j)
            for (int in : { 0, 1 })
                text << wire (firstMerger + i, midi0, firstMerger + j, midi0 + in, 0, -1);
    text << "</FILTERGRAPH>\n";

    CanvasRig rig;
    ASSERT_TRUE (rig.open (*rig.doc, rig.writeFile ("huge.ndg", text)).wasOk());
    auto& graph = rig.doc->getGraph();
    ASSERT_EQ (graph.getNumNodes(), 2 + numPorts + numMergers);
    const int numWires = numPorts + numMergers * (numMergers - 1);
    ASSERT_EQ ((int) graph.getConnections().size(), numWires);

    // Shown as a project opening shows it: the blocks in sight first, the rest from the loop.
    rig.canvas->cleanUp (true);
    rig.canvas->updateComponents (-1);
    // (the grid, the level's label, every block and every wire)
    pumpUntil ([&] { return rig.canvas->getChildren().size() >= 2 + graph.getNumNodes() + numWires; }, 20000);

    // The top level: the Macro shows a pin per port, every wire is there, shown, and ends at
    // the pins of the blocks that show its ends; each wire spans the canvas.
    auto* macro = rig.block (NodeID (1));
    ASSERT_NE (macro, nullptr);
    EXPECT_EQ (macro->getPins().size(), numPorts);
    ASSERT_EQ (rig.canvas->getWires().size(), numWires);
    int shown = 0, atPins = 0;
    for (auto* w : rig.canvas->getWires())
    {
        const auto& c = w->getConnection();
        const bool intoMacro = c.destination.visibleNodeID.isValid();
        auto* from = rig.block (c.source.nodeID);
        auto* to = rig.block (intoMacro ? c.destination.visibleNodeID : c.destination.nodeID);
        ASSERT_TRUE (from != nullptr && to != nullptr);
        shown += w->isVisible() && w->getParentComponent() == rig.canvas.get() ? 1 : 0;
        atPins += w->getStart() == from->getPinPos (c.source.channelIndex, false)
               && w->getEnd() == to->getPinPos (intoMacro ? c.destination.visibleChannelIndex : c.destination.channelIndex, true) ? 1 : 0;
        EXPECT_TRUE (w->getBounds().contains (rig.canvas->getLocalBounds()));
    }
    EXPECT_EQ (shown, numWires);
    EXPECT_EQ (atPins, numWires);
    for (int i = 0; i < numPorts; ++i)
        EXPECT_GT (macro->getPinPos (value0 + i, true).x, 0.0f) << "pin " << i;

    // Inside the Macro: each port block shown with its output pin, no wire (their ends are outside).
    rig.canvas->goInsideMacro (macro);
    int ports = 0;
    for (auto* b : rig.canvas->getBlocks())
        ports += b->isVisible() && b->getParentMacro() == macro && b->getPins().size() == 1 ? 1 : 0;
    EXPECT_EQ (ports, numPorts);
    EXPECT_EQ (visibleWires (*rig.canvas), 0);
}

} // namespace deduvave::test::canvas_sync_test
