/*
 * Runs the whole family of routing blocks together and checks that rendering allocates no memory
 * once warm, both undisturbed and while another thread edits the blocks. BusyGraph wires one block
 * of each type between a shared source and sink. A test schedules its input and reserves the
 * sink's records up front, renders some blocks to warm up, and only then starts counting
 * allocations. Schedule and reserve must cover each block rendered, warm-up included.
 */
#include "RoutingGraph.h"

#include "blocks/macro/Macro.h"
#include "blocks/midi/MIDIPatchbay.h"
#include "blocks/midi/MidiSwitch.h"
#include "engine/graph/TeleportLinks.h"
#include "engine/threads/ThreadChecks.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

#include <thread>

namespace deduvave::test
{
namespace
{

/** Every type of the family in one graph, each fed on every input and read on every output,
    with a Send joined to a Receive. */
struct BusyGraph : RoutingGraph
{
    BusyGraph() : RoutingGraph ({ 48000.0, 64, false, 1 })
    {
        source.setLevel (0, 0.5f);

        for (auto& type : routingTypes)
        {
            auto& block = make (type);
            blocks.push_back (&block);
            // The shared name is what joins the Send to the Receive; both have the default kind,
            // so the update below finds one link.
            nodeOf (block).setProperty ("displayName", "Busy", false);
            for (int i = 0; i < block.getNumMidiIns(); ++i)
                wire (source, GraphHarness::midi (i), block, GraphHarness::midi (i));
            for (int j = 0; j < block.getNumMidiOuts(); ++j)
                wire (block, GraphHarness::midi (j), sink, GraphHarness::midi (j));
            if (block.getNumAudioIns() > 0)
            {
                wire (source, 0, block, 0);
                wire (block, 0, sink, 0);
            }
            if (block.getNumValueIns() > 0)
            {
                wire (source, GraphHarness::value (0), block, GraphHarness::value (0));
                wire (block, GraphHarness::value (0), sink, GraphHarness::value (0));
            }
        }
        EXPECT_EQ (TeleportLinks::update (graph), 1);
        settle (5);
        prepare();
    }

    /** Notes, controllers matching the default conditions, clock and a value on every input,
        every block, for blocks [from, to). */
    void schedule (juce::int64 from, juce::int64 to)
    {
        // The offsets assume blocks of 64 samples: block 2 gets its note-on at 131 and its
        // note-off at 191, its last sample.
        for (auto b = from; b < to; ++b)
            for (int port = 0; port < 8; ++port)
            {
                source.scheduleMidi (port, juce::MidiMessage::noteOn (1, 60 + port, 0.5f), b * 64 + 3);
                source.scheduleMidi (port, juce::MidiMessage::controllerEvent (1, 7, (int) (b % 128)), b * 64 + 20);
                source.scheduleMidi (port, juce::MidiMessage::midiClock(), b * 64 + 40);
                source.scheduleMidi (port, juce::MidiMessage::noteOff (1, 60 + port), b * 64 + 63);
            }
        for (auto b = from; b < to; ++b)
            source.scheduleValue (0, (double) b, (double) (b * 64 + 5));
    }

    // These initialisers run after the base graph is built and before the constructor body, which
    // wires to both.
    SourceBlock& source = add<SourceBlock> (1, 8, 1);
    SinkBlock& sink = add<SinkBlock> (1, 8, 1);
    // In the order of routingTypes, which the tests rely on when they pick blocks by index.
    std::vector<InternalPlugin*> blocks;
};

TEST (MidiRoutingSteadyState, EveryTypeRendersWithoutAllocatingOnceWarm)
{
    BusyGraph g;
    g.schedule (0, 400);
    RoutingGraph::reserve (g.sink, 400, 64);

    g.render (100 * 64);   // warm-up
    // The buffers are created before the counter starts, so their own allocations are not counted.
    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi;
    {
        const ScopedAllocationCounter allocations;
        // Blocks 100 to 399 follow the 100 of the warm-up and use up exactly the 400 scheduled.
        for (int b = 100; b < 400; ++b)
            GraphHarness::render (g.graph, audio, midi);
        EXPECT_EQ (allocations.getCount(), 0u);
    }
    // Guards against a pass in which nothing flowed through the graph.
    EXPECT_GT (g.sink.midi[0].size(), 1000u) << "the blocks were busy";
}

/** The audio thread renders without pause while the message thread edits what the blocks read:
    crosspoints, conditions, a Send's kind (a pin change) and a macro's ports. */
TEST (MidiRoutingSteadyState, EditsOnTheMessageThreadWhileTheAudioThreadRenders)
{
    BusyGraph g;
    g.schedule (0, 4000);
    RoutingGraph::reserve (g.sink, 4000, 64);
    g.render (20 * 64);   // warm-up on this thread

    // The indexes follow routingTypes: 3 is the 4x4 patchbay, 1 the 1->2 switch, 5 the Send, 7 the
    // macro and 8 its MIDI input. A reference cast throws if that order changes.
    auto& patchbay = dynamic_cast<MIDIPatchbay4&> (*g.blocks[3]);
    auto& switch12 = dynamic_cast<Switch1_2&> (*g.blocks[1]);
    auto& send = *g.blocks[5];
    auto& macro = dynamic_cast<Macro&> (*g.blocks[7]);
    auto& port = *g.blocks[8];

    std::atomic<bool> stop { false };
    std::atomic<int> rendered { 0 };
    std::atomic<size_t> audioAllocations { 0 };
    std::atomic<int> positionsSeen { 0 };

    std::thread audioThread ([&]
    {
        // As the device drives it: through the player, which honours a suspension.
        juce::AudioBuffer<float> in (2, 64), out (2, 64);
        in.clear();
        const ScopedAllocationCounter allocations;
        // With the 20 warm-up blocks this stays at or below 3920, inside the 4000 scheduled and
        // reserved. Callbacks made during a suspension count too.
        while (! stop.load() && rendered.load() < 3900)
        {
            g.player.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, 64, {});
            ++rendered;
        }
        audioAllocations = allocations.getCount();
    });

    PinChangeRelay relay (g, send);
    // Stops well before the audio thread's own limit, so the edits overlap with rendering; the
    // round limit ends the loop if rendering is slow.
    for (int round = 0; rendered.load() < 3000 && round < 400; ++round)
    {
        // 16 and 3 share no factor, so each crosspoint is switched both on and off over 48 rounds.
        patchbay.crosspoints[(size_t) (round % 16)]->setValueNotifyingHost (round % 3 == 0 ? 1.0f : 0.0f);
        switch12.conditionA.channel().setValueNotifyingHost (switch12.conditionA.channel().convertTo0to1 ((float) (1 + round % 2)));
        positionsSeen += switch12.getPosition() == 0 || switch12.getPosition() == 1 ? 1 : 0;

        if (round % 10 == 0)
        {
            // Rounds 0, 20, 40 switch to value and rounds 10, 30, 50 back to MIDI; settle follows
            // each change before the next edit.
            send.setProperty ("SignalType", round % 20 == 0 ? (int) valueSignal : (int) midiSignal, true);
            relay.settle();
        }
        if (round % 7 == 0)
        {
            // Rounds 0, 14, 28 put the port into the macro and rounds 7, 21, 35 take it out. The
            // pins are updated after the property has changed.
            g.nodeOf (port).setProperty ("parentMacro", round % 14 == 0 ? (int) g.idOf (macro).uid : 0, false);
            MacroPins::update (g.graph, g.idOf (macro));
        }
        pumpMessages (1);
    }
    stop = true;
    // The allocation count is stored as the thread ends, so it may be read only after the join.
    audioThread.join();

    EXPECT_GT (rendered.load(), 100);
    EXPECT_EQ (audioAllocations.load(), 0u);
    EXPECT_GT (positionsSeen.load(), 0);
    EXPECT_FALSE (g.graph.isSuspended());
    EXPECT_EQ (PinKindChange::getNumChangesUnderWay (g.graph), 0);

    // Afterwards the Send takes MIDI again and is joined to its Receive again.
    send.setProperty ("SignalType", (int) midiSignal, true);
    // The loop may have ended with the Send on value, for instance at round 25, so the kind is set
    // explicitly.
    relay.settle();
    EXPECT_EQ (send.getNumMidiIns(), 1);
    EXPECT_EQ (TeleportLinks::update (g.graph), 1);
}

} // namespace
} // namespace deduvave::test
