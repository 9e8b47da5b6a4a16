#include "ui/structure/CanvasRig.h"

#include <map>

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

    auto shown = [&rig] (std::initializer_list<GraphNodeID> ids)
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
    EXPECT_EQ (rig.canvas->getSelectedNodes(), juce::Array<GraphNodeID> { macro });

    // A level whose Macro block went returns the canvas to the top.
    rig.canvas->goInsideMacro (rig.block (macro));
    rig.doc->getGraph().removeNode (macro);
    rig.settle();
    EXPECT_EQ (rig.canvas->getCurrentMacro(), nullptr);
    EXPECT_EQ (rig.canvas->getMacroLevelText(), "Top");
    EXPECT_TRUE (rig.block (outside)->isVisible());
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
        return GraphNodeID ((juce::uint32) uid);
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
