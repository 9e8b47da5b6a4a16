// A block that changes its pins while it lives: the canvas and the graph follow.
#include "ui/structure/CanvasRig.h"
#include "engine/PinKindChange.h"

namespace deduvave::test::block_pin_refresh_test
{

namespace
{
    constexpr int midi0 = (int) midiSignal;
    constexpr int value0 = (int) valueSignal;

    bool waitForKind (CanvasRig& rig, GraphNodeID id, int channel, bool isInput)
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

} // namespace deduvave::test
