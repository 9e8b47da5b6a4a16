/*
 * Exercises Send and Receive blocks, which are joined by display name and signal kind through
 * hidden graph connections. The linking tests build a small graph, change a name or a SignalType,
 * and call TeleportLinks::update, which brings the hidden wires in line with the ones wanted and
 * returns how many links there should be. They settle or prepare the graph before reading links(),
 * since a change can still be waiting until then. The later tests run MIDI, audio and values
 * through the blocks and compare what the sinks recorded.
 */
#include "blocks/midi/RoutingGraph.h"

#include "blocks/macro/Teleport.h"
#include "engine/graph/TeleportLinks.h"

namespace deduvave::test
{
namespace
{

using TeleportGraph = RoutingGraph;
using Links = RoutingGraph::Links;

TEST (Teleports, ANewSendOrReceiveIsACompactMidiBlockWithUniversalPins)
{
    TeleportGraph g;
    for (auto* type : { "Send", "Receive" })
    {
        SCOPED_TRACE (type);
        auto& block = g.make (type);
        EXPECT_EQ (block.getName(), type);
        // 4096 is the MIDI kind, so a new block is MIDI until its SignalType is set or a wire of
        // another kind switches it.
        EXPECT_EQ ((int) block.getProperty ("SignalType"), 4096);
        EXPECT_EQ (block.getNumMidiIns(), 1);
        EXPECT_EQ (block.getNumMidiOuts(), 1);
        // Counts cannot be negative, so a sum of zero proves that none of these pins exists.
        EXPECT_EQ (block.getNumValueIns() + block.getNumValueOuts() + block.getNumAudioIns() + block.getNumAudioOuts(), 0);
        EXPECT_EQ (block.getBusCount (true) + block.getBusCount (false), 0);
        EXPECT_EQ (block.getNumInternalMidiBuffers(), 1);
        EXPECT_EQ (block.getNumInternalValueBuffers(), 1);
        // Both the input and the output can take a wire of another kind, which the switching test
        // further down relies on.
        EXPECT_TRUE (block.isUniversal (0, true) && block.isUniversal (0, false));
        EXPECT_TRUE (block.isCompactViewDefault());
        EXPECT_TRUE ((bool) block.getCustomActions().portsHook);
        EXPECT_EQ (block.getInputPinNames(), juce::StringArray ("In Port"));
        EXPECT_EQ (block.getOutputPinLabels(), juce::StringArray ("Out"));

        const auto d = block.getPluginDescriptionX();
        EXPECT_EQ (d.category, "Teleport");
        EXPECT_FALSE (d.isInstrument);
    }
}

TEST (Teleports, SignalTypeChoosesThePinsAndTheBuses)
{
    struct Case { int kind; int midi, value, audio, buses; };
    // The kinds are 8192 for values, 0 for audio and 4096 for MIDI; 12 is none of these and falls
    // back to audio. Audio is the one kind that also has a bus on each side. MIDI comes last, so
    // the block has left its starting kind and has to find its way back to it.
    const Case cases[] { { 8192, 0, 1, 0, 0 }, { 0, 0, 0, 1, 1 }, { 12, 0, 0, 1, 1 }, { 4096, 1, 0, 0, 0 } };

    TeleportGraph g;
    auto& send = g.make ("Send");
    PinChangeRelay relay (g, send);
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        send.setProperty ("SignalType", c.kind, true);
        // Setting the property asks for a pin change; settling the relay lets that request be
        // carried out before the pins are counted.
        relay.settle();
        EXPECT_EQ (send.getNumMidiIns(), c.midi);
        EXPECT_EQ (send.getNumMidiOuts(), c.midi);
        EXPECT_EQ (send.getNumValueIns(), c.value);
        EXPECT_EQ (send.getNumValueOuts(), c.value);
        EXPECT_EQ (send.getNumAudioIns(), c.audio);
        EXPECT_EQ (send.getNumAudioOuts(), c.audio);
        // Asserted and not merely expected, because the layout check below uses bus 0.
        ASSERT_EQ (send.getBusCount (true), c.buses);
        ASSERT_EQ (send.getBusCount (false), c.buses);
        if (c.buses > 0)
        {
            EXPECT_EQ (send.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::mono());
        }
        EXPECT_EQ (send.getInputPinNames(), juce::StringArray ("In Port")) << "the names stay";
        // 12 is stored as 0, so reading the property back gives a real kind and not the number
        // that was written.
        EXPECT_EQ (send.getProperty ("SignalType").toString(), juce::String (c.kind == 12 ? 0 : c.kind)) << "stored as its kind";
    }

    // The same kind again asks for nothing.
    relay.waiting.clear();
    // The last case left the block at 4096, so this writes the value it already has. The waiting
    // list was emptied first, so anything found in it would come from this call.
    send.setProperty ("SignalType", 4096, true);
    g.settle (5);
    EXPECT_TRUE (relay.waiting.isEmpty()) << relay.waiting.joinIntoString (", ");
}

TEST (Teleports, SendsFeedEveryReceiveOfTheirNameAndKindAlongHiddenWires)
{
    TeleportGraph g;
    auto& sendA = g.teleport ("Send", "A");
    auto& sendA2 = g.teleport ("Send", "A");
    // Of the four receives one matches: receiveA has both the name and the default MIDI kind of
    // the sends. The other three differ from it in one respect: case, kind or name.
    auto& receiveA = g.teleport ("Receive", "A");
    auto& lowerCase = g.teleport ("Receive", "a");
    auto& valueA = g.teleport ("Receive", "A", valueSignal);
    auto& receiveB = g.teleport ("Receive", "B");

    // The result is the number of links wanted: two sends times one matching receive.
    EXPECT_EQ (TeleportLinks::update (g.graph), 2);
    g.settle (5);
    EXPECT_EQ (g.links(), (Links { { &sendA, &receiveA }, { &sendA2, &receiveA } }))
        << "not across kinds, not across case, not to another name";

    for (auto& c : g.graph.getConnections())
    {
        EXPECT_TRUE (c.hidden);
        EXPECT_EQ (c.colour, 0u);
        EXPECT_EQ (c.source.channelIndex, 4096);
        EXPECT_FALSE (c.source.visibleNodeID.isValid());
    }

    // A name no send has: its links go at once; a matching name brings them.
    g.nodeOf (receiveA).setProperty ("displayName", "C", false);
    g.nodeOf (receiveB).setProperty ("displayName", "A", false);
    // The blocks pair by the displayName of their nodes. receiveB now has the name receiveA had,
    // so a single update has to drop two links and make two others.
    TeleportLinks::update (g.graph);
    g.settle (5);
    EXPECT_EQ (g.links(), (Links { { &sendA, &receiveB }, { &sendA2, &receiveB } }));
    // These two are in the graph to show that no link reaches them, so nothing else reads them.
    juce::ignoreUnused (lowerCase, valueA);
}

TEST (Teleports, ALinkTakenAwayAndWantedAgainBeforeTheLoopRunsStays)
{
    TeleportGraph g;
    auto& send = g.teleport ("Send", "A");
    auto& receive = g.teleport ("Receive", "A");
    TeleportLinks::update (g.graph);
    g.settle (5);
    ASSERT_EQ (g.links(), (Links { { &send, &receive } }));

    // Renamed and named back in one pass of the message loop (an undo and a redo, a script):
    // the link whose removal the first update posted is made again by the second.
    g.nodeOf (receive).setProperty ("displayName", "B", false);
    // The graph is not settled between the two updates, so the second one runs while the removal
    // is still waiting. If it took the old wire for a link already in place and added nothing, the
    // removal would then leave the blocks apart.
    TeleportLinks::update (g.graph);
    g.nodeOf (receive).setProperty ("displayName", "A", false);
    EXPECT_EQ (TeleportLinks::update (g.graph), 1);
    g.settle (5);
    EXPECT_EQ (g.links(), (Links { { &send, &receive } }));
}

TEST (Teleports, AnyValueThatIsNoKindIsAudioAndPairsWithAudio)
{
    TeleportGraph g;
    auto& send = g.teleport ("Send", "Mix", audioSignal);
    auto& receive = g.teleport ("Receive", "Mix", 12);
    // This one starts as MIDI and gets its bad value later through the property, while the receive
    // above is given 12 when it is made. Text and an unknown number must both end up as audio.
    auto& damaged = g.teleport ("Receive", "Mix");
    PinChangeRelay relay (g, damaged);
    damaged.setProperty ("SignalType", "loud", true);
    relay.settle();

    EXPECT_EQ (damaged.getNumAudioIns(), 1);
    TeleportLinks::update (g.graph);
    g.settle (5);
    EXPECT_EQ (g.links(), (Links { { &send, &receive }, { &send, &damaged } }));
}

TEST (Teleports, EveryHiddenWireThatIsNoLinkIsRemoved)
{
    TeleportGraph g;
    auto& send = g.teleport ("Send", "A");
    auto& receive = g.teleport ("Receive", "A");
    // The pin counts of the source and sink blocks are given in the order audio, MIDI, values.
    auto& other = g.add<SinkBlock> (0, 1, 0);

    // Hidden like a link, but it ends at a block that is no Receive, so update has to treat it as
    // left over.
    GraphConnection stray ({ g.idOf (send), midiSignal }, { g.idOf (other), midiSignal });
    stray.hidden = true;
    ASSERT_TRUE (g.graph.addConnection (stray));
    g.settle (5);

    TeleportLinks::update (g.graph);
    g.settle (5);
    EXPECT_EQ (g.links(), (Links { { &send, &receive } }));
    EXPECT_FALSE (g.graph.isConnected (stray));

    // Nothing to change: nothing is rebuilt.
    const auto pending = g.graph.getPendingChangeCount();
    // update still returns 1, as it counts the links wanted and not the changes made. The
    // unchanged pending count is what shows that the graph was left alone.
    EXPECT_EQ (TeleportLinks::update (g.graph), 1);
    EXPECT_EQ (g.graph.getPendingChangeCount(), pending);
}

TEST (Teleports, AHiddenWireBetweenLinkedEndsThatIsNotShapedAsALinkIsMadeAgain)
{
    // A file may hold a hidden wire between a Send and its Receive with a colour, a tension or
    // a shown end of its own: it is replaced by the plain link, never kept beside it.
    struct Case { const char* what; juce::uint32 colour; int tension; bool visibleSource, visibleDestination; };
    const Case cases[] = {
        { "coloured", 0xff00ff00, 0, false, false },
        { "with a tension", 0, 120, false, false },
        { "its source shown by another block", 0, 0, true, false },
        { "its destination shown by another block", 0, 0, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TeleportGraph g;
        auto& send = g.teleport ("Send", "A");
        auto& receive = g.teleport ("Receive", "A");
        auto& other = g.add<SinkBlock> (0, 1, 0);

        // An end is a node and a channel, followed by the node and channel of the block that shows
        // it instead. An invalid NodeID with -1 means that no other block shows it.
        GraphConnection odd ({ g.idOf (send), midiSignal, c.visibleSource ? g.idOf (other) : NodeID(), c.visibleSource ? (int) midiSignal : -1 },
                             { g.idOf (receive), midiSignal, c.visibleDestination ? g.idOf (other) : NodeID(), c.visibleDestination ? (int) midiSignal : -1 });
        odd.hidden = true;
        odd.colour = c.colour;
        odd.tension = c.tension;
        ASSERT_TRUE (g.graph.addConnection (odd));
        g.settle (5);

        EXPECT_EQ (TeleportLinks::update (g.graph), 1);
        g.settle (5);
        EXPECT_EQ (g.links(), (Links { { &send, &receive } }));

        const auto connections = g.graph.getConnections();
        // One connection and not two: the odd wire is gone and the plain link has taken its place.
        // The assertion also guards the call to front() below.
        ASSERT_EQ (connections.size(), 1u);
        const auto& link = connections.front();
        EXPECT_TRUE (link.hidden);
        EXPECT_EQ (link.colour, 0u);
        EXPECT_EQ (link.tension, 0);
        EXPECT_FALSE (link.source.visibleNodeID.isValid());
        EXPECT_FALSE (link.destination.visibleNodeID.isValid());

        // Now in place: a second update changes nothing.
        const auto pending = g.graph.getPendingChangeCount();
        EXPECT_EQ (TeleportLinks::update (g.graph), 1);
        EXPECT_EQ (g.graph.getPendingChangeCount(), pending);
    }
}

TEST (Teleports, TheFirstWireOfAnotherKindSwitchesBothPinsAndTheLinksFollow)
{
    TeleportGraph g;
    auto& values = g.add<SourceBlock> (0, 0, 1);
    auto& send = g.teleport ("Send", "Tp");
    auto& receive = g.teleport ("Receive", "Tp", valueSignal);
    auto& sink = g.add<SinkBlock> (0, 0, 1);
    g.wire (receive, GraphHarness::value (0), sink, GraphHarness::value (0));
    g.prepare();
    EXPECT_EQ (TeleportLinks::update (g.graph), 0) << "a MIDI send and a value receive stay apart";

    // The canvas makes a wire to a universal pin with the other end's kind.
    PinChangeRelay relay (g, send);
    GraphConnection wire ({ g.idOf (values), GraphHarness::value (0) }, { g.idOf (send), GraphHarness::value (0) });
    wire.isMutable = true;
    ASSERT_TRUE (g.graph.addConnection (wire));
    // This test does not call update after the wire is added, so the new link has to come from
    // handling the pin change.
    relay.settle();

    EXPECT_EQ ((int) send.getProperty ("SignalType"), 8192);
    EXPECT_EQ (send.getNumValueIns(), 1);
    EXPECT_EQ (send.getNumValueOuts(), 1) << "the output switched with the input";
    EXPECT_EQ (send.getNumMidiIns() + send.getNumMidiOuts(), 0);
    EXPECT_EQ (g.links(), (Links { { &send, &receive } })) << "joined again for the new kind";
    EXPECT_FALSE (g.graph.isSuspended());

    // Times are absolute samples, so samplesRun is added to place the values in the next render.
    // They sit at 3 and 200 within its 256 samples, which gives the distance of 197 checked below.
    values.scheduleValue (0, 0.25, g.samplesRun + 3);
    values.scheduleValue (0, 0.75, g.samplesRun + 200);
    g.render (256);
    ASSERT_EQ (sink.values[0].size(), 2u);
    EXPECT_EQ (valuesOf (sink.values[0]), (std::vector<double> { 0.25, 0.75 }));
    EXPECT_EQ (sink.values[0][1].time - sink.values[0][0].time, 197.0);
}

TEST (Teleports, StateBringsBackTheKind)
{
    TeleportGraph g;
    // A Receive in spite of the variable's name. It is set to audio because a new block is MIDI,
    // so the restored block can become audio only through the state.
    auto& send = g.teleport ("Receive", "X", audioSignal);
    juce::MemoryBlock state;
    send.getStateInformation (state);

    auto& restored = g.make ("Receive");
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ ((int) restored.getProperty ("SignalType"), 0);
    EXPECT_EQ (restored.getNumAudioIns(), 1);
    EXPECT_EQ (restored.getBusCount (false), 1);
    EXPECT_EQ (restored.getNumMidiIns(), 0);
}

/** Source -> Send "T" -> (hidden) -> Receive "T" -> sink, and a second Receive of the name; a
    Receive of another name stays silent. */
TEST (Teleports, MidiAudioAndValuesCrossUnchangedAtEveryRateBlockSizeSplitAndPrecision)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& setup)
    {
        TeleportGraph g (setup);

        auto& source = g.add<SourceBlock> (1, 1, 1);
        auto& sink = g.add<SinkBlock> (1, 3, 2);
        source.setLevel (0, 0.5f);

        for (auto [kind, port] : { std::make_pair ((int) midiSignal, 0), std::make_pair ((int) audioSignal, 0),
                                   std::make_pair ((int) valueSignal, 0) })
        {
            // The three pairs all bear the name T and differ in kind alone, so a link across kinds
            // would show up as a wrong count.
            auto& send = g.teleport ("Send", "T", kind);
            auto& receive = g.teleport ("Receive", "T", kind);
            // The kind constant is also the channel number of the first pin of that kind, so kind
            // + port names a pin of the source and kind alone the teleport's single pin.
            g.wire (source, kind + port, send, kind);
            g.wire (receive, kind, sink, kind + port);
        }
        // Made without a kind, so it is MIDI and joins the MIDI send as its second receive: three
        // pairs and this one make the 4 links expected below. Nothing sends to U.
        auto& twin = g.teleport ("Receive", "T");
        auto& elsewhere = g.teleport ("Receive", "U");
        g.wire (twin, GraphHarness::midi (0), sink, GraphHarness::midi (1));
        g.wire (elsewhere, GraphHarness::midi (0), sink, GraphHarness::midi (2));
        EXPECT_EQ (TeleportLinks::update (g.graph), 4);
        g.prepare();

        // The first two samples, two neighbours around 1000 and the last of the 2048 samples
        // rendered, so both ends of the run are covered.
        for (juce::int64 t : { 0, 1, 999, 1000, 2047 })
        {
            source.scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 9), t);
            // The remainder keeps the controller value within 0..127: 999 gives 99 and 2047 gives
            // 47.
            source.scheduleMidi (0, juce::MidiMessage::controllerEvent (1, 7, (int) (t % 100)), t);
            source.scheduleValue (0, (double) t, (double) t);
        }
        g.render (2048);

        std::vector<juce::int64> times;
        for (auto& e : sink.midi[0])
            times.push_back (e.time);
        // Two messages were scheduled at each time, so each time appears twice. Getting back the
        // scheduled times shows that crossing a link adds no delay.
        EXPECT_EQ (times, (std::vector<juce::int64> { 0, 0, 1, 1, 999, 999, 1000, 1000, 2047, 2047 }));
        ASSERT_EQ (sink.midi[0].size(), 10u);
        EXPECT_TRUE (sink.midi[0][0].message.isNoteOn() && sink.midi[0][1].message.isController()) << "order kept";
        EXPECT_EQ (sink.midi[1].size(), 10u) << "the second receive of the name";
        EXPECT_TRUE (sink.midi[2].empty()) << "a receive with no send of its name is silent";
        EXPECT_EQ (timesOf (sink.values[0]), (std::vector<double> { 0, 1, 999, 1000, 2047 }));
        // Guards the reads at 100 and 2047 below.
        ASSERT_GE (sink.audio[0].size(), 2048u);
        EXPECT_FLOAT_EQ (sink.audio[0][100], 0.5f);
        EXPECT_FLOAT_EQ (sink.audio[0][2047], 0.5f);
    });
}

TEST (Teleports, ASendWithoutReceivePassesToItsOwnOutput)
{
    TeleportGraph g;
    auto& source = g.add<SourceBlock> (0, 1, 0);
    auto& send = g.teleport ("Send", "Alone");
    auto& sink = g.add<SinkBlock> (0, 1, 0);
    g.wire (source, GraphHarness::midi (0), send, GraphHarness::midi (0));
    g.wire (send, GraphHarness::midi (0), sink, GraphHarness::midi (0));
    // There is no Receive to link, so update is not called. The Send's own output is wired to the
    // sink as with an ordinary block.
    g.prepare();
    source.scheduleMidi (0, juce::MidiMessage::noteOn (3, 1, (juce::uint8) 1), 77);
    g.render (256);
    ASSERT_EQ (sink.midi[0].size(), 1u);
    EXPECT_EQ (sink.midi[0][0].time, 77);
}

} // namespace
} // namespace deduvave::test
