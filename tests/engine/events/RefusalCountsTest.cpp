// What a node refused, as the user is shown it: by where it happened (a device's intake, a
// buffer's room, a block's hand-over queue), from zero after a reset, while the counters that
// the log and the room sizing read go on untouched.
#include <gtest/gtest.h>

#include "engine/events/MidiIntake.h"
#include "support/GraphHarness.h"

using namespace deduvave;
using namespace deduvave::test;

namespace
{
    using RefusalH = GraphHarness;
    using RefusalIO = AudioGraphIOProcessor;

    /** A device node whose queue overflows, a block whose output overflows and whose hand-over
        queue overflows, and a quiet block between the device and nothing. */
    struct RefusalRig
    {
        RefusalRig()
            : keys (h.addDevice (RefusalIO::midiInputNode, "Keys")),
              flood (h.add<RefusingBlock>()),
              quiet (h.add<PassBlock> (0, 1, 0)),
              listener (h.add<PassBlock> (0, 1, 0))
        {
            h.connect (keys, RefusalH::midi (0), quiet, RefusalH::midi (0));
            h.connect (flood, RefusalH::midi (0), listener, RefusalH::midi (0));
            h.prepare();
        }

        GraphNode& node (const juce::AudioProcessor& p)   { return h.nodeOf (p); }

        RefusalH h { { 48000.0, 64, 0, 2 } };
        RefusalIO& keys;
        RefusingBlock& flood;
        PassBlock& quiet;
        PassBlock& listener;
    };

    void expectRefusalCounts (const GraphNode::RefusalCounts& c, std::uint32_t intake, std::uint32_t room, std::uint32_t handOvers,
                       const char* where)
    {
        EXPECT_EQ (c.deviceIntake, intake) << where;
        EXPECT_EQ (c.eventRoom, room) << where;
        EXPECT_EQ (c.handOvers, handOvers) << where;
    }
}

TEST (RefusalCounts, EachKindCountsOnItsOwnNodeThroughTheGraphAndStartsFromZeroAfterAReset)
{
    RefusalRig rig;
    rig.h.runThroughPlayer (2);

    // A device that sends faster than the graph takes: the queue's surplus.
    constexpr int extraMessages = 7;
    for (int i = 0; i < MidiIntake::shortMessageCapacity + extraMessages; ++i)
        RefusalH::queueMidi (rig.keys, juce::MidiMessage::controllerEvent (1, 7, i % 128));

    // An editor that posts faster than the block plays: the hand-over queue's surplus.
    int refusedPosts = 0;
    for (int i = 0; i < MidiHandOver::capacityBytes / 5 + 11; ++i)
        refusedPosts += rig.flood.post (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)) ? 0 : 1;
    ASSERT_GT (refusedPosts, 0);

    rig.h.runThroughPlayer (1);
    expectRefusalCounts (rig.node (rig.keys).getRefusalCounts(), extraMessages, 0, 0, "device node");
    expectRefusalCounts (rig.node (rig.flood).getRefusalCounts(), 0, 0, (std::uint32_t) refusedPosts, "hand-over");
    expectRefusalCounts (rig.node (rig.quiet).getRefusalCounts(), 0, 0, 0, "quiet block");

    // More events in one block than the output's room: the surplus of each block.
    rig.flood.perBlock = 5000;
    rig.h.runThroughPlayer (1);
    const auto perBlock = rig.node (rig.flood).getRefusalCounts().eventRoom;
    ASSERT_GT (perBlock, 0u);
    rig.h.runThroughPlayer (2);
    expectRefusalCounts (rig.node (rig.flood).getRefusalCounts(), 0, 3 * perBlock, (std::uint32_t) refusedPosts, "flood");
    EXPECT_EQ (rig.node (rig.flood).getNumRefusedEvents(), 3 * perBlock);

    // A reset starts the shown counts from zero and they count on from there.
    for (auto* p : std::initializer_list<juce::AudioProcessor*> { &rig.keys, &rig.flood })
        rig.node (*p).resetRefusalCounts();
    expectRefusalCounts (rig.node (rig.keys).getRefusalCounts(), 0, 0, 0, "device node after the reset");
    expectRefusalCounts (rig.node (rig.flood).getRefusalCounts(), 0, 0, 0, "flood after the reset");

    rig.h.runThroughPlayer (1);
    expectRefusalCounts (rig.node (rig.flood).getRefusalCounts(), 0, perBlock, 0, "flood after one more block");
    rig.keys.getMessageQueue().discard();   // what still waits goes at the next block
    rig.h.runThroughPlayer (1);
    for (int i = 0; i < MidiIntake::shortMessageCapacity + 2; ++i)
        RefusalH::queueMidi (rig.keys, juce::MidiMessage::controllerEvent (1, 7, i % 128));
    EXPECT_EQ (rig.node (rig.keys).getRefusalCounts().deviceIntake, 2u);

    // The counts the log and the room sizing compare go on.
    EXPECT_EQ (rig.node (rig.flood).getNumRefusedEvents(), 5 * perBlock);
    EXPECT_EQ (rig.keys.getMessageQueue().getNumRefused(), extraMessages + 2);
}

// A reset is what the user sees, not a new run of refusals: the log says nothing of it, and a
// node that refused nothing since gets no more room for it.
TEST (RefusalCounts, AResetNeitherLogsNorGrowsRoom)
{
    RefusalRig rig;
    rig.flood.perBlock = 5000;
    rig.h.runThroughPlayer (2);
    rig.flood.perBlock = 0;

    struct Lines : juce::Logger
    {
        void logMessage (const juce::String& m) override { lines.add (m); }
        juce::StringArray lines;
    } log;
    juce::Logger::setCurrentLogger (&log);

    rig.h.graph.reportRefusals();   // the run starts: one line, and more room
    rig.h.runThroughPlayer (1);
    rig.h.graph.reportRefusals();   // nothing new: the run's total
    const auto linesBefore = log.lines.size();
    const auto scaleBefore = rig.node (rig.flood).eventRoomScale;

    rig.node (rig.flood).resetRefusalCounts();
    rig.h.runThroughPlayer (1);
    rig.h.graph.reportRefusals();
    juce::Logger::setCurrentLogger (nullptr);

    EXPECT_EQ (linesBefore, 2);
    EXPECT_EQ (log.lines.size(), linesBefore) << log.lines.joinIntoString ("\n");
    EXPECT_EQ (rig.node (rig.flood).eventRoomScale, scaleBefore);
    EXPECT_EQ (rig.node (rig.flood).getRefusalCounts().total(), 0u);
}

// A look takes only the nodes the audio thread listed as they refused, and those whose run of
// refusals is still open: each run is told twice, a node that refused and left before the look
// is never looked at (its listing goes with it), nor is any node of a graph emptied meanwhile.
TEST (RefusalCounts, ALookTakesTheNodesThatRefusedAndForgetsThoseThatLeft)
{
    RefusalRig rig;
    auto& second = rig.h.add<RefusingBlock> (0, "Second");
    auto& leaving = rig.h.add<RefusingBlock> (0, "Leaving");
    for (auto* p : std::initializer_list<juce::AudioProcessor*> { &second, &leaving })
        rig.h.connect (*p, RefusalH::midi (0), rig.listener, RefusalH::midi (0));
    for (int i = 0; i < 300; ++i)
        rig.h.add<PassBlock> (0, 1, 0);
    rig.h.settle();

    struct BlockLines : juce::Logger
    {
        void logMessage (const juce::String& m) override
        {
            if (m.startsWith ("Block"))   // not the graph's own, where the wires merge
                lines.add (m);
        }
        juce::StringArray lines;
    } log;
    juce::Logger::setCurrentLogger (&log);

    const auto runWith = [&rig] (std::initializer_list<RefusingBlock*> refusing)
    {
        for (auto* block : refusing)
            block->perBlock = 5000;
        rig.h.runThroughPlayer (1);
        for (auto* block : refusing)
            block->perBlock = 0;
    };

    runWith ({ &rig.flood, &second });
    rig.h.graph.reportRefusals();   // two runs start
    runWith ({ &leaving });
    rig.h.graph.removeNode (rig.h.idOf (leaving));
    rig.h.settle();                 // the rebuild lets it go
    rig.h.runThroughPlayer (1);
    rig.h.graph.reportRefusals();   // both runs end
    rig.h.graph.reportRefusals();   // nothing

    runWith ({ &rig.flood });
    rig.h.graph.clear();
    rig.h.graph.reportRefusals();   // the graph is empty: nothing
    juce::Logger::setCurrentLogger (nullptr);

    const juce::StringArray expected { "Block \"Refusing\" refused", "Block \"Second\" refused",
                                       "Block \"Refusing\" stopped refusing", "Block \"Second\" stopped refusing" };
    ASSERT_EQ (log.lines.size(), expected.size()) << log.lines.joinIntoString ("\n");
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_TRUE (log.lines[i].startsWith (expected[i])) << log.lines[i];
}
