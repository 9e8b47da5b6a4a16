// A block that changes its pins while it lives: the canvas and the graph follow.
#include "ui/structure/CanvasRig.h"
#include "engine/graph/PinKindChange.h"

namespace deduvave::test::block_pin_refresh_test
{

namespace
{
    constexpr int midi0 = (int) midiSignal;
    constexpr int value0 = (int) valueSignal;

    bool waitForKind (CanvasRig& rig, NodeID id, int channel, bool isInput)
    {
        return pumpUntil ([&] { rig.canvas->updateComponents (-1); return rig.pin (id, channel, isInput) != nullptr; });
    }
}

/** A Send turned into a value block shows a value pin, keeps processing running afterwards,
    and is linked again to a Receive of its new kind. */
TEST (BlockPinRefresh, PinsFollowTheBlockAndProcessingResumes)
{
    CanvasRig rig;
    const auto send = rig.add ("Send", 64, 64);
    const auto receive = rig.add ("Receive", 320, 64);
    rig.settle();
    rig.canvas->updateComponents (-1);
    ASSERT_NE (rig.pin (send, midi0, true), nullptr);
    auto& graph = rig.doc->getGraph();
    EXPECT_FALSE (graph.isSuspended()) << "the refresh at construction ends its own suspension";

    for (auto id : { send, receive })
        graph.getNodeForId (id)->setProperty ("SignalType", value0, true);
    ASSERT_TRUE (waitForKind (rig, send, value0, true));
    ASSERT_TRUE (waitForKind (rig, receive, value0, false));
    EXPECT_EQ (rig.pin (send, midi0, true), nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return PinKindChange::getNumChangesUnderWay (graph) == 0; }));
    EXPECT_FALSE (graph.isSuspended());

    // Links pair blocks of one name and kind: renaming both joins them as value blocks.
    for (auto id : { send, receive })
        rig.block (id)->setDisplayName ("Bus A", false);
    rig.settle();
    bool linked = false;
    for (const auto& c : graph.getConnections())
        linked = linked || (c.hidden && c.source.nodeID == send && c.destination.nodeID == receive
                            && c.source.channelIndex == value0 && c.destination.channelIndex == value0);
    EXPECT_TRUE (linked) << "the hidden link follows the new kind";

    // With processing stopped by the user, a pin change neither resumes it nor leaves a count.
    rig.canvas->setProcessing (true);
    graph.getNodeForId (send)->setProperty ("SignalType", 0, true);
    ASSERT_TRUE (waitForKind (rig, send, 0, true));
    deliverPendingMessages();
    EXPECT_TRUE (graph.isSuspended());
    EXPECT_EQ (PinKindChange::getNumChangesUnderWay (graph), 0);
}

/** Pin changes of many blocks at once (a project opening, a script setting every kind): the
    graph settles once for all of them, and every block's wires and links still follow. */
TEST (BlockPinRefresh, ManyPinChangesTogetherEachKeepTheirLinksAndWiresRight)
{
    CanvasRig rig;
    auto& graph = rig.doc->getGraph();
    std::vector<NodeID> sends, receives;
    for (int i = 0; i < 4; ++i)
    {
        sends.push_back (rig.add ("Send", 64 + 100 * i, 64));
        receives.push_back (rig.add ("Receive", 64 + 100 * i, 300));
    }
    const auto source = rig.add ("Receive", 64, 500);   // a MIDI out that is no link
    rig.settle();
    for (auto id : sends)
        graph.getNodeForId (id)->setProperty ("displayName", "bus", false);
    for (auto id : receives)
        graph.getNodeForId (id)->setProperty ("displayName", "bus", false);
    graph.getNodeForId (source)->setProperty ("displayName", "elsewhere", false);
    rig.canvas->updateTeleports();
    ASSERT_TRUE (graph.addConnection (GraphConnection ({ source, midi0 }, { sends[0], midi0 })));
    ASSERT_TRUE (graph.addConnection (GraphConnection ({ source, midi0 }, { sends[3], midi0 })));
    rig.settle();

    // Three of each become value blocks in one go; the fourth pair stays MIDI.
    for (int i = 0; i < 3; ++i)
        for (auto id : { sends[(size_t) i], receives[(size_t) i] })
            graph.getNodeForId (id)->setProperty ("SignalType", value0, true);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (waitForKind (rig, receives[(size_t) i], value0, false));
    EXPECT_TRUE (pumpUntil ([&] { return PinKindChange::getNumChangesUnderWay (graph) == 0; }));
    deliverPendingMessages();

    int valueLinks = 0, midiLinks = 0;
    for (const auto& c : graph.getConnections())
        if (c.hidden)
        {
            EXPECT_EQ (c.source.channelIndex, c.destination.channelIndex);
            (c.source.channelIndex == value0 ? valueLinks : midiLinks) += 1;
        }
    EXPECT_EQ (valueLinks, 9);
    EXPECT_EQ (midiLinks, 1);
    EXPECT_FALSE (graph.isConnected (GraphConnection ({ source, midi0 }, { sends[0], midi0 }))) << "its pin is gone";
    EXPECT_TRUE (graph.isConnected (GraphConnection ({ source, midi0 }, { sends[3], midi0 }))) << "its pin stayed";
    EXPECT_FALSE (graph.isSuspended());

    // The canvas shows the wire that stayed and none of the links.
    rig.canvas->updateComponents (-1);
    int shown = 0;
    for (auto* wire : rig.canvas->getWires())
        shown += wire->isVisible() ? 1 : 0;
    EXPECT_EQ (shown, 1);
}

} // namespace deduvave::test
