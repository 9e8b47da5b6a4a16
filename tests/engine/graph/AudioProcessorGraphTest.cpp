#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "support/GraphHarness.h"
#include "support/MessagePump.h"
#include "engine/graph/PinKindChange.h"
#include "engine/threads/ThreadChecks.h"

using namespace deduvave;
using namespace deduvave::test;
using H = GraphHarness;
using Graph = AudioProcessorGraph;

namespace
{
    /** Logs its connection hooks into a shared journal, and can report an active flag that
        follows whether it has any wired input. */
    class HookBlock : public PassBlock
    {
    public:
        HookBlock (const juce::String& n, juce::StringArray& j, bool activeFollowsInputs = false)
            : PassBlock (0, 1, 1, 0, n), journal (j), followsInputs (activeFollowsInputs) {}

        void onPortConnected (int i, bool in, SignalType t) override
        {
            journal.add (getName() + ".connected " + juce::String (i) + (in ? " in" : " out"));
            PassBlock::onPortConnected (i, in, t);
        }
        void onPortDisconnected (int i, bool in, SignalType t) override
        {
            journal.add (getName() + ".disconnected " + juce::String (i) + (in ? " in" : " out"));
            PassBlock::onPortDisconnected (i, in, t);
        }
        void updatePortConnectionStatus (int i, bool in, SignalType t, bool c, bool peer) override
        {
            journal.add (getName() + ".status " + (in ? "in " : "out ") + (c ? "on" : "off") + (peer ? " peer" : ""));
            PassBlock::updatePortConnectionStatus (i, in, t, c, peer);
        }
        bool refreshActive() override
        {
            if (! followsInputs)
                return false;
            const auto shouldBe = getConnectionCount (getNumAudioIns(), true) > 0;
            if (shouldBe == isActive())
                return false;
            setActive (shouldBe);
            return true;
        }

    private:
        juce::StringArray& journal;
        bool followsInputs;
    };

    Graph::Connection wire (Graph::NodeID s, int sc, Graph::NodeID d, int dc)  { return { { s, sc }, { d, dc } }; }
}

TEST (AudioProcessorGraph, NodeIdsAreAllocatedUniquely)
{
    H h;
    auto& g = h.graph;
    EXPECT_EQ (g.addNode (std::make_unique<PassBlock>())->nodeID.uid, 1u);
    EXPECT_EQ (g.addNode (std::make_unique<PassBlock>())->nodeID.uid, 2u);
    EXPECT_EQ (g.addNode (std::make_unique<PassBlock>(), {}, Graph::NodeID (7))->nodeID.uid, 7u);
    EXPECT_EQ (g.addNode (std::make_unique<PassBlock>())->nodeID.uid, 8u);
    EXPECT_EQ (g.addNode (std::make_unique<PassBlock>(), {}, Graph::NodeID (2))->nodeID.uid, 9u);   // clash

    EXPECT_EQ (g.addNode (nullptr), nullptr);
    auto* existing = g.getNode (0)->getProcessor();
    EXPECT_EQ (g.addNode (std::unique_ptr<juce::AudioProcessor> (existing)), nullptr);
    EXPECT_EQ (g.getNumNodes(), 5);
}

TEST (AudioProcessorGraph, AdoptedNodesAndClashesNeverDuplicateAnId)
{
    H h;
    auto& g = h.graph;
    for (int i = 0; i < 9; ++i)
        g.addNode (std::make_unique<PassBlock>());

    Graph::Node::Ptr a (new GraphNode (Graph::NodeID (11), {}, std::make_unique<PassBlock>()));
    Graph::Node::Ptr b (new GraphNode (Graph::NodeID (10), {}, std::make_unique<PassBlock>()));
    g.adoptNode (a);
    g.adoptNode (b);
    auto c = g.addNode (std::make_unique<PassBlock>());
    Graph::Node::Ptr d (new GraphNode (Graph::NodeID (3), {}, std::make_unique<PassBlock>()));
    EXPECT_EQ (g.adoptNode (d).uid, 13u);

    std::set<juce::uint32> ids;
    for (auto* n : g.getNodes())
        ids.insert (n->nodeID.uid);
    EXPECT_EQ ((int) ids.size(), g.getNumNodes());
    EXPECT_EQ (c->nodeID.uid, 12u);
}

TEST (AudioProcessorGraph, CanConnectChecksKindsPinsAndDuplicates)
{
    H h;
    auto& block = h.add<PassBlock> (2, 1, 1);
    auto& other = h.add<PassBlock> (2, 1, 1);
    auto& plugin = h.add<FakeHostedPlugin> (4, 2, 2);
    auto& paramsOut = h.addDevice (AudioGraphIOProcessor::parametersOutputHostNode);
    auto& midiIn = h.addDevice (AudioGraphIOProcessor::midiInputNode, "D");
    auto* b = &h.nodeOf (block);
    auto* o = &h.nodeOf (other);

    struct Case { const char* name; Graph::Node* s; int sc; Graph::Node* d; int dc; bool skip, any; bool expected; };
    const Case cases[] = {
        { "audio to audio",           b, 1,          o, 0,          false, false, true },
        { "audio beyond outputs",     b, 2,          o, 0,          false, false, false },
        { "MIDI to value",            b, H::midi (0), o, H::value (0), false, false, false },
        { "MIDI to value, any kind",  b, H::midi (0), o, H::value (0), false, true, true },
        { "value to value",           b, H::value (0), o, H::value (0), false, false, true },
        { "value beyond inputs",      b, H::value (0), o, H::value (1), false, false, false },
        { "to itself",                b, 0,          b, 0,          false, false, false },
        { "negative channel",         b, -1,         o, 0,          false, false, false },
        { "plug-in value pin 1",      b, H::value (0), &h.nodeOf (plugin), H::value (1), false, false, true },
        { "plug-in value pin 2",      b, H::value (0), &h.nodeOf (plugin), H::value (2), false, false, false },
        { "parameters output 8192",   b, H::value (0), &h.nodeOf (paramsOut), H::value (0), false, false, true },
        { "parameters output 8193",   b, H::value (0), &h.nodeOf (paramsOut), H::value (1), false, false, true },
        { "into a MIDI input node",   b, H::midi (0), &h.nodeOf (midiIn), H::midi (0), false, false, false },
        { "from a MIDI input node",   &h.nodeOf (midiIn), H::midi (0), b, H::midi (0), false, false, true },
    };

    for (auto& c : cases)
        EXPECT_EQ (h.graph.canConnect (c.s, c.sc, c.d, c.dc, c.skip, c.any), c.expected) << c.name;

    ASSERT_TRUE (h.connect (block, 0, other, 0));
    EXPECT_FALSE (h.graph.canConnect (b, 0, o, 0));
    EXPECT_TRUE (h.graph.canConnect (b, 0, o, 0, true));
}

TEST (AudioProcessorGraph, DuplicateWiresAreListedOnceAndRemovedTogetherWithMatchingCounts)
{
    H h;
    auto& s = h.add<PassBlock> (0, 1, 1);
    auto& d = h.add<PassBlock> (0, 1, 1);
    ASSERT_TRUE (h.connect (s, H::value (0), d, H::value (0)));
    ASSERT_TRUE (h.connect (s, H::value (0), d, H::value (0)));
    ASSERT_TRUE (h.connect (s, H::midi (0), d, H::midi (0)));
    h.settle();

    const auto valueInPin = d.mapPortNumOfTypeToGlobalPortNum (0, valueSignal, true);
    EXPECT_EQ (d.getConnectionCount (valueInPin, true), 2);
    const auto wires = h.graph.getConnections();
    ASSERT_EQ (wires.size(), 2u);
    EXPECT_TRUE (std::is_sorted (wires.begin(), wires.end()));

    const auto valueWire = wire (h.idOf (s), H::value (0), h.idOf (d), H::value (0));
    EXPECT_TRUE (h.graph.isConnected (valueWire));
    EXPECT_FALSE (h.graph.isLeaving (valueWire));
    ASSERT_TRUE (h.disconnect (s, H::value (0), d, H::value (0)));
    EXPECT_EQ (h.graph.getConnections().size(), 2u);   // listed until the posted removal runs,
    EXPECT_FALSE (h.graph.isConnected (valueWire));      // but both identical wires are going
    EXPECT_TRUE (h.graph.isLeaving (valueWire));
    EXPECT_TRUE (h.disconnect (s, H::value (0), d, H::value (0)));   // posted twice before it ran
    h.settle();

    EXPECT_EQ (h.graph.getConnections().size(), 1u);
    EXPECT_EQ (d.getConnectionCount (valueInPin, true), 0);
    EXPECT_FALSE (h.disconnect (s, H::value (0), d, H::value (0)));
}

TEST (AudioProcessorGraph, EditsNoteTheNodesTheyTouchUntilTheGraphCannotTell)
{
    H h;
    auto& a = h.add<PassBlock> (0, 1, 1);
    auto& b = h.add<PassBlock> (0, 1, 1);
    auto& c = h.add<PassBlock> (0, 1, 1);
    h.settle();
    const auto ida = h.idOf (a).uid, idb = h.idOf (b).uid, idc = h.idOf (c).uid;

    auto editedSince = [&h] (std::uint64_t since)
    {
        std::vector<juce::uint32> ids;
        const bool known = h.graph.getNodesEditedSince (since, ids);
        std::sort (ids.begin(), ids.end());
        ids.erase (std::unique (ids.begin(), ids.end()), ids.end());
        return known ? ids : std::vector<juce::uint32> { 0 };   // 0: the graph cannot tell
    };

    const auto start = h.graph.getEditCount();
    EXPECT_EQ (editedSince (start), std::vector<juce::uint32> {});
    ASSERT_TRUE (h.connect (a, H::midi (0), b, H::midi (0)));
    EXPECT_EQ (editedSince (start), (std::vector<juce::uint32> { ida, idb }));

    const auto afterWire = h.graph.getEditCount();
    ASSERT_TRUE (h.disconnect (a, H::midi (0), b, H::midi (0)));
    EXPECT_EQ (editedSince (afterWire), std::vector<juce::uint32> {}) << "the records go when the posted removal runs";
    h.settle();
    EXPECT_EQ (editedSince (afterWire), (std::vector<juce::uint32> { ida, idb }));

    const auto beforeRemoval = h.graph.getEditCount();
    h.graph.removeNode (h.idOf (c));
    EXPECT_EQ (editedSince (beforeRemoval), std::vector<juce::uint32> { idc });
    EXPECT_EQ (editedSince (start), (std::vector<juce::uint32> { ida, idb, idc }));

    // A pin change names no node, and too many edits are not kept one by one.
    const auto beforePins = h.graph.getEditCount();
    h.graph.nodePinsChanging();
    EXPECT_EQ (editedSince (beforePins), std::vector<juce::uint32> { 0 });
    const auto afterPins = h.graph.getEditCount();
    EXPECT_EQ (editedSince (afterPins), std::vector<juce::uint32> {});
    for (int i = 0; i < 400; ++i)
        ASSERT_TRUE (h.connect (a, H::midi (0), b, H::midi (0)) && h.disconnect (a, H::midi (0), b, H::midi (0)));
    h.settle();
    EXPECT_EQ (editedSince (afterPins), std::vector<juce::uint32> { 0 });
    EXPECT_EQ (editedSince (h.graph.getEditCount()), std::vector<juce::uint32> {});
}

TEST (AudioProcessorGraph, AWireAddedAgainBeforeItsRemovalRunsStays)
{
    H h;
    auto& s = h.add<PassBlock> (0, 1, 1);
    auto& d = h.add<PassBlock> (0, 1, 1);
    auto& sink = h.add<SinkBlock> (0, 0, 1);
    auto& src = h.add<SourceBlock> (0, 0, 1);
    h.connect (src, H::value (0), s, H::value (0));
    h.connect (d, H::value (0), sink, H::value (0));
    ASSERT_TRUE (h.connect (s, H::value (0), d, H::value (0)));
    h.prepare();
    const auto valueInPin = d.mapPortNumOfTypeToGlobalPortNum (0, valueSignal, true);
    ASSERT_EQ (d.getConnectionCount (valueInPin, true), 1);

    // Undo then redo in one go, and a removal asked twice before another re-add.
    const auto sd = wire (h.idOf (s), H::value (0), h.idOf (d), H::value (0));
    ASSERT_TRUE (h.disconnect (s, H::value (0), d, H::value (0)));
    EXPECT_FALSE (h.graph.isConnected (sd));
    ASSERT_TRUE (h.connect (s, H::value (0), d, H::value (0)));
    EXPECT_TRUE (h.graph.isConnected (sd));
    ASSERT_TRUE (h.disconnect (s, H::value (0), d, H::value (0)));
    EXPECT_FALSE (h.graph.isConnected (sd));
    ASSERT_TRUE (h.connect (s, H::value (0), d, H::value (0)));
    EXPECT_TRUE (h.graph.isConnected (sd));
    h.settle();

    EXPECT_EQ (h.graph.getConnections().size(), 3u);
    EXPECT_EQ (d.getConnectionCount (valueInPin, true), 1);

    src.scheduleValue (0, 0.25, (double) h.samplesRun + 4);
    h.run (1);
    ASSERT_EQ (sink.values[0].size(), 1u);
    EXPECT_EQ (sink.values[0][0].value, 0.25);

    ASSERT_TRUE (h.disconnect (s, H::value (0), d, H::value (0)));
    h.settle();
    EXPECT_EQ (h.graph.getConnections().size(), 2u);
    EXPECT_EQ (d.getConnectionCount (valueInPin, true), 0);
}

TEST (AudioProcessorGraph, IllegalWiresAreRemovedOnceAndMutableOnesStay)
{
    struct Shrinking : PassBlock
    {
        Shrinking() : PassBlock (1, 2, 2) {}
        int getNumMidiIns() const override   { return midiIns; }
        int getNumValueIns() const override  { return valueIns; }
        int midiIns = 2, valueIns = 2;
    };

    H h;
    auto& s = h.add<PassBlock> (1, 2, 2);
    auto& d = h.add<Shrinking>();
    h.connect (s, H::midi (1), d, H::midi (1));
    h.connect (s, H::value (1), d, H::value (1));
    Graph::Connection m = wire (h.idOf (s), H::value (0), h.idOf (d), H::value (7));
    m.isMutable = true;
    ASSERT_TRUE (h.graph.addConnection (m));
    h.connect (s, 0, d, 0);
    h.settle();

    d.midiIns = 1;
    d.valueIns = 1;
    h.graph.removeIllegalConnections();
    h.settle();

    const auto wires = h.graph.getConnections();
    ASSERT_EQ (wires.size(), 2u);   // the mutable wire and the audio wire
    const auto midiPin = d.mapPortNumOfTypeToGlobalPortNum (1, midiSignal, true);
    EXPECT_EQ (d.getConnectionCount (midiPin, true), 0);
    EXPECT_EQ (s.getConnectionCount (s.mapPortNumOfTypeToGlobalPortNum (1, midiSignal, false), false), 0);
}

TEST (AudioProcessorGraph, ConnectAndDisconnectHooksRunInOrder)
{
    juce::StringArray journal;
    H h;
    auto& s = h.add<HookBlock> ("S", journal);
    auto& d = h.add<HookBlock> ("D", journal);
    h.connect (s, H::midi (0), d, H::midi (0));
    EXPECT_TRUE (journal.isEmpty());   // posted, not run inside the edit
    h.settle();
    EXPECT_EQ (journal, juce::StringArray ({ "S.connected 0 out", "D.connected 0 in", "D.status in on peer", "S.status out on peer" }));

    journal.clear();
    h.disconnect (s, H::midi (0), d, H::midi (0));
    h.settle();
    EXPECT_EQ (journal, juce::StringArray ({ "S.disconnected 0 out", "D.disconnected 0 in", "D.status in off peer" }));
}

TEST (AudioProcessorGraph, WiresMadeTogetherAreToldOneByOneInTheOrderOfTheEdits)
{
    juce::StringArray journal;
    H h;
    auto& s = h.add<HookBlock> ("S", journal);
    auto& d = h.add<HookBlock> ("D", journal);
    auto& plugin = h.add<FakeHostedPlugin> (0, 0, 0);
    auto& devIn = h.addDevice (AudioGraphIOProcessor::midiInputNode, "Keys");
    auto& devOut = h.addDevice (AudioGraphIOProcessor::midiOutputNode, "Port");

    // Three identical wires between blocks, two from a block into a plug-in, a thousand between
    // device nodes (which tell no block), then a removal and the wire again: one posted step each
    // side of the removal.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (h.connect (s, H::midi (0), d, H::midi (0)));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE (h.connect (s, H::midi (0), plugin, H::midi (0)));
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE (h.connect (devIn, H::midi (0), devOut, H::midi (0)));
    ASSERT_TRUE (h.disconnect (s, H::midi (0), d, H::midi (0)));
    ASSERT_TRUE (h.connect (s, H::midi (0), d, H::midi (0)));
    EXPECT_TRUE (journal.isEmpty());
    h.settle();

    juce::StringArray expected;
    const juce::StringArray made { "S.connected 0 out", "D.connected 0 in", "D.status in on peer", "S.status out on peer" };
    for (int i = 0; i < 3; ++i)
        expected.addArray (made);
    // Each notice for the plug-in walks its inputs: both wires from S, every time.
    for (int i = 0; i < 2; ++i)
        expected.addArray (juce::StringArray { "S.connected 0 out", "S.status out on peer", "S.status out on peer" });
    // The removal takes all three identical wires, each reported.
    for (int i = 0; i < 3; ++i)
        expected.addArray (juce::StringArray { "S.disconnected 0 out", "D.disconnected 0 in", "D.status in off peer" });
    expected.addArray (made);

    EXPECT_EQ (journal, expected);
    const auto midiIn = d.mapPortNumOfTypeToGlobalPortNum (0, midiSignal, true);
    EXPECT_EQ (d.getConnectionCount (midiIn, true), 1);
    EXPECT_EQ (s.getConnectionCount (s.mapPortNumOfTypeToGlobalPortNum (0, midiSignal, false), false), 3);
}

TEST (AudioProcessorGraph, WalksEndOnFeedbackLoopsThroughNonBlocks)
{
    juce::StringArray journal;
    H h;
    auto& a = h.add<FakeHostedPlugin> (0, 0, 0);
    auto& b = h.add<FakeHostedPlugin> (0, 0, 0);
    auto& blk = h.add<HookBlock> ("X", journal, true);
    h.connect (a, H::midi (0), b, H::midi (0));
    h.connect (b, H::midi (0), a, H::midi (0));
    Graph::Connection self = wire (h.idOf (a), H::midi (0), h.idOf (a), H::midi (0));
    self.isMutable = true;
    h.graph.addConnection (self);
    h.connect (blk, H::midi (0), a, H::midi (0));
    h.settle();   // would recurse for ever without a visited set

    h.graph.removeNode (h.idOf (b));
    h.settle();
    EXPECT_GT (journal.size(), 0);
    EXPECT_EQ (h.graph.getConnections().size(), 2u);
}

TEST (AudioProcessorGraph, ConnectionQueriesAndProperties)
{
    H h;
    auto& s = h.add<PassBlock> (2, 1, 1);
    auto& d = h.add<PassBlock> (2, 1, 1);
    auto& e = h.add<PassBlock> (2, 1, 1);
    Graph::Connection c ({ h.idOf (s), 1, h.idOf (e), 0 }, { h.idOf (d), 0 });
    c.colour = 0xff00ff00;
    ASSERT_TRUE (h.graph.addConnection (c));
    h.connect (d, 0, e, 0);

    std::vector<Graph::Connection> ofD;
    h.graph.getNodeConnections (h.nodeOf (d), ofD);
    ASSERT_EQ (ofD.size(), 2u);
    EXPECT_EQ (ofD[0].source.visibleNodeID, h.idOf (e));   // arriving wires first, with display data
    EXPECT_EQ (ofD[0].colour, 0xff00ff00u);
    EXPECT_TRUE (h.graph.isAnInputTo (h.nodeOf (s), h.nodeOf (e), 5));
    EXPECT_FALSE (h.graph.isAnInputTo (h.nodeOf (e), h.nodeOf (s), 5));

    c.colour = 0xffff0000;
    c.tension = 3;
    h.graph.updateConnectionProperties (c);
    EXPECT_EQ (h.graph.getConnections().front().colour, 0xffff0000u);
    EXPECT_EQ (h.graph.getConnections().front().tension, 3);
}

/** Of several wires between the same two blocks, only the one named takes a new colour and
    tension: at its source (one output to two inputs) and at its destination (two outputs into
    one input). */
TEST (AudioProcessorGraph, ConnectionPropertiesReachOnlyTheWireNamed)
{
    H h;
    auto& s = h.add<PassBlock> (2, 1, 1);
    auto& d = h.add<PassBlock> (2, 1, 1);
    ASSERT_TRUE (h.connect (s, 0, d, 0));
    ASSERT_TRUE (h.connect (s, 0, d, 1));
    ASSERT_TRUE (h.connect (s, 1, d, 1));

    auto recoloured = [&h] (std::vector<GraphNode::Connection>& links)
    {
        std::vector<std::tuple<int, int, juce::uint32, int>> r;
        for (auto& l : links)
            r.emplace_back (l.thisChannel, l.otherChannel, l.colour, l.tension);
        std::sort (r.begin(), r.end());
        return r;
    };
    const auto white = 0xffffffffu;

    struct Case { int from, to; std::vector<std::tuple<int, int, juce::uint32, int>> outputs, inputs; };
    const Case cases[] = {
        { 0, 1, { { 0, 0, white, 0 }, { 0, 1, 0xff123456u, 7 }, { 1, 1, white, 0 } },
                { { 0, 0, white, 0 }, { 1, 0, 0xff123456u, 7 }, { 1, 1, white, 0 } } },
        { 1, 1, { { 0, 0, white, 0 }, { 0, 1, 0xff123456u, 7 }, { 1, 1, 0xff123456u, 7 } },
                { { 0, 0, white, 0 }, { 1, 0, 0xff123456u, 7 }, { 1, 1, 0xff123456u, 7 } } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " to " + juce::String (c.to));
        Graph::Connection wire ({ h.idOf (s), c.from }, { h.idOf (d), c.to });
        wire.colour = 0xff123456u;
        wire.tension = 7;
        h.graph.updateConnectionProperties (wire);
        EXPECT_EQ (recoloured (h.nodeOf (s).outputs), c.outputs);
        EXPECT_EQ (recoloured (h.nodeOf (d).inputs), c.inputs);
    }
}

TEST (AudioProcessorGraph, OfflinePoolsAndUuids)
{
    H h;
    auto& g = h.graph;
    Graph::Node::Ptr pooled (new GraphNode (Graph::NodeID (40), {}, std::make_unique<PassBlock>()));
    pooled->setProperty ("uuid", "abc");
    g.getPool ("preset-1").add (pooled);
    g.prepareOfflineNode (*pooled);
    EXPECT_TRUE (pooled->isPrepared());

    EXPECT_EQ (g.getNodeForUuid ("abc", true, true, "preset-1"), pooled.get());
    EXPECT_EQ (g.getNodeForUuid ("abc", true, true, ""), nullptr);
    EXPECT_EQ (g.getNodeForUuid ("abc", false, false, ""), nullptr);

    g.adoptNode (pooled);
    EXPECT_EQ (g.getNodeForUuid ("abc", false, false, ""), pooled.get());
    EXPECT_EQ (g.getNodeForUuid ("abc", true, true, "preset-1"), pooled.get());   // stays in its pool

    g.removeFromOffline ("preset-1", {});
    EXPECT_EQ (g.getNodeForUuid ("abc", true, true, "preset-1"), nullptr);
}

namespace
{
    std::atomic<double> panicClockSeconds { 100.0 };
    double panicClock() noexcept { return panicClockSeconds.load(); }
}

TEST (AudioProcessorGraph, PanicReachesDeviceOutputsAndHostedPluginsWithTimesInSeconds)
{
    H h ({ 44100.0, 256, 0, 2 });
    auto& plugin = h.add<FakeHostedPlugin>();
    auto& out = h.addDevice (AudioGraphIOProcessor::midiOutputNode, "Port");
    auto& aggregated = h.addDevice (AudioGraphIOProcessor::midiAggregatedOutputNode);
    juce::ReferenceCountedObjectPtr<RecordingMidiSink> port (new RecordingMidiSink());
    out.setMidiOutput (port);
    // The port's queue reads this clock: the render below comes an hour after the panic, as on a
    // machine loaded beyond any timing a test could assume.
    out.getMessageQueue().setClock (&panicClock);
    h.prepare();

    out.queueMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));   // discarded by the panic
    h.graph.panic();
    EXPECT_TRUE (h.nodeOf (plugin).getInboundMidiCopy().isEmpty());   // posted
    EXPECT_TRUE (pumpUntil ([&] { return ! h.nodeOf (plugin).getInboundMidiCopy().isEmpty()
                                          && ! out.getMessageQueue().isEmpty(); }, 60000));

    const auto inbound = h.nodeOf (plugin).getInboundMidiCopy();
    panicClockSeconds = panicClockSeconds + 3600.0;
    h.run (1);

    EXPECT_EQ (inbound.getNumEvents(), 2064);
    EXPECT_EQ (inbound.getFirstEventTime(), 0);
    EXPECT_EQ (inbound.getLastEventTime(), 0);

    // The plug-in's input holds a block's worth of messages: the rest follow in the next blocks,
    // in order, none lost.
    const auto perBlock = (size_t) (EventCapacity::midiBytes / (EventCapacity::midiHeaderBytes + 3));
    EXPECT_EQ (plugin.received.size(), perBlock);
    h.run (4);
    ASSERT_EQ (plugin.received.size(), 2064u);
    EXPECT_TRUE (plugin.received[0].isAllNotesOff());
    size_t i = 0, outOfOrder = 0;
    for (const auto m : inbound)
        outOfOrder += plugin.received[i++].getDescription() == m.getMessage().getDescription() ? 0 : 1;
    EXPECT_EQ (outOfOrder, 0u);
    EXPECT_TRUE (h.nodeOf (plugin).getInboundMidiCopy().isEmpty());
    EXPECT_EQ (h.nodeOf (plugin).getNumRefusedEvents(), 0u);

    // The port's messages come out in the next block, whole, at its start; the note queued
    // before the panic does not.
    ASSERT_EQ (port->messages.size(), 2064u);
    EXPECT_TRUE (port->messages[0].isAllNotesOff());
    EXPECT_TRUE (port->messages[1].isNoteOff());
    EXPECT_EQ (port->messages.back().getTimeStamp(), 0.0);
    EXPECT_EQ (out.getMessageQueue().getNumRefused(), 0);
    EXPECT_TRUE (aggregated.getMessageQueue().isEmpty());   // no panic step for the aggregated node
}

TEST (AudioProcessorGraph, EditsFromOtherThreadsAreBroughtToTheMessageThread)
{
    H h;
    std::atomic<bool> ranOnMessageThread { false };
    juce::Thread::launch ([&]
    {
        h.graph.performEdit ([&] (AudioProcessorGraph& g)
        {
            ranOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
            g.addNode (std::make_unique<PassBlock>());
        });
    });

    EXPECT_TRUE (pumpUntil ([&] { return h.graph.getNumNodes() == 1; }));
    EXPECT_TRUE (ranOnMessageThread);
}

TEST (AudioProcessorGraph, RemovingADeviceNodeWhileRenderingIsSafe)
{
    H h ({ 44100.0, 64, 2, 2 });
    auto& in = h.addDevice (AudioGraphIOProcessor::audioInputNode);
    auto& out = h.addDevice (AudioGraphIOProcessor::audioOutputNode);
    h.connect (in, 0, out, 0);
    h.input = [] (int, juce::int64) { return 0.25f; };
    h.prepare();
    h.run (1);
    EXPECT_FLOAT_EQ (h.output[0].back(), 0.25f);

    // The audio thread keeps rendering while the message thread removes both device nodes.
    std::atomic<bool> stop { false };
    auto renderer = std::thread ([&]
    {
        const deduvave::ScopedAudioThread audioThread;
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        while (! stop)
            h.graph.processBlock (buffer, midi);
    });

    Graph::Node::Ptr keep (&h.nodeOf (in));
    h.graph.removeNode (h.idOf (in));
    h.graph.removeNode (h.graph.getNode (0)->nodeID);
    h.settle (50);
    stop = true;
    renderer.join();
    EXPECT_EQ (h.graph.getNumNodes(), 0);
    EXPECT_EQ (in.getParentGraph(), nullptr);   // cleared once no sequence ran the node any more
}

TEST (AudioProcessorGraph, ClearingWhileRenderingFreesEveryNodeAtOnceAndPlaysSilenceUntilTheRebuild)
{
    // A block that says when it is destroyed.
    struct Counted : PassBlock
    {
        explicit Counted (std::atomic<int>& liveToUse) : live (liveToUse)  { ++live; }
        ~Counted() override                                                { --live; }
        std::atomic<int>& live;
    };

    std::atomic<int> live { 0 };
    H h ({ 44100.0, 64, 2, 2 });
    auto& in = h.addDevice (AudioGraphIOProcessor::audioInputNode);
    auto& out = h.addDevice (AudioGraphIOProcessor::audioOutputNode);
    auto& first = h.add<Counted> (live);
    auto& second = h.add<Counted> (live);
    h.connect (in, 0, first, 0);
    h.connect (first, 0, out, 0);
    h.connect (in, 0, second, 0);
    h.input = [] (int, juce::int64) { return 0.25f; };
    h.prepare();
    h.run (1);
    ASSERT_FLOAT_EQ (h.output[0].back(), 0.25f);
    ASSERT_EQ (live.load(), 2);

    std::atomic<bool> stop { false }, sawSilence { false };
    auto renderer = std::thread ([&]
    {
        const deduvave::ScopedAudioThread audioThread;
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        while (! stop)
        {
            for (int c = 0; c < 2; ++c)
                buffer.clear (c, 0, 64), buffer.setSample (c, 0, 0.25f);
            h.graph.processBlock (buffer, midi);
            if (buffer.getMagnitude (0, 64) == 0.0f)
                sawSilence = true;
        }
    });

    // Every node is gone before clear returns, with no message delivered: a project that
    // replaces them is made in the heap they leave.
    h.graph.clear();
    EXPECT_EQ (live.load(), 0);
    EXPECT_EQ (h.graph.getNumNodes(), 0);
    EXPECT_TRUE (pumpUntil ([&] { return sawSilence.load(); }));

    // The rebuild afterwards is of an empty graph; new nodes play once it has run.
    h.settle();
    stop = true;
    renderer.join();
    auto& again = h.add<Counted> (live);
    auto& in2 = h.addDevice (AudioGraphIOProcessor::audioInputNode);
    auto& out2 = h.addDevice (AudioGraphIOProcessor::audioOutputNode);
    h.connect (in2, 0, again, 0);
    h.connect (again, 0, out2, 0);
    h.settle();
    h.run (1);
    EXPECT_FLOAT_EQ (h.output[0].back(), 0.25f);
    EXPECT_EQ (live.load(), 1);
}

TEST (AudioProcessorGraph, PendingNotificationsAndVisibleEndsOutliveTheirNodesSafely)
{
    juce::StringArray journal;
    H h;
    auto& a = h.add<HookBlock> ("A", journal);
    auto& b = h.add<FakeHostedPlugin> (0, 0, 0);
    auto& c = h.add<HookBlock> ("C", journal);
    auto& shown = h.add<PassBlock>();
    Graph::Connection ab ({ h.idOf (a), H::midi (0) }, { h.idOf (b), H::midi (0), h.idOf (shown), H::midi (0) });
    ASSERT_TRUE (h.graph.addConnection (ab));
    ASSERT_TRUE (h.connect (b, H::midi (0), c, H::midi (0)));
    h.settle();

    // The node the canvas showed as an end goes; the wire stays and still lists its visible end.
    h.graph.removeNode (h.idOf (shown));
    h.settle();
    ASSERT_EQ (h.graph.getConnections().size(), 2u);

    // A removal is posted, then everything is cleared before it runs.
    h.graph.removeNode (h.idOf (b));
    h.graph.clear();
    h.settle();
    EXPECT_EQ (h.graph.getNumNodes(), 0);
    EXPECT_TRUE (h.graph.getConnections().empty());
}

TEST (AudioProcessorGraph, RemovingTheLastValueWireGivesTheBlockAZeroInItsNextRun)
{
    struct Recorder : PassBlock
    {
        Recorder() : PassBlock (0, 0, 1, 0, "Recorder") {}
        void processBlockInternal (juce::AudioBuffer<float>& a, MidiBuffers& m, ValueBuffers& v) override
        {
            takeInputs (a, m, v);
            auto& in = *internalValueBuffers[0];
            for (int k = 0; k < in.getNumEvents(); ++k)
                seen.push_back (in.getValue (k));
            in.clearQuick();
        }
        std::vector<double> seen;
    };

    H h;
    auto& src = h.add<SourceBlock> (0, 0, 1);
    auto& rec = h.add<Recorder>();
    h.connect (src, H::value (0), rec, H::value (0));
    src.scheduleValue (0, 0.5, 10);
    h.prepare();
    h.run (1);
    EXPECT_EQ (rec.seen, (std::vector<double> { 0.5 }));

    h.disconnect (src, H::value (0), rec, H::value (0));
    h.settle();
    h.run (1);
    EXPECT_EQ (rec.seen, (std::vector<double> { 0.5, 0.0 }));
}

TEST (AudioProcessorGraph, ANodeMovedToAnotherGraphKeepsThePlayHeadItWasGiven)
{
    H a, b;
    auto& block = a.add<PassBlock>();
    b.add<PassBlock>();
    a.prepare();
    b.prepare();
    a.run (1);

    // Out of one prepared graph and into another before the first one's rebuild retires it.
    Graph::Node::Ptr node (&a.nodeOf (block));
    ASSERT_TRUE (a.graph.removeNode (node->nodeID));
    b.graph.adoptNode (node);
    b.graph.rebuildNow();
    b.run (1);
    auto* given = block.getPlayHead();
    ASSERT_NE (given, nullptr);

    a.graph.rebuildNow();   // the first graph's rebuild lets its leaving nodes go
    b.run (1);
    EXPECT_EQ (block.getPlayHead(), given);
}

namespace
{
    /** A block whose reset and non-realtime switch wait until the audio thread has finished
        further callbacks: they can only finish if no lock the callback takes is held meanwhile. */
    class WaitsForCallbacks : public PassBlock
    {
    public:
        void reset() override                         { sawCallbacks = waitForCallbacks(); }
        void setNonRealtime (bool b) noexcept override
        {
            PassBlock::setNonRealtime (b);
            sawCallbacks = waitForCallbacks();
        }

        bool waitForCallbacks()
        {
            const auto start = callbacks->load();
            waiting = true;
            const auto deadline = juce::Time::getMillisecondCounter() + 10000;
            while (callbacks->load() < start + 3 && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (1);
            waiting = false;
            return callbacks->load() >= start + 3;
        }

        std::atomic<int>* callbacks = nullptr;
        std::atomic<bool> waiting { false };
        bool sawCallbacks = false;
    };
}

TEST (AudioProcessorGraph, CallbacksGoOnWhileNodesResetOrSwitchToNonRealtime)
{
    H h ({ 48000.0, 64, 2, 2 });
    auto& block = h.add<WaitsForCallbacks>();
    std::atomic<int> callbacks { 0 };
    std::atomic<bool> stop { false };
    block.callbacks = &callbacks;
    h.prepare();

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> in (2, 64), out (2, 64);
        in.clear();
        while (! stop.load())
        {
            // The device's way in: the player takes the graph's callback lock, then its render lock.
            h.player.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, 64, {});
            ++callbacks;
            juce::Thread::sleep (1);
        }
    });

    h.graph.reset();
    EXPECT_TRUE (block.sawCallbacks) << "the callback waited for a node's reset";

    block.sawCallbacks = false;
    h.graph.setNonRealtime (true);
    EXPECT_TRUE (block.sawCallbacks) << "the callback waited for the switch to non-realtime";
    EXPECT_TRUE (block.isNonRealtime());

    stop = true;
    audio.join();

    // The sequences are back: the graph renders its block again.
    const auto runs = block.runs;
    h.run (2);
    EXPECT_EQ (block.runs, runs + 2);
}

namespace
{
    /** One clock for a block's runs and its end, so the order between them is plain. */
    struct LifeClock
    {
        std::atomic<int> ticks { 0 }, lastRun { 0 }, freedAt { 0 }, runsAfterFree { 0 };
        std::atomic<bool> freedOnMessageThread { false };
    };

    /** Passes its audio channel through and marks every run and its destruction on a clock. */
    class WatchedBlock : public PassBlock
    {
    public:
        explicit WatchedBlock (LifeClock& c) : PassBlock (1, 0, 0, 0, "Watched"), clock (c) {}

        ~WatchedBlock() override
        {
            clock.freedOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
            clock.freedAt = ++clock.ticks;
        }

        using PassBlock::processBlockInternal;
        void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override
        {
            if (clock.freedAt.load() != 0)
                ++clock.runsAfterFree;
            clock.lastRun = ++clock.ticks;
        }

    private:
        LifeClock& clock;
    };
}

/** Edits never stop the callback: it renders the sequence it has until the rebuilt one is swapped
    in. A removed block keeps sounding until then, and its node is freed on the message thread
    after the last callback that ran it. */
TEST (AudioProcessorGraph, ARemovedBlockSoundsUntilTheSwapAndIsFreedAfterTheLastCallbackThatRanIt)
{
    constexpr int rounds = 12;
    std::vector<std::unique_ptr<LifeClock>> clocks;   // outlive the harness, whose nodes mark them
    for (int i = 0; i < rounds; ++i)
        clocks.push_back (std::make_unique<LifeClock>());

    H h ({ 48000.0, 64, 1, 1 });
    auto& src = h.add<SourceBlock> (1, 0, 0);
    auto& out = h.addDevice (AudioGraphIOProcessor::audioOutputNode);
    src.setLevel (0, 0.5f);
    h.connect (src, 0, out, 0);
    h.prepare();

    // The audio thread records the last sample of each callback: 0.5 from the untouched wire,
    // 1.0 while a watched block adds its copy; never silence.
    std::vector<float> lastSamples (200000, -1.0f);
    std::atomic<int> numCallbacks { 0 };
    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> in (1, 64), o (1, 64);
        in.clear();
        while (! stop.load() && numCallbacks.load() < (int) lastSamples.size())
        {
            h.player.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 1, o.getArrayOfWritePointers(), 1, 64, {});
            lastSamples[(size_t) numCallbacks.load()] = o.getSample (0, 63);
            ++numCallbacks;
            juce::Thread::sleep (1);
        }
    });

    auto waitFor = [] (auto&& condition)
    {
        for (int i = 0; i < 2000 && ! condition(); ++i)
            juce::Thread::sleep (1);
        return condition();
    };

    int ranAfterRemoval = 0;

    for (auto& clock : clocks)
    {
        auto& watched = h.add<WatchedBlock> (*clock);
        const auto id = h.idOf (watched);
        h.connect (src, 0, watched, 0);
        h.connect (watched, 0, out, 0);
        ASSERT_TRUE (pumpUntil ([&] { return clock->lastRun.load() > 0; }));

        ASSERT_TRUE (h.graph.removeNode (id));
        const auto ranBefore = clock->lastRun.load();

        // Until the rebuild is swapped in, the running sequence still has the block and its wires.
        if (h.graph.getPendingChangeCount() > 0 && waitFor ([&] { return clock->lastRun.load() > ranBefore; }))
            ++ranAfterRemoval;

        EXPECT_EQ (clock->freedAt.load(), 0) << "freed while the running sequence still had it";
        ASSERT_TRUE (pumpUntil ([&] { return clock->freedAt.load() != 0; }));
    }

    stop = true;
    audio.join();

    EXPECT_GT (ranAfterRemoval, rounds / 2) << "the removed blocks should have run on until the rebuild";

    for (auto& clock : clocks)
    {
        EXPECT_EQ (clock->runsAfterFree.load(), 0);
        EXPECT_GT (clock->freedAt.load(), clock->lastRun.load());
        EXPECT_TRUE (clock->freedOnMessageThread.load());
    }

    // From the first sound on, every callback sounded.
    const auto total = numCallbacks.load();
    int first = 0;
    while (first < total && lastSamples[(size_t) first] <= 0.0f)
        ++first;
    ASSERT_LT (first, total);

    int silent = 0, other = 0;
    for (int i = first; i < total; ++i)
    {
        const auto v = lastSamples[(size_t) i];
        silent += v == 0.0f ? 1 : 0;
        other += (v != 0.0f && v != 0.5f && v != 1.0f) ? 1 : 0;
    }

    EXPECT_EQ (silent, 0) << "of " << total - first << " callbacks";
    EXPECT_EQ (other, 0);
}

namespace
{
    /** Passes one audio channel through in place; its pin-change hook adds a value pin each way. */
    class PinChangingPass : public InternalPlugin
    {
    public:
        PinChangingPass()
            : InternalPlugin ("Changing", 0, 0, 4, 4, {}, {}, {}, {}, BusesProperties().withInput ("In", juce::AudioChannelSet::mono())
                                                                                       .withOutput ("Out", juce::AudioChannelSet::mono()))
        {
            numAudioIns = numAudioOuts = 1;
            getCustomActions().portsHook = [this] (const juce::String&)
            {
                numValueIns = numValueOuts = juce::jmin (4, numValueIns + 1);
                return juce::String();
            };
        }

        using InternalPlugin::processBlockInternal;
        void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers&, ValueBuffers&) override { ++runs; }

        std::atomic<int> runs { 0 };
    };
}

/** A block whose pins change waits, silent, until a sequence built for its new pins is swapped in;
    the rest of the graph plays on. Made on the message thread, the change brings the rebuild at
    once; both ways pins change: the canvas's pin-change messages and a state restored over the
    block. */
TEST (AudioProcessorGraph, ABlockWhosePinsChangeWaitsForItsSequenceWhileTheRestPlaysOn)
{
    H h ({ 48000.0, 64, 1, 1 });
    auto& src = h.add<SourceBlock> (2, 0, 0);
    auto& changing = h.add<PinChangingPass>();
    auto& out = h.addDevice (AudioGraphIOProcessor::audioOutputNode);
    src.setLevel (0, 0.5f);
    src.setLevel (1, 0.25f);
    h.connect (src, 0, out, 0);
    h.connect (src, 1, changing, 0);
    h.connect (changing, 0, out, 0);
    h.prepare();
    h.run (1);
    ASSERT_FLOAT_EQ (h.output[0].back(), 0.75f);

    const auto id = h.idOf (changing);
    auto& node = h.nodeOf (changing);
    const auto* before = h.graph.getFloatSequence();

    // As the block's canvas item hands the change over: the hook runs with the first message,
    // the node is held and the graph rebuilds for the new pins before the next callback.
    EXPECT_TRUE (PinKindChange::handleMessage (h.graph, id, "refreshPorts"));
    EXPECT_EQ (changing.getNumValueIns(), 1);
    EXPECT_NE (node.getPinLayout(), 0u);
    EXPECT_NE (h.graph.getFloatSequence(), before);
    const auto runs = changing.runs.load();
    h.run (1);
    EXPECT_FLOAT_EQ (h.output[0].back(), 0.75f);
    EXPECT_EQ (changing.runs.load(), runs + 1);
    EXPECT_TRUE (PinKindChange::handleMessage (h.graph, id, "postRefreshPorts"));

    // A restored state rebuilds the pins through the same hook, and the graph with them.
    const auto layout = node.getPinLayout();
    juce::MemoryBlock state;
    changing.getStateInformation (state);
    changing.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (changing.getNumValueIns(), 2);
    EXPECT_EQ (node.getPinLayout(), layout + 1);
    h.run (1);
    EXPECT_FLOAT_EQ (h.output[0].back(), 0.75f);
    EXPECT_EQ (changing.runs.load(), runs + 2);

    // Held by a change the running sequence has not caught up with (as while a hook runs on the
    // message thread during a callback), the block is silent and the rest plays on.
    node.holdUntilNextSequence();
    h.run (1);
    EXPECT_FLOAT_EQ (h.output[0].back(), 0.5f);
    EXPECT_EQ (changing.runs.load(), runs + 2);
    h.graph.rebuildNow();
    h.run (1);
    EXPECT_FLOAT_EQ (h.output[0].back(), 0.75f);
}

TEST (AudioProcessorGraph, OnlyThePreparedPrecisionHasASequenceAndASwitchRendersInTheOther)
{
    H h ({ 44100.0, 64, 2, 2 });
    auto& in = h.addDevice (AudioGraphIOProcessor::audioInputNode);
    auto& out = h.addDevice (AudioGraphIOProcessor::audioOutputNode);
    auto& pass = h.add<PassBlock> (1, 1, 0, 0, "pass");
    h.connect (in, 0, pass, 0);
    h.connect (pass, 0, out, 0);
    h.input = [] (int, juce::int64) { return 0.25f; };

    // Each way, as the menu switches it: the player prepares the graph again, which rebuilds.
    for (const bool inDouble : { false, true, false })
    {
        SCOPED_TRACE (inDouble ? "double" : "single");
        h.options.doublePrecision = inDouble;
        h.player.setDoublePrecisionProcessing (inDouble);
        h.prepare();
        EXPECT_EQ (h.graph.getFloatSequence() != nullptr, ! inDouble);
        EXPECT_EQ (h.graph.getDoubleSequence() != nullptr, inDouble);

        h.output.assign (2, {});
        h.run (2);
        ASSERT_FALSE (h.output[0].empty());
        EXPECT_FLOAT_EQ (h.output[0].back(), 0.25f);
    }
}
