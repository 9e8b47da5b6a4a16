/*
 * Checks how the graph turns nodes and wires into a render sequence, and what running that
 * sequence gives: order, buffer slots, copies, merges, delays, event times and pin activity. Tests
 * add blocks to a harness, wire them, prepare, schedule events at absolute sample positions, run
 * callbacks and read what the sinks recorded. Some also build a second plan from the same nodes to
 * look at its operations, leaving the running one alone. The varied graphs at the end compare
 * operations, order and rendered result as one text, so a changed slot shows there even when the
 * output stays equal.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <map>

#include "engine/block/PassesDataThrough.h"
#include "engine/graph/RenderSequenceBuilder.h"
#include "engine/block/RestsWithoutEvents.h"
#include "support/GraphHarness.h"
#include "support/TestBlock.h"

using namespace deduvave;
using namespace deduvave::test;
using H = GraphHarness;
using OpKind = RenderPlan::OpKind;

namespace
{
    /** Empties its MIDI and value inputs in place, so a consumer after it sees nothing unless it got a copy. */
    class EaterBlock : public PassBlock
    {
    public:
        EaterBlock() : PassBlock (0, 1, 1, 0, "Eater") {}
        void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers& m, ValueBuffers& v) override
        {
            // This override replaces the one in PassBlock, so the run has to be counted here.
            ++runs;
            // Each buffer serves as input and output, so clearing it empties what the block sends
            // on and also what another reader of the same slot would find.
            m[0]->clear();
            v[0]->clearQuick();
        }
    };

    /** Wires MIDI port 0 and value pin 0 of each processor to the next. */
    void chainMidiAndValues (H& h, std::initializer_list<const juce::AudioProcessor*> chain)
    {
        // The first processor has nothing before it, so a list of n processors gets n - 1 pairs of
        // wires, and a list of one gets none.
        const juce::AudioProcessor* previous = nullptr;
        for (auto* p : chain)
        {
            if (previous != nullptr)
            {
                h.connect (*previous, H::midi (0), *p, H::midi (0));
                h.connect (*previous, H::value (0), *p, H::value (0));
            }
            previous = p;
        }
    }

    std::vector<juce::String> orderNames (const AudioProcessorGraph& g)
    {
        // Needs a graph that has been prepared: the running sequence is dereferenced without a
        // check.
        std::vector<juce::String> names;
        for (auto* n : g.getFloatSequence()->getOrder())
            names.push_back (n->getProcessor()->getName());
        return names;
    }

    int countOps (const RenderPlan& plan, OpKind kind)
    {
        return (int) std::count_if (plan.ops.begin(), plan.ops.end(), [kind] (auto& op) { return op.kind == kind; });
    }

    // The result refers into the plan, so keep the plan in a variable for as long as the step is
    // used. A processor without a step throws, which ends the test at once instead of handing back
    // a null to check.
    const RenderPlan::Process& processOf (const RenderPlan& plan, const juce::AudioProcessor& p)
    {
        for (auto& step : plan.processes)
            if (step.node->getProcessor() == &p)
                return step;
        throw std::logic_error ("not in plan");
    }
}

TEST (RenderSequence, NodesRunAfterTheNodesThatFeedThemWhateverTheOrderTheyWereAdded)
{
    H h;
    // Added in the reverse of the order they must run in, so keeping the order of adding would
    // fail.
    auto& n3 = h.add<PassBlock> (0, 1, 0, 0, "N3");
    auto& n2 = h.add<PassBlock> (0, 1, 0, 0, "N2");
    auto& n1 = h.add<PassBlock> (0, 1, 0, 0, "N1");
    ASSERT_TRUE (h.connect (n1, H::midi (0), n2, H::midi (0)));
    ASSERT_TRUE (h.connect (n2, H::midi (0), n3, H::midi (0)));
    h.prepare();

    EXPECT_EQ (orderNames (h.graph), (std::vector<juce::String> { "N1", "N2", "N3" }));
}

TEST (RenderSequence, OrderingKeepsTheInsertionRuleOnBranchyGraphs)
{
    // Added A, Q, P2, P1 with Q -> P1 -> A and P2 -> A: each node goes just before the first
    // placed node it feeds, so Q lands before A first, then P2 and P1 between Q and A.
    H h;
    // Placed one by one: A; then Q, A, since Q feeds A through P1; then Q, P2, A; then Q, P2, P1,
    // A; and B at the end. The order of these lines matters: adding P1 before P2 would swap the
    // two in the expected list.
    auto& a  = h.add<PassBlock> (0, 1, 0, 0, "A");
    auto& q  = h.add<PassBlock> (0, 1, 0, 0, "Q");
    auto& p2 = h.add<PassBlock> (0, 1, 0, 0, "P2");
    auto& p1 = h.add<PassBlock> (0, 1, 0, 0, "P1");
    h.add<PassBlock> (0, 1, 0, 0, "B");   // unwired: it goes last
    h.connect (q, H::midi (0), p1, H::midi (0));
    h.connect (p1, H::midi (0), a, H::midi (0));
    h.connect (p2, H::midi (0), a, H::midi (0));
    h.prepare();

    EXPECT_EQ (orderNames (h.graph), (std::vector<juce::String> { "Q", "P2", "P1", "A", "B" }));
}

TEST (RenderSequence, AChainProcessesInPlaceInOneMidiSlot)
{
    H h;
    auto& src = h.add<SourceBlock> (0, 1, 0);
    auto* prev = static_cast<juce::AudioProcessor*> (&src);
    // Each block has a single reader, so it can hand its buffer straight on; a copy anywhere in
    // the chain would show as a further slot or a copyMidi operation.
    for (int i = 0; i < 5; ++i)
    {
        auto& p = h.add<PassBlock> (0, 1, 0);
        h.connect (*prev, H::midi (0), p, H::midi (0));
        prev = &p;
    }
    auto& sink = h.add<SinkBlock> (0, 1, 0);
    h.connect (*prev, H::midi (0), sink, H::midi (0));
    h.prepare();

    const auto plan = RenderSequenceBuilder::build (h.graph.getNodes());
    EXPECT_EQ (plan.numMidiSlots, 2);   // the silent slot and one working slot
    EXPECT_EQ (countOps (plan, OpKind::copyMidi), 0);

    src.scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, 0.5f), 300);
    h.run (3);
    ASSERT_EQ (sink.midi[0].size(), 1u);
    EXPECT_EQ (sink.midi[0][0].time, 300);
}

TEST (RenderSequence, MidiFanOutCopiesForTheFirstConsumerAndLetsTheLastWorkInPlace)
{
    H h;
    auto& src = h.add<SourceBlock> (0, 1, 1);
    auto& eater = h.add<EaterBlock>();
    auto& sink = h.add<SinkBlock> (0, 1, 1);
    h.connect (src, H::midi (0), eater, H::midi (0));
    h.connect (src, H::midi (0), sink, H::midi (0));
    h.connect (src, H::value (0), eater, H::value (0));
    h.connect (src, H::value (0), sink, H::value (0));
    h.prepare();

    const auto plan = RenderSequenceBuilder::build (h.graph.getNodes());
    const auto& srcStep = processOf (plan, src);
    // The eater runs first and clears what it reads, so it must get the copy. The sink reads last,
    // when nobody else needs the source's slot, and may take that slot itself. Two readers thus
    // cost one copy of each kind, not two.
    EXPECT_NE (plan.midiSlotsOf (processOf (plan, eater))[0], plan.midiSlotsOf (srcStep)[0]);
    EXPECT_EQ (plan.midiSlotsOf (processOf (plan, sink))[0], plan.midiSlotsOf (srcStep)[0]);
    EXPECT_EQ (countOps (plan, OpKind::copyMidi), 1);
    EXPECT_EQ (countOps (plan, OpKind::copyValue), 1);

    src.scheduleMidi (0, juce::MidiMessage::noteOn (1, 64, 0.5f), 10);
    src.scheduleValue (0, 0.75, 20);
    h.run (1);
    ASSERT_EQ (sink.midi[0].size(), 1u);
    ASSERT_EQ (sink.values[0].size(), 1u);
    EXPECT_EQ (sink.values[0][0].value, 0.75);
}

TEST (RenderSequence, SeveralSourcesIntoOneInputMergeInTimeOrder)
{
    H h;
    auto& a = h.add<SourceBlock> (0, 1, 1, "A");
    auto& b = h.add<SourceBlock> (0, 1, 1, "B");
    auto& c = h.add<SourceBlock> (0, 1, 1, "C");
    auto& sink = h.add<SinkBlock> (0, 1, 1);
    for (auto* s : { &a, &b, &c })
    {
        h.connect (*s, H::midi (0), sink, H::midi (0));
        h.connect (*s, H::value (0), sink, H::value (0));
    }

    // Note numbers name the events. B's 2 at sample 10 comes first, A's 1 and C's 3 meet at 50,
    // and B's 4 at 255 ends the block. The values repeat this with a tie at 30.
    a.scheduleMidi (0, juce::MidiMessage::noteOn (1, 1, 0.5f), 50);
    b.scheduleMidi (0, juce::MidiMessage::noteOn (1, 2, 0.5f), 10);
    c.scheduleMidi (0, juce::MidiMessage::noteOn (1, 3, 0.5f), 50);
    b.scheduleMidi (0, juce::MidiMessage::noteOn (1, 4, 0.5f), 255);
    a.scheduleValue (0, 1.0, 30);
    b.scheduleValue (0, 2.0, 5);
    c.scheduleValue (0, 3.0, 30);
    h.prepare();
    h.run (1);

    std::vector<int> notes;
    std::vector<juce::int64> times;
    for (auto& e : sink.midi[0]) { notes.push_back (e.message.getNoteNumber()); times.push_back (e.time); }
    EXPECT_EQ (notes, (std::vector<int> { 2, 1, 3, 4 }));   // equal times keep the sources' wire order
    EXPECT_EQ (times, (std::vector<juce::int64> { 10, 50, 50, 255 }));

    std::vector<double> values;
    for (auto& e : sink.values[0]) values.push_back (e.value);
    EXPECT_EQ (values, (std::vector<double> { 2.0, 1.0, 3.0 }));
}

// Sources wired into one input of a block that takes its inputs (the intake hands a whole
// block's MIDI over, or copies it): in every shape the block passes on its input in time order,
// equal times in the order the wires were made, block after block.
TEST (RenderSequence, MergedInputsReachABlockInTimeOrderInEveryShape)
{
    using Times = std::vector<int>;
    struct Case { const char* name; std::vector<Times> sources; };
    const Case cases[] {
        { "interleaved",                       { { 10, 50, 200 }, { 20, 50, 100 } } },
        { "the first wholly before the second", { { 0, 7, 7 }, { 7, 8, 255 } } },
        { "the second wholly before the first", { { 40, 41 }, { 0, 39 } } },
        { "equal times throughout",            { { 5, 5 }, { 5 } } },
        { "one empty",                         { {}, { 3, 4 } } },
        { "both empty",                        { {}, {} } },
        { "three, one empty",                  { { 1, 9 }, {}, { 0, 9 } } },
        { "three carrying",                    { { 1, 60, 61 }, { 0, 60 }, { 60, 255 } } },
    };
    constexpr int blockSize = 256, numBlocks = 3;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        H h ({ 48000.0, blockSize, 1, 1 });
        // Added before the sources that feed it, so the builder must also move the sources ahead
        // of it.
        auto& block = h.add<TestBlock>();
        auto& sink = h.add<SinkBlock> (0, 1, 1);
        h.connect (block, H::midi (0), sink, H::midi (0));
        h.connect (block, H::value (0), sink, H::value (0));

        // Each source's k-th event: note (and value) 20 * (s + 1) + k, in every block.
        struct Expected { juce::int64 time; int source, note; };
        std::vector<Expected> expected;
        for (size_t s = 0; s < c.sources.size(); ++s)
        {
            // Sources are wired in the order of s, which is why a tie between two of them is
            // expected to go to the lower s.
            auto& source = h.add<SourceBlock> (0, 1, 1, "S" + juce::String ((int) s));
            h.connect (source, H::midi (0), block, H::midi (0));
            h.connect (source, H::value (0), block, H::value (0));
            for (int b = 0; b < numBlocks; ++b)
                for (size_t k = 0; k < c.sources[s].size(); ++k)
                {
                    // In block 1 an offset of 50 becomes 256 + 50 = 306. Notes repeat from block
                    // to block (the second event of source 0 is 21 each time), so the time tells
                    // the blocks apart.
                    const auto time = (juce::int64) (b * blockSize + c.sources[s][k]);
                    const int note = 20 * (int) (s + 1) + (int) k;
                    source.scheduleMidi (0, juce::MidiMessage::noteOn (1, note, 0.5f), time);
                    source.scheduleValue (0, (double) note, (double) time);
                    expected.push_back ({ time, (int) s, note });
                }
        }
        // The comparison settles time and then source; the stable sort keeps two events of one
        // source at the same time in the order they were sent. For { 5, 5 } and { 5 } the first
        // block gives 20, 21, 40.
        std::stable_sort (expected.begin(), expected.end(),
                          [] (auto& a, auto& b) { return a.time != b.time ? a.time < b.time : a.source < b.source; });

        h.prepare();
        h.run (numBlocks);

        std::vector<std::pair<juce::int64, int>> midi, values, want;
        for (auto& e : sink.midi[0])   midi.push_back ({ e.time, e.message.getNoteNumber() });
        for (auto& e : sink.values[0]) values.push_back ({ (juce::int64) e.time, (int) (e.value / 2.0) });   // the block doubles values
        for (auto& e : expected)       want.push_back ({ e.time, e.note });
        EXPECT_EQ (midi, want);
        EXPECT_EQ (values, want);
    }
}

TEST (RenderSequence, LatencyOfOnePathDelaysTheOtherBeforeTheMix)
{
    H h ({ 44100.0, 64, 1, 1 });
    auto& src = h.add<SourceBlock> (1, 0, 0);
    // Reports 64 samples of latency but passes its audio at once, so the only real delay in the
    // output is the one the graph adds to the other path.
    auto& slow = h.add<PassBlock> (1, 0, 0, 64, "Slow");
    auto& fast = h.add<PassBlock> (1, 0, 0, 0, "Fast");
    auto& out = h.addDevice (AudioGraphIOProcessor::audioOutputNode);
    h.connect (src, 0, slow, 0);
    h.connect (src, 0, fast, 0);
    h.connect (slow, 0, out, 0);
    h.connect (fast, 0, out, 0);
    src.setLevel (0, 1.0f);
    h.prepare();

    const auto plan = RenderSequenceBuilder::build (h.graph.getNodes());
    ASSERT_EQ (countOps (plan, OpKind::delayAudio), 1);
    auto delay = std::find_if (plan.ops.begin(), plan.ops.end(), [] (auto& op) { return op.kind == OpKind::delayAudio; });
    EXPECT_EQ (delay->b, 64);
    EXPECT_EQ (h.graph.getLatencySamples(), 64);

    // The fast path arrives 64 samples late, together with the slow one (which passes at once here).
    h.run (2);
    // At sample 10 only the slow path's 1 is there, as the delay line still gives its initial
    // zeros; by sample 70 the fast path's 1 has come through as well and the mix is 2.
    EXPECT_FLOAT_EQ (h.output[0][10], 1.0f);
    EXPECT_FLOAT_EQ (h.output[0][70], 2.0f);
}

TEST (RenderSequence, DelayLineShiftsByItsLength)
{
    H h ({ 44100.0, 4, 0, 1 });
    auto& src = h.add<SourceBlock> (1, 0, 0);
    auto& slow = h.add<PassBlock> (1, 0, 0, 2, "Slow");
    auto& fast = h.add<PassBlock> (1, 0, 0, 0, "Fast");
    auto& sink = h.add<SinkBlock> (1, 0, 0);
    // Gives the slow path an input of zeros. That path is needed only for its latency of 2, and
    // the sink should hear nothing but the delayed fast path.
    auto& silent = h.add<SourceBlock> (1, 0, 0);
    h.connect (src, 0, fast, 0);
    h.connect (silent, 0, slow, 0);
    h.connect (fast, 0, sink, 0);
    h.connect (slow, 0, sink, 0);
    h.prepare();

    // Feed 1, 2, 3, 4 through the fast path by scheduling levels per block is coarse; use a ramp source instead.
    struct Ramp : SourceBlock
    {
        Ramp() : SourceBlock (1, 0, 0) {}
        void processBlockInternal (juce::AudioBuffer<float>& a, MidiBuffers&, ValueBuffers&) override
        {
            // Counts before it writes, so the first sample is 1 and cannot be mistaken for the
            // zeros a new delay line starts with.
            for (int i = 0; i < a.getNumSamples(); ++i) a.setSample (0, i, (float) ++counter);
        }
        int counter = 0;
    };
    auto& ramp = h.add<Ramp>();
    // The ramp takes over from src before anything has run. The rebuild is made directly, so the
    // one block below plays the new wires: with a delay of 2, the samples 1, 2, 3, 4 arrive as 0,
    // 0, 1, 2.
    h.graph.removeNode (h.idOf (src));
    h.settle();
    h.connect (ramp, 0, fast, 0);
    h.settle();
    h.graph.rebuildNow();
    h.run (1);
    EXPECT_EQ (sink.audio[0], (std::vector<float> { 0, 0, 1, 2 }));
}

TEST (RenderSequence, ACallbackLongerThanThePreparedSizeRunsInPiecesWithTheirOwnMidiWindows)
{
    H h ({ 44100.0, 256, 0, 1 });
    auto& in = h.addDevice (AudioGraphIOProcessor::midiInputHostNode);
    auto& sink = h.add<SinkBlock> (0, 1, 0);
    h.connect (in, H::midi (0), sink, H::midi (0));
    h.prepare();

    juce::AudioBuffer<float> buffer (1, 1000);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 600);
    const auto before = midi.data;
    // Rendered through the graph itself because the harness's own callbacks have the prepared
    // size. The copy taken above shows that the caller's MIDI buffer is left byte for byte as it
    // was.
    deduvave::test::GraphHarness::render (h.graph, buffer, midi);

    // 1000 samples are three pieces of 256 and a rest of 232. The note at 600 falls in the third,
    // which begins at 512, so it must be offered there at 88 and not at 600.
    EXPECT_EQ (sink.blockSizes, (std::vector<int> { 256, 256, 256, 232 }));
    ASSERT_EQ (sink.midi[0].size(), 1u);
    EXPECT_EQ (sink.midi[0][0].time, 512 + 88);   // position 88 of the third piece
    EXPECT_EQ (midi.data, before);
}

TEST (RenderSequence, PendingChangesKeepTheRunningSequenceUntilTheRebuild)
{
    H h ({ 44100.0, 64, 1, 1 });
    auto& src = h.add<SourceBlock> (1, 1, 0);
    auto& out = h.addDevice (AudioGraphIOProcessor::audioOutputNode);
    auto& midiOut = h.addDevice (AudioGraphIOProcessor::midiOutputNode, "Port");
    juce::ReferenceCountedObjectPtr<RecordingMidiSink> port (new RecordingMidiSink());
    midiOut.setMidiOutput (port);
    h.connect (src, 0, out, 0);
    h.connect (src, H::midi (0), midiOut, H::midi (0));
    src.setLevel (0, 0.5f);
    h.prepare();
    h.run (1);
    EXPECT_FLOAT_EQ (h.output[0].back(), 0.5f);

    // Adding a node raises the pending count at once, while the rebuild only waits in the message
    // loop. Nothing pumps that loop before settle(), so the next run meets a graph that has
    // changed and a sequence that has not.
    auto& extra = h.add<PassBlock> (1, 1, 0);   // a change: counter 1 until the posted rebuild
    EXPECT_EQ (h.graph.getPendingChangeCount(), 1);
    src.scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, 0.5f), h.samplesRun + 3);
    h.run (1);
    EXPECT_FLOAT_EQ (h.output[0].back(), 0.5f);   // the running sequence plays on
    EXPECT_EQ (port->messages.size(), 1u);
    EXPECT_EQ (h.graph.getPendingChangeCount(), 1);

    // The new block gives a second path of the same level, so 0.5 + 0.5 = 1 after the rebuild
    // shows that both the block and its wires were taken in.
    h.connect (src, 0, extra, 0);
    h.connect (extra, 0, out, 0);
    h.settle();
    EXPECT_EQ (h.graph.getPendingChangeCount(), 0);
    h.run (1);
    EXPECT_FLOAT_EQ (h.output[0].back(), 1.0f);   // both paths now reach the output
}

TEST (RenderSequence, FeedbackInputsGetSilenceNotStaleEvents)
{
    H h;
    auto& src = h.add<SourceBlock> (0, 1, 1);
    auto& sink = h.add<SinkBlock> (0, 1, 1);
    auto& a = h.add<PassBlock> (0, 1, 1, 0, "A");
    auto& b = h.add<PassBlock> (0, 1, 1, 0, "B");
    // src -> a; b -> sink; a -> b and b -> a form a loop: one of them reads a later node.
    h.connect (src, H::midi (0), a, H::midi (0));
    h.connect (a, H::midi (0), b, H::midi (0));
    h.connect (b, H::midi (0), sink, H::midi (0));
    auto& loopBack = h.add<PassBlock> (0, 1, 1, 0, "Loop");
    h.connect (b, H::midi (0), loopBack, H::midi (0));
    h.connect (loopBack, H::midi (0), a, H::midi (0));
    h.connect (src, H::value (0), sink, H::value (0));
    // This note reaches A and no further: B is placed before A, so B's input from A is the one
    // that gets cleared. The loop among the varied graphs has the same shape and shows the order
    // S, B, Back, A, K. The sink therefore stays empty.
    src.scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, 0.5f), 5);
    h.prepare();
    h.run (4);

    // In a loop some node reads a node processed after it. Such an input is cleared every block,
    // so nothing from an old block or from another node leaks through.
    const auto plan = RenderSequenceBuilder::build (h.graph.getNodes());
    std::map<const GraphNode*, size_t> position;
    for (size_t i = 0; i < plan.order.size(); ++i)
        position[plan.order[i]] = i;

    int feedbackInputs = 0;
    for (auto& step : plan.processes)
    {
        auto* node = step.node;
        // Only nodes with a single wire are judged, since an input with a second source need not
        // be cleared when the other one closes a loop. A, fed by the source and the loop, and the
        // sink, fed with MIDI and values, are passed over.
        if (node->inputs.size() != 1 || position[node->inputs[0].otherNode] < position[node])
            continue;

        ++feedbackInputs;
        EXPECT_TRUE (std::any_of (plan.ops.begin(), plan.ops.end(), [&] (auto& op)
                     { return op.kind == OpKind::clearMidi && op.a == plan.midiSlotsOf (step)[0]; }))
            << node->getProcessor()->getName();
    }
    // The count keeps the check above from succeeding without having looked at any input.
    EXPECT_EQ (feedbackInputs, 1);
    EXPECT_TRUE (sink.midi[0].empty());
}

TEST (RenderSequence, TheSharedSilentSlotIsNeverWritten)
{
    H h ({ 44100.0, 32, 1, 1 });
    // Inputs beyond the outputs without wires, and a processor without channels, both get slots of their own.
    auto& wide = h.add<FakeHostedPlugin> (0, 0, 2, 0, false, true);
    // A gain of 5 leaves zeros as they are, so the rendered sound would not give a shared slot
    // away; the slot numbers in the plan do.
    wide.gain = 5.0f;   // writes into every channel it gets
    auto& noChannels = h.add<FakeHostedPlugin> (0, 0, 0, 0, false, true);
    auto& src = h.add<SourceBlock> (1, 0, 0);
    auto& mixer = h.add<PassBlock> (2, 0, 0);
    h.connect (src, 0, mixer, 0);
    h.prepare();

    const auto plan = RenderSequenceBuilder::build (h.graph.getNodes());
    // Slot 0 is the silence that unwired readers share. A processor may write into each channel it
    // is handed, so a step that held slot 0 could spoil the silence for the others.
    for (auto& step : plan.processes)
        for (auto slot : plan.audioSlotsOf (step))
            EXPECT_NE (slot, 0) << step.node->getProcessor()->getName();
    // The slot written depends on the operation: in the described text further down, copyAudio 1 3
    // fills slot 3, while clearAudio 1 and delayAudio 1 change slot 1. Hence the two branches.
    for (auto& op : plan.ops)
        if (op.kind == OpKind::copyAudio || op.kind == OpKind::addAudio)
        {
            EXPECT_NE (op.b, 0);
        }
        else if (op.kind == OpKind::clearAudio || op.kind == OpKind::delayAudio || op.kind == OpKind::clearMidi)
        {
            EXPECT_NE (op.a, 0);
        }
    (void) noChannels;
}

TEST (RenderSequence, AMutableWireBetweenKindsNeverMixesPools)
{
    H h;
    auto& src = h.add<SourceBlock> (0, 1, 0);
    auto& sink = h.add<SinkBlock> (0, 0, 1);
    // MIDI and value slots are numbered separately, so both kinds have a slot 1. A mutable wire
    // across the kinds is accepted by the graph, but the builder must leave it out, or it would
    // use a MIDI slot's number in the value pool.
    AudioProcessorGraph::Connection c ({ h.idOf (src), H::midi (0) }, { h.idOf (sink), H::value (0) });
    c.isMutable = true;
    ASSERT_TRUE (h.graph.addConnection (c));
    src.scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, 0.5f), 1);
    h.prepare();
    h.run (2);
    EXPECT_TRUE (sink.values[0].empty());
}

TEST (RenderSequence, EventTimesSurviveCallbacksOfAnySize)
{
    // The first two pairs allow callbacks longer than the prepared size, which have to be split;
    // the third keeps them far below it, so a block is always a partial one.
    for (auto [prepared, maxCallback] : { std::pair<int, int> { 64, 300 }, { 256, 1024 }, { 512, 100 } })
    {
        H h ({ 48000.0, prepared, 0, 2 });
        auto& src = h.add<SourceBlock> (0, 1, 1);
        auto& pass = h.add<PassBlock> (0, 1, 1);
        auto& sink = h.add<SinkBlock> (0, 1, 1);
        chainMidiAndValues (h, { &src, &pass, &sink });

        std::vector<juce::int64> expected;
        // A step of 97 shares no factor with the prepared sizes, so the 207 events, from 3 to
        // 19985, keep falling on different positions within the blocks, near their edges included.
        for (juce::int64 t = 3; t < 20000; t += 97)
        {
            src.scheduleMidi (0, juce::MidiMessage::noteOn (1, (int) (t % 128), 0.5f), t);
            src.scheduleValue (0, (double) t, (double) t);
            expected.push_back (t);
        }

        h.prepare();
        // The prepared size also seeds the random callback lengths, so each row runs the same
        // lengths each time.
        h.runRandomSizes (20000, maxCallback, (unsigned) prepared);

        std::vector<juce::int64> midiTimes, valueTimes;
        for (auto& e : sink.midi[0]) midiTimes.push_back (e.time);
        for (auto& e : sink.values[0]) valueTimes.push_back ((juce::int64) e.time);
        EXPECT_EQ (midiTimes, expected) << prepared << " / " << maxCallback;
        EXPECT_EQ (valueTimes, expected) << prepared << " / " << maxCallback;
        // However long the callback, a block must never see more samples than it was prepared for.
        for (auto size : sink.blockSizes)
            EXPECT_LE (size, prepared);
    }
}

TEST (RenderSequence, ABlockThatDoesNotRunDropsEveryEventOfTheBlockWindow)
{
    // Events in the last sample interval (a free-running clock's fractional ticks) included;
    // the running row shows that the same events do reach the sink otherwise.
    enum class State { running, bypassed, inactive };

    for (auto state : { State::running, State::bypassed, State::inactive })
    {
        H h ({ 48000.0, 256, 0, 2 });
        auto& src = h.add<SourceBlock> (0, 1, 1);
        auto& pass = h.add<PassBlock> (0, 1, 1);
        auto& sink = h.add<SinkBlock> (0, 1, 1);
        chainMidiAndValues (h, { &src, &pass, &sink });

        // A block covers the whole interval up to the next one's start: 255.999 still belongs to
        // the first block and 256.25 to the second. Dropping only events up to sample 255 would
        // let the fractional ones through.
        const std::vector<double> valueTimes { 0.0, 100.5, 255.0, 255.5, 255.999, 256.25, 511.75 };
        for (auto t : valueTimes)
            src.scheduleValue (0, t, t);
        for (juce::int64 t : { 0, 255, 256, 511 })
            src.scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, 0.5f), t);

        h.prepare();
        h.nodeOf (pass).setBypassed (state == State::bypassed);
        pass.setActive (state != State::inactive);
        // The events lie within the first 512 samples. The third callback gives any that were held
        // back, instead of dropped, a chance to turn up late.
        h.run (3);

        std::vector<double> seen;
        for (auto& e : sink.values[0])
            seen.push_back (e.time);

        const auto expectedValues = state == State::running ? valueTimes : std::vector<double>();
        EXPECT_EQ (seen, expectedValues) << "state " << (int) state;
        EXPECT_EQ (sink.midi[0].size(), state == State::running ? 4u : 0u) << "state " << (int) state;
        EXPECT_EQ (pass.runs, state == State::running ? 3 : 0);
    }
}

TEST (RenderSequence, ABlockThatRestsWithoutEventsIsCalledOnlyWhenItsPinsCarrySome)
{
    // Two such blocks in a chain: neither is called while nothing arrives, both are called again
    // with the next event, and every event arrives where it was sent. Their pins show what an
    // ordinary block's show, fed the same, and go dark after the hold time without a call.
    struct Resting : PassBlock, RestsWithoutEvents
    {
        // Deriving from RestsWithoutEvents is all that sets this block apart from the ordinary
        // one, so the two can be compared pin for pin.
        explicit Resting (const juce::String& name) : PassBlock (0, 1, 0, 0, name) {}
    };

    H h ({ 48000.0, 256 });
    auto& src = h.add<SourceBlock> (0, 1, 0);
    auto& first = h.add<Resting> ("First");
    auto& second = h.add<Resting> ("Second");
    auto& ordinary = h.add<PassBlock> (0, 1, 0, 0, "Ordinary");
    auto& sink = h.add<SinkBlock> (0, 1, 0);
    ASSERT_TRUE (h.connect (src, H::midi (0), first, H::midi (0)));
    ASSERT_TRUE (h.connect (first, H::midi (0), second, H::midi (0)));
    ASSERT_TRUE (h.connect (second, H::midi (0), sink, H::midi (0)));
    ASSERT_TRUE (h.connect (src, H::midi (0), ordinary, H::midi (0)));
    h.prepare();

    const juce::int64 sent[] { 10, 300, 5 * 256 + 7 };   // callbacks 0, 1 and 5
    for (auto t : sent)
        src.scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, 0.5f), t);

    // Pin activity is asked for by global pin number, so MIDI port 0 is mapped first, separately
    // for each direction.
    const auto shown = [] (InternalPlugin& b, bool isInput)
    {
        return b.getPinActivity (b.mapPortNumOfTypeToGlobalPortNum (0, midiSignal, isInput), isInput);
    };
    const auto expectShownAsOrdinary = [&] (const char* when)
    {
        for (auto* b : { &first, &second })
            for (bool isInput : { true, false })
                EXPECT_EQ (shown (*b, isInput), shown (ordinary, isInput)) << b->getName() << (isInput ? " in, " : " out, ") << when;
    };

    // The event at 300 falls in callback 1 (256 + 44) and the last in callback 5, so the calls go
    // 1, 2, stay at 2 through callbacks 2 to 4, and reach 3. The second block has to be called in
    // the same callback as the first, or the event would come a block late.
    const int callsAfter[] { 1, 2, 2, 2, 2, 3 };

    for (int callback = 0; callback < 6; ++callback)
    {
        h.run (1);
        const auto when = "callback " + std::to_string (callback);
        EXPECT_EQ (first.runs, callsAfter[callback]) << when;
        EXPECT_EQ (second.runs, callsAfter[callback]) << when;
        EXPECT_EQ (ordinary.runs, callback + 1) << when;
        // This holds in the silent callbacks too: the display fades on by itself while the block
        // is not called.
        EXPECT_GT (shown (second, true), 0.0) << when;
        expectShownAsOrdinary (when.c_str());
    }

    ASSERT_EQ (sink.midi[0].size(), std::size (sent));
    for (size_t i = 0; i < std::size (sent); ++i)
        EXPECT_EQ (sink.midi[0][i].time, sent[i]);

    // 20 callbacks of 5.33 ms make 106.7 ms, more than the 100 ms a pin stays lit. The call count
    // must still be 3, so the pins went dark without waking the block.
    h.run (20);
    EXPECT_EQ (first.runs, 3);
    EXPECT_EQ (shown (first, true), 0.0);
    EXPECT_EQ (shown (second, false), 0.0);
    expectShownAsOrdinary ("after the hold time");
}

TEST (RenderSequence, ABlockWithValuePinsRestsTooAndAWakeCallsItOnceWhenActive)
{
    struct Resting : PassBlock, RestsWithoutEvents
    {
        Resting() : PassBlock (0, 1, 1, 0, "Resting") {}
    };

    // With the source's activity shown the render hands the block what its pins carry; hidden,
    // the render reads the pins itself.
    for (bool sourceShowsActivity : { true, false })
    {
        SCOPED_TRACE (sourceShowsActivity ? "pins handed on" : "pins read");
        H h ({ 48000.0, 256 });
        auto& src = h.add<SourceBlock> (0, 1, 1);
        auto& resting = h.add<Resting>();
        auto& sink = h.add<SinkBlock> (0, 1, 1);
        chainMidiAndValues (h, { &src, &resting, &sink });
        h.prepare();
        src.setPortsActivityEnabled (sourceShowsActivity);
        // Lets any first calls after preparing pass. The checks below count from the figure
        // reached here and do not depend on how many there were.
        h.run (2);

        const auto settled = resting.runs;
        h.run (3);
        EXPECT_EQ (resting.runs, settled) << "nothing arrived";

        // No MIDI is sent along, so this one value must be enough to have the block called. Of the
        // two callbacks only the one that carries it may count.
        src.scheduleValue (0, 0.5, (double) h.samplesRun + 7.0);
        h.run (2);
        EXPECT_EQ (resting.runs, settled + 1) << "a value alone";
        ASSERT_EQ (sink.values[0].size(), 1u);
        EXPECT_EQ (sink.values[0][0].value, 0.5);

        // A wake is used up by the pass it causes: three callbacks without events bring one call,
        // not three.
        resting.wakeForNextPass();
        h.run (3);
        EXPECT_EQ (resting.runs, settled + 2) << "woken: one call";

        resting.setActive (false);
        // A wake given to an inactive block must be kept: it causes no call here, then exactly one
        // once the block is active again.
        resting.wakeForNextPass();
        h.run (2);
        EXPECT_EQ (resting.runs, settled + 2) << "woken while inactive: no call";
        resting.setActive (true);
        h.run (3);
        EXPECT_EQ (resting.runs, settled + 3) << "active again: the wake's one call";
    }
}

TEST (RenderSequence, EachFlagInABlocksWordDoesItsWorkWhileUpAndLeavesNoTraceOnceDown)
{
    // The render tells an ordinary block by one word that holds its node's flags and its frame's.
    // Each flag, raised between callbacks as the message thread does, must take the block off the
    // usual path for as long as it is up, and the next callback after it is lowered must run the
    // block as usual again: events through, both directions' activity lit.
    using Set = std::function<void (PassBlock&, AudioProcessorGraph::Node&, bool up)>;
    // A setter gets true to raise its flag and false to take it down. Active and activity-enabled
    // count the other way round, so their rows pass the opposite of up.
    struct Case { const char* name; Set set; bool runs, passesEvents, showsInputActivity; };
    const Case cases[] = {
        { "nothing raised",  [] (PassBlock&, AudioProcessorGraph::Node&, bool) {},                          true,  true,  true },
        { "inactive",        [] (PassBlock& b, AudioProcessorGraph::Node&, bool up) { b.setActive (! up); }, false, false, true },
        { "bypassed",        [] (PassBlock&, AudioProcessorGraph::Node& n, bool up) { n.setBypassed (up); }, false, false, true },
        { "activity hidden", [] (PassBlock& b, AudioProcessorGraph::Node&, bool up) { b.setPortsActivityEnabled (! up); }, true, true, false },
        // Suspended, it is not called and leaves its buffers as they are, as the library's graph does.
        { "suspended",       [] (PassBlock& b, AudioProcessorGraph::Node&, bool up) { b.suspendProcessing (up); }, false, true, false },
        // As a window holding any processor suspends it.
        { "suspended as a processor", [] (PassBlock& b, AudioProcessorGraph::Node&, bool up)
                                      { InternalPlugin::suspend (static_cast<juce::AudioProcessor&> (b), up); }, false, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        H h ({ 48000.0, 256 });
        auto& src = h.add<SourceBlock> (0, 1, 1);
        auto& pass = h.add<PassBlock> (0, 1, 1);
        auto& sink = h.add<SinkBlock> (0, 1, 1);
        chainMidiAndValues (h, { &src, &pass, &sink });
        h.prepare();
        // Two silent callbacks leave the pins dark, so an activity of 100 further down can only
        // come from the callback being tested.
        h.run (2);

        // One callback with a note and a value sent: did the block run, did both reach the sink?
        auto callbackWithEvents = [&]
        {
            src.scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, 0.5f), h.samplesRun + 5);
            src.scheduleValue (0, 0.5, (double) h.samplesRun + 7.0);
            // The counts are compared before and after because the sink keeps what earlier
            // callbacks sent. The events count as passed only if the note and the value both
            // arrived.
            const auto runs = pass.runs;
            const auto notes = sink.midi[0].size(), values = sink.values[0].size();
            h.run (1);
            return std::pair<bool, bool> { pass.runs > runs, sink.midi[0].size() > notes && sink.values[0].size() > values };
        };

        c.set (pass, h.nodeOf (pass), true);
        const auto [ran, passed] = callbackWithEvents();
        EXPECT_EQ (ran, c.runs);
        EXPECT_EQ (passed, c.passesEvents);
        // An inactive or bypassed block still shows what arrives at its input, although it passes
        // nothing on; a suspended one, or one whose activity is hidden, must not light up.
        EXPECT_EQ (pass.getPinActivity (0, true) == 100.0, c.showsInputActivity);

        c.set (pass, h.nodeOf (pass), false);
        const auto [ranAfter, passedAfter] = callbackWithEvents();
        EXPECT_TRUE (ranAfter);
        EXPECT_TRUE (passedAfter);
        // Without audio channels, pin 0 is the MIDI port and pin 1 the value pin. All four
        // displays must be back at once, including those the raised flag kept dark.
        for (int pin : { 0, 1 })
        {
            EXPECT_EQ (pass.getPinActivity (pin, true), 100.0) << "in " << pin;
            EXPECT_EQ (pass.getPinActivity (pin, false), 100.0) << "out " << pin;
        }
    }
}

TEST (RenderSequence, MidiSentToABlocksNodeArrivesOnceWhereItWasPlaced)
{
    // A block's node keeps its waiting-MIDI flag in the block's frame line, where the render
    // looks for it instead of in the node; one block later the flag is down and nothing repeats.
    H h ({ 48000.0, 256, 0, 2 });
    auto& sink = h.add<SinkBlock> (0, 1, 1);
    h.prepare();
    h.run (1);

    // The time in this buffer counts from the start of the block that takes it. One block has run
    // already, so position 3 arrives at 256 + 3.
    juce::MidiBuffer inbound;
    inbound.addEvent (juce::MidiMessage::noteOn (1, 64, 0.5f), 3);
    h.nodeOf (sink).setInboundMidi (inbound);
    // Two callbacks, so that a buffer which is not emptied after use would deliver the note a
    // second time.
    h.run (2);

    ASSERT_EQ (sink.midi[0].size(), 1u);
    EXPECT_EQ (sink.midi[0][0].time, 256 + 3);
    EXPECT_EQ (sink.midi[0][0].message.getNoteNumber(), 64);
    EXPECT_FALSE (h.nodeOf (sink).getHotFlags().hasInboundMidi());
    EXPECT_TRUE (h.nodeOf (sink).getInboundMidiCopy().isEmpty());
}

TEST (RenderSequence, PinActivityThroughTheGraphLightsTheFedPinsAndFadesAtTheCallbacksLength)
{
    // A pass block fed on MIDI port 0 and value pin 0 only, in layouts whose event pins all sit in
    // the frame's own line, reach past it, or are placed by keys. 256 samples at 48 kHz are 5.33 ms:
    // a pin stays lit through 18 silent callbacks and is dark in the 19th.
    struct KeyedPass : PassBlock
    {
        // The first list orders the inputs and the second the outputs. Value 0 and MIDI 0 are fed,
        // so inputs 0 and 2 light up, but outputs 1 and 2; the unfed MIDI port 1 is input 1 and
        // output 0.
        KeyedPass() : PassBlock (0, 2, 1)   { setPinKeys ({ "v.0", "m.1", "m.0" }, { "m.1", "v.0", "m.0" }); }
    };

    struct Layout { const char* name; int audio, midi, values; bool keyed; std::vector<int> litIn, darkIn, litOut, darkOut; };
    // Without keys, pins count audio first, then MIDI, then values. With two of each that makes
    // MIDI 2 and 3 and values 4 and 5, so the fed first ones are 2 and 4, and their neighbours
    // must stay dark.
    const Layout layouts[] = {
        { "events only",        0, 1, 1, false, { 0, 1 }, {},     { 0, 1 }, {} },
        { "after two channels", 2, 1, 1, false, { 2, 3 }, {},     { 2, 3 }, {} },
        { "past the line",      2, 2, 2, false, { 2, 4 }, { 3, 5 }, { 2, 4 }, { 3, 5 } },
        { "keyed",              0, 2, 1, true,  { 0, 2 }, { 1 },  { 1, 2 }, { 0 } },
    };

    for (const auto& l : layouts)
    {
        SCOPED_TRACE (l.name);
        H h ({ 48000.0, 256 });
        auto& src = h.add<SourceBlock> (0, 1, 1);
        // The cast gives both branches the same type; without it the KeyedPass would be copied
        // into a temporary PassBlock, or the expression would not compile.
        auto& pass = l.keyed ? static_cast<PassBlock&> (h.add<KeyedPass>()) : h.add<PassBlock> (l.audio, l.midi, l.values);
        h.connect (src, H::midi (0), pass, H::midi (0));
        h.connect (src, H::value (0), pass, H::value (0));
        h.prepare();
        h.run (1);

        src.scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, 0.5f), 256 + 10);
        src.scheduleValue (0, 0.25, 256 + 20);
        h.run (1);

        // 18 callbacks last 96 ms and 19 last 101.3 ms, so with a hold of 100 ms a pin is still
        // lit after 18 and dark after 19. The pins that are never fed have to read 0 in each call.
        auto litAfter = [&] (int silentCallbacks)
        {
            for (auto pin : l.litIn)   EXPECT_EQ (pass.getPinActivity (pin, true) > 0.0, silentCallbacks < 19) << "in " << pin << " after " << silentCallbacks;
            for (auto pin : l.litOut)  EXPECT_EQ (pass.getPinActivity (pin, false) > 0.0, silentCallbacks < 19) << "out " << pin << " after " << silentCallbacks;
            for (auto pin : l.darkIn)  EXPECT_EQ (pass.getPinActivity (pin, true), 0.0) << "in " << pin;
            for (auto pin : l.darkOut) EXPECT_EQ (pass.getPinActivity (pin, false), 0.0) << "out " << pin;
        };

        litAfter (0);
        for (auto pin : l.litIn)
            EXPECT_EQ (pass.getPinActivity (pin, true), 100.0) << pin;

        for (int silent = 1; silent <= 19; ++silent)
        {
            h.run (1);
            // Only the two callbacks around the limit are checked; they pin the moment down to one
            // block.
            if (silent == 18 || silent == 19)
                litAfter (silent);
        }

        // Settled dark, then fed again: lit again. Then MIDI alone every callback: the MIDI pins
        // stay held (nothing to write, block after block) while the value pins fade as before.
        src.scheduleMidi (0, juce::MidiMessage::noteOn (1, 61, 0.5f), h.samplesRun + 3);
        src.scheduleValue (0, 0.5, (double) h.samplesRun + 4);
        h.run (1);
        litAfter (0);

        // Asked for by kind and port, because the keyed layout has the two the other way round
        // from the others.
        const int midiIn = pass.mapPortNumOfTypeToGlobalPortNum (0, midiSignal, true);
        const int valueIn = pass.mapPortNumOfTypeToGlobalPortNum (0, valueSignal, true);
        // The value sent in the callback before this loop counts as its silence 0, so the value
        // pin goes dark in round 19 while the MIDI pin is fed in each round and stays at exactly
        // 100.
        for (int callback = 1; callback <= 25; ++callback)
        {
            src.scheduleMidi (0, juce::MidiMessage::noteOn (1, 62, 0.5f), h.samplesRun + 7);
            h.run (1);
            EXPECT_EQ (pass.getPinActivity (midiIn, true), 100.0) << callback;
            EXPECT_EQ (pass.getPinActivity (valueIn, true) > 0.0, callback < 19) << callback;
            for (auto pin : l.darkIn)
                EXPECT_EQ (pass.getPinActivity (pin, true), 0.0) << "in " << pin;
        }
    }
}

TEST (RenderSequence, ActivityWrittenOffTheAudioThreadIsFollowedByTheNextBlocks)
{
    // A pin held lit by events every callback, and a quiet pin whose display has run out: neither
    // changes block after block. When the message thread writes either (as a bypass switch does),
    // the blocks that follow take it up: the lit pin lights again, the quiet one fades from there.
    H h ({ 48000.0, 256 });
    auto& src = h.add<SourceBlock> (0, 1, 1);
    auto& pass = h.add<PassBlock> (0, 1, 1);
    h.connect (src, H::midi (0), pass, H::midi (0));
    h.connect (src, H::value (0), pass, H::value (0));
    h.prepare();

    const int midiPin = 0, valuePin = 1;
    auto runWithNotes = [&] (int callbacks)
    {
        for (int i = 0; i < callbacks; ++i)
        {
            src.scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, 0.5f), h.samplesRun + 5);
            h.run (1);
        }
    };

    // 30 callbacks are 160 ms, well past the hold time, so both displays have settled: one held at
    // 100 by its notes, the other at 0.
    runWithNotes (30);
    ASSERT_EQ (pass.getPinActivity (midiPin, true), 100.0);
    ASSERT_EQ (pass.getPinActivity (valuePin, true), 0.0);

    // Writes the opposite of what each pin has settled on. A render that skipped its update
    // because nothing seemed to change would leave both values standing.
    pass.setPinActivity (midiPin, true, 0.0);
    pass.setPinActivity (valuePin, true, 42.0);   // 42 ms: dark after 8 callbacks of 5.33 ms
    runWithNotes (1);
    EXPECT_EQ (pass.getPinActivity (midiPin, true), 100.0);
    // One callback takes 5.33 ms off the written 42, which leaves 36.67: the fade starts from the
    // value written, not from the full hold.
    EXPECT_NEAR (pass.getPinActivity (valuePin, true), 42.0 - 256 * 1000.0 / 48000.0, 1.0e-3);

    // Seven callbacks after the write 42 - 37.33 = 4.67 is left; the eighth takes it below zero,
    // and the display must stop at exactly 0.
    runWithNotes (6);
    EXPECT_GT (pass.getPinActivity (valuePin, true), 0.0);
    runWithNotes (1);
    EXPECT_EQ (pass.getPinActivity (valuePin, true), 0.0);
    EXPECT_EQ (pass.getPinActivity (midiPin, true), 100.0);
}

TEST (RenderSequence, EachPinShowsWhatItCarriesWhereTheBlockBeforeLeftItsBuffers)
{
    // Along a chain a block's inputs are the buffers the block before it just wrote: the render
    // hands on what they carried after that block's hook rather than reading them again. What
    // each pin shows must be what it carries whatever came between: a hook that empties or fills
    // its buffers, a cleared input, a copy, a merge, a block that does not run or shows nothing,
    // a block whose hook is never called. Named blocks; the sources "src" and "other" send a note
    // and a value every callback, "quiet" sends nothing. A display that settled is left alone
    // while its pins carry the same, so each case also changes what a pin carries while the
    // block before it carries the same (a block bypassed, a hook that stops writing), and at the
    // end stops the sources: every pin must follow, and go dark within the hold time.
    struct Emitter : PassBlock   // writes a note into its MIDI output every block while emitting
    {
        Emitter() : PassBlock (0, 1, 1, 0, "Emitter") {}
        void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers& m, ValueBuffers&) override
        {
            // Adds to the buffer it was handed, so its output carries something that its input did
            // not. Reusing what the block before it carried would therefore show too little.
            if (emitting)
                m[0]->addEvent (juce::MidiMessage::noteOn (1, 70, 0.5f), 9);
        }
        bool emitting = true;
    };
    struct Through : PassBlock, PassesDataThrough   // never called in the usual case
    {
        // Marked as passing its data through, so the render can do without the call; its pins
        // still have to show what goes by.
        Through() : PassBlock (0, 1, 0, 0, "Through") {}
    };

    using Blocks = std::map<juce::String, InternalPlugin*>;
    enum Kind { midiPin, valuePin };
    struct Wire { const char* from; const char* to; Kind kind; };
    struct Shown { const char* block; Kind kind; bool isInput, lit; };
    // whileFed is checked over three callbacks. If there is a change, it is made then and
    // afterChange is checked after 20 more. An empty function means no change, and its afterChange
    // list is empty too.
    struct Case
    {
        const char* name;
        std::vector<const char*> blocks;
        std::vector<Wire> wires;
        std::vector<Shown> whileFed;
        std::function<void (H&, Blocks&)> change;   // then, still fed:
        std::vector<Shown> afterChange;
    };

    // Wires both kinds between the same two blocks; cases that need only one kind list their wires
    // singly.
    auto both = [] (const char* from, const char* to) { return std::vector<Wire> { { from, to, midiPin }, { from, to, valuePin } }; };
    auto join = [] (std::initializer_list<std::vector<Wire>> parts)
    {
        std::vector<Wire> all;
        for (auto& p : parts)
            all.insert (all.end(), p.begin(), p.end());
        return all;
    };
    const auto stopEmitting = [] (H&, Blocks& b) { static_cast<Emitter*> (b["Emitter"])->emitting = false; };

    // Each case breaks the link between a block's output and the next one's input in its own way.
    // In the copy case the Eater clears its copy while B still reads A's buffer, so B stays lit.
    // In the merge case A gets the Eater's empty buffers, but B also hears "other" directly and
    // must light up although A shows nothing.
    const Case cases[] = {
        { "a chain", { "src", "A", "B", "C" }, join ({ both ("src", "A"), both ("A", "B"), both ("B", "C") }),
          { { "A", midiPin, true, true }, { "B", midiPin, true, true }, { "B", valuePin, true, true }, { "C", midiPin, true, true },
            { "C", valuePin, true, true }, { "C", midiPin, false, true }, { "C", valuePin, false, true } }, {}, {} },
        { "a hook that empties its buffers", { "src", "A", "Eater", "B" }, join ({ both ("src", "A"), both ("A", "Eater"), both ("Eater", "B") }),
          { { "Eater", midiPin, true, true }, { "Eater", valuePin, true, true }, { "Eater", midiPin, false, false },
            { "Eater", valuePin, false, false }, { "B", midiPin, true, false }, { "B", valuePin, true, false } }, {}, {} },
        { "a hook that fills its buffer, then stops, after a quiet one", { "quiet", "A", "Emitter", "B" },
          { { "quiet", "A", midiPin }, { "A", "Emitter", midiPin }, { "Emitter", "B", midiPin } },
          { { "A", midiPin, false, false }, { "Emitter", midiPin, true, false }, { "Emitter", midiPin, false, true },
            { "B", midiPin, true, true }, { "B", valuePin, true, false } },
          stopEmitting, { { "Emitter", midiPin, false, false }, { "B", midiPin, true, false } } },
        { "a value input without a wire after one that carried", { "src", "A", "B" },
          { { "src", "A", midiPin }, { "src", "A", valuePin }, { "A", "B", midiPin } },
          { { "A", valuePin, false, true }, { "B", midiPin, true, true }, { "B", valuePin, true, false } }, {}, {} },
        { "a copy for the first of two readers", { "src", "A", "Eater", "B" },
          join ({ both ("src", "A"), both ("A", "Eater"), both ("A", "B") }),
          { { "Eater", midiPin, true, true }, { "Eater", midiPin, false, false }, { "B", midiPin, true, true },
            { "B", valuePin, true, true } }, {}, {} },
        { "a merge of a busy wire into a quiet chain", { "A", "other", "Eater", "B" },
          join ({ both ("other", "Eater"), both ("Eater", "A"), both ("A", "B"), both ("other", "B") }),
          { { "A", midiPin, false, false }, { "A", valuePin, false, false }, { "B", midiPin, true, true }, { "B", valuePin, true, true } },
          {}, {} },
        { "a block bypassed between two", { "src", "A", "X", "B" }, join ({ both ("src", "A"), both ("A", "X"), both ("X", "B") }),
          { { "X", midiPin, false, true }, { "B", midiPin, true, true }, { "B", valuePin, true, true } },
          [] (H& h, Blocks& b) { h.nodeOf (*b["X"]).setBypassed (true); },
          { { "A", midiPin, false, true }, { "X", midiPin, true, true }, { "X", midiPin, false, false },
            { "B", midiPin, true, false }, { "B", valuePin, true, false } } },
        { "the block before shows no activity", { "src", "A", "B" }, join ({ both ("src", "A"), both ("A", "B") }),
          { { "B", midiPin, true, true }, { "B", valuePin, true, true } },
          [] (H&, Blocks& b) { b["A"]->setPortsActivityEnabled (false); },
          { { "B", midiPin, true, true }, { "B", valuePin, true, true } } },
        { "a block whose hook is never called", { "src", "Through", "B", "Emitter", "Through2", "B2" },
          { { "src", "Through", midiPin }, { "Through", "B", midiPin }, { "B", "Emitter", midiPin }, { "Emitter", "Through2", midiPin },
            { "Through2", "B2", midiPin } },
          { { "Through", midiPin, true, true }, { "Through", midiPin, false, true }, { "B", midiPin, true, true },
            { "Through2", midiPin, true, true }, { "B2", midiPin, true, true } },
          [] (H& h, Blocks& b) { h.nodeOf (*b["B"]).setBypassed (true); static_cast<Emitter*> (b["Emitter"])->emitting = false; },
          { { "Through", midiPin, false, true }, { "Through2", midiPin, true, false }, { "Through2", midiPin, false, false },
            { "B2", midiPin, true, false } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        H h ({ 48000.0, 256 });
        Blocks blocks;
        std::vector<SourceBlock*> busy;

        // Blocks are added in the order listed, which has a part in the order they run in; the
        // merge case lists A before its sources. Names choose the type, and the prefix test lets
        // one case hold a second Through.
        for (juce::String name : c.blocks)
        {
            if (name == "src" || name == "other" || name == "quiet")
            {
                auto& source = h.add<SourceBlock> (0, 1, 1, name);
                blocks[name] = &source;
                if (name != "quiet")
                    busy.push_back (&source);
            }
            else if (name == "Eater")
                blocks[name] = &h.add<EaterBlock>();
            else if (name == "Emitter")
                blocks[name] = &h.add<Emitter>();
            else if (name.startsWith ("Through"))
                blocks[name] = &h.add<Through>();
            else
                blocks[name] = &h.add<PassBlock> (0, 1, 1, 0, name);
        }

        // A case must list each block its wires and checks name: looking up an unknown name in
        // this map adds a null pointer, which would then be dereferenced.
        for (const auto& w : c.wires)
            ASSERT_TRUE (h.connect (*blocks[w.from], w.kind == midiPin ? H::midi (0) : H::value (0),
                                    *blocks[w.to], w.kind == midiPin ? H::midi (0) : H::value (0))) << w.from << " " << w.to;
        h.prepare();

        // Sends afresh before each callback, so a busy source has a note and a value in each block
        // and the pins it reaches never begin to fade.
        auto runFed = [&] (int callbacks)
        {
            for (int i = 0; i < callbacks; ++i)
            {
                for (auto* source : busy)
                {
                    source->scheduleMidi (0, juce::MidiMessage::noteOn (1, 60, 0.5f), h.samplesRun + 5);
                    source->scheduleValue (0, 0.25, (double) h.samplesRun + 6.0);
                }
                h.run (1);
            }
        };
        auto expectShown = [&] (const std::vector<Shown>& shown, bool allDark, const char* when)
        {
            for (const auto& s : shown)
            {
                const int pin = blocks[s.block]->mapPortNumOfTypeToGlobalPortNum (0, s.kind == midiPin ? midiSignal : valueSignal, s.isInput);
                // Compared for equality, not just for being above zero: a pin fed in this callback
                // reads exactly 100, and one that has faded out exactly 0. With allDark set, the
                // lit entries have to be dark as well.
                EXPECT_EQ (blocks[s.block]->getPinActivity (pin, s.isInput), s.lit && ! allDark ? 100.0 : 0.0)
                    << s.block << (s.kind == midiPin ? " MIDI " : " value ") << (s.isInput ? "in " : "out ") << when;
            }
        };

        // Lit pins hold from the first fed callback on; 20 callbacks outlast the hold time.
        for (int callback = 0; callback < 3; ++callback)
        {
            runFed (1);
            expectShown (c.whileFed, false, "while fed");
        }

        if (c.change)
        {
            c.change (h, blocks);
            // 106.7 ms, enough for a pin that carries nothing any more to run out its 100 ms,
            // while the pins still fed stay at 100. Fewer callbacks would leave stale pins half
            // faded.
            runFed (20);
            expectShown (c.afterChange, false, "after the change");
        }

        // Only the list is emptied; the sources stay in the graph and send nothing. An Emitter
        // makes its own notes and has to be stopped separately, or the pins behind it would stay
        // lit.
        busy.clear();
        if (blocks.count ("Emitter") > 0)
            stopEmitting (h, blocks);
        h.run (20);
        expectShown (c.whileFed, true, "after the events stopped");
        expectShown (c.afterChange, true, "after the events stopped");
    }
}

TEST (RenderSequence, EachPinOfABlockWithManyPinsFadesFromItsOwnLastEvent)
{
    // Seven pins a side (two channels, two MIDI ports, three value pins: the last ones past the
    // frame's own line), fed on their own schedules through the real graph. Each pin shows the
    // hold while it carries and then fades from its own last event by the callbacks rendered
    // (5.33 ms each), however the other pins of its side come and go: lit through 18 silent
    // callbacks, dark in the 19th. Outputs show what passed through them alike.
    H h ({ 48000.0, 256 });
    auto& src = h.add<SourceBlock> (0, 2, 3);
    // Global pins 0 and 1 are the channels, 2 and 3 the MIDI ports, 4 to 6 the value pins. The
    // source has no audio, so the channels are left without wires.
    auto& pass = h.add<PassBlock> (2, 2, 3);
    for (int port = 0; port < 2; ++port)
        h.connect (src, H::midi (port), pass, H::midi (port));
    for (int pin = 0; pin < 3; ++pin)
        h.connect (src, H::value (pin), pass, H::value (pin));
    h.prepare();
    h.run (1);

    struct Feed { const char* name; int globalPin; bool midi; int index; std::vector<int> callbacks; };
    // The schedules overlap on purpose. Value 0 fades to 73.3 by callback 5 and is back at 100 in
    // callback 6; value 2 gets down to 25.3 by callback 29 and is lit again in 30; MIDI 1 has 4
    // left in callback 21 and is dark in 22.
    const Feed feeds[] = {
        { "MIDI 0, every callback for a while", 2, true,  0, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        { "MIDI 1, once",                       3, true,  1, { 3 } },
        { "value 0, twice apart",               4, false, 0, { 0, 6 } },
        { "value 1, never",                     5, false, 1, {} },
        { "value 2, late and often",            6, false, 2, { 12, 13, 15, 30, 31 } },
    };
    const double callbackMs = 256 * 1000.0 / 48000.0;

    // The last event comes in callback 31 and its pin goes dark 19 later, in 50; the two further
    // callbacks show that it stays so.
    for (int callback = 0; callback <= 52; ++callback)
    {
        for (const auto& f : feeds)
            if (std::find (f.callbacks.begin(), f.callbacks.end(), callback) != f.callbacks.end())
            {
                if (f.midi)
                    src.scheduleMidi (f.index, juce::MidiMessage::noteOn (1, 60, 0.5f), h.samplesRun + 9);
                else
                    src.scheduleValue (f.index, 0.5, (double) h.samplesRun + 11.0);
            }
        h.run (1);

        for (const auto& f : feeds)
        {
            // Still -1 if the pin has had no event yet. That case is tested apart, since callback
            // - last would otherwise count as a real silence and expect a pin that was never fed
            // to be fading.
            int last = -1;
            for (auto c : f.callbacks)
                if (c <= callback)
                    last = c;

            const int silent = callback - last;
            const double expected = last < 0 || silent >= 19 ? 0.0 : 100.0 - silent * callbackMs;
            for (bool input : { true, false })
                EXPECT_NEAR (pass.getPinActivity (f.globalPin, input), expected, 1.0e-3)
                    << f.name << (input ? ", input" : ", output") << ", callback " << callback;
        }

        for (int channel : { 0, 1 })
            EXPECT_EQ (pass.getPinActivity (channel, true), 0.0) << "audio pins show no activity";
    }
}

TEST (RenderSequence, ABlockSeesTheAudioItIsGivenAfterAnotherBlockClearedTheSameChannels)
{
    // Blocks on the same channels share one view. One that clears its audio leaves the view
    // flagged clear; the device input then writes those channels directly, so the next block
    // must not be told they are clear (a block may skip its work on that, or clear() may skip).
    struct Checker : PassBlock
    {
        Checker() : PassBlock (2, 0, 0, 0, "Checker") {}
        void processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers&, ValueBuffers&) override
        {
            // Reads the flag before the sample, as a block would that skips its work on silence.
            // The sample shows that the channel holds input, so a set flag would contradict it.
            toldClear += audio.hasBeenCleared() ? 1 : 0;
            seen.push_back (audio.getSample (0, 3));
        }
        int toldClear = 0;
        std::vector<float> seen;
    };
    struct Clearer : PassBlock
    {
        Clearer() : PassBlock (2, 0, 0, 0, "Clearer") {}
        void processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers&, ValueBuffers&) override   { audio.clear(); }
    };

    H h ({ 48000.0, 64 });
    // Never zero in the first channel, at least 0.25, and it changes from sample to sample, so a
    // cleared or repeated block cannot pass for fresh input.
    h.input = [] (int channel, juce::int64 sample) { return 0.25f + (float) channel + (float) (sample % 7); };
    auto& in = h.addDevice (AudioGraphIOProcessor::audioInputNode);
    auto& out = h.addDevice (AudioGraphIOProcessor::audioOutputNode);
    auto& checker = h.add<Checker>();
    auto& clearer = h.add<Clearer>();
    for (int c = 0; c < 2; ++c)
    {
        h.connect (in, c, checker, c);
        h.connect (checker, c, clearer, c);
        h.connect (clearer, c, out, c);
    }
    h.prepare();
    // The first callback has no earlier clear behind it; from the second on, the flag left by the
    // Clearer in the callback before could mislead the Checker.
    h.run (4);

    EXPECT_EQ (checker.toldClear, 0);
    ASSERT_EQ (checker.seen.size(), 4u);
    // Block i begins at sample 64 * i and the Checker reads its sample 3: for i = 1 that is sample
    // 67, and 67 % 7 = 4, so 4.25 is expected.
    for (size_t i = 0; i < checker.seen.size(); ++i)
        EXPECT_EQ (checker.seen[i], 0.25f + (float) ((i * 64 + 3) % 7)) << i;
    // The Clearer stands between the Checker and the output, so silence here shows that it ran and
    // that the flag really was raised.
    EXPECT_EQ (h.output[0].back(), 0.0f);
}

//==============================================================================
namespace varied_graphs
{

/** A block with the given pins that adds a fixed level to its audio and stamps its events with
    its own mark, so that what reaches a sink shows the path it took. */
class MarkBlock : public PassBlock
{
public:
    MarkBlock (int audio, int midi, int values, int latency, const juce::String& name, float mark)
        : PassBlock (audio, midi, values, latency, name), level (mark)
    {
    }

    using InternalPlugin::processBlockInternal;
    void processBlockInternal (juce::AudioBuffer<float>& a, MidiBuffers& m, ValueBuffers& v) override
    {
        // Halving what came in before adding the mark weights each block by its distance from the
        // sink, so a changed order changes the sum. The level is doubled in the second channel, so
        // swapped channels show too.
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                a.setSample (c, i, a.getSample (c, i) * 0.5f + level * (float) (c + 1));

        // All blocks stamp the same position, so the order of equal events in a sink is the path
        // taken: S, P1, P2, P3 with marks 5, 1, 2, 3 read as 5 1 2 3 in each block.
        for (auto* buffer : m)
            buffer->addEvent (juce::MidiMessage::controllerEvent (1, 20, (int) level), 1);

        for (auto* buffer : v)
            buffer->addEvent (level, 2.0);
    }

private:
    const float level;
};

/** A graph made in code, the blocks that record what reached them, and what is expected of it. */
struct GraphCase
{
    const char* name;
    // Builds the graph and fills in the sinks to be read. It leaves preparing to the test, so a
    // case may add and wire its blocks in any order.
    std::function<void (H&, std::vector<SinkBlock*>&)> make;
    const char* expected;
};

/** The operations of the built sequence, its order, and what three callbacks left in the sinks
    and at the output. */
juce::String fingerprint (H& h, const std::vector<SinkBlock*>& sinks)
{
    // Needs a prepared graph, as the running sequence is dereferenced. The order line repeats what
    // the process lines show, but is taken from getOrder(), so the two are held against each
    // other.
    juce::String text = h.graph.getFloatSequence()->describe() + "\norder";
    for (auto* node : h.graph.getFloatSequence()->getOrder())
        text << " " << node->getProcessor()->getName();

    // Three callbacks of 64 samples put a mark at 1, 65 and 129 and a value at 2, 66 and 130.
    // State carried from one callback to the next would make the later groups differ from the
    // first.
    h.run (3);

    for (auto* sink : sinks)
    {
        text << "\n" << sink->getName() << ":";
        for (size_t p = 0; p < sink->midi.size(); ++p)
            for (auto& e : sink->midi[p])
                text << " m" << (int) p << "@" << e.time << "=" << e.message.getControllerValue();
        for (size_t p = 0; p < sink->values.size(); ++p)
            for (auto& e : sink->values[p])
                text << " v" << (int) p << "@" << e.time << "=" << e.value;
        for (size_t c = 0; c < sink->audio.size(); ++c)
        {
            // One sum stands for a whole channel and so also counts samples lost to a delay: a
            // constant 4.875 over 192 samples gives 936, and 16 samples of silence in front would
            // lower it by 78.
            double sum = 0.0;
            for (auto s : sink->audio[c])
                sum += s;
            text << " a" << (int) c << "=" << juce::String (sum, 3);
        }
    }

    // The harness's output covers the same three callbacks, so a sink and the device output fed
    // alike must show equal sums.
    text << "\nout:";
    for (auto& channel : h.output)
    {
        double sum = 0.0;
        for (auto s : channel)
            sum += s;
        text << " " << juce::String (sum, 3);
    }

    return text;
}

// Wires the first pins of each kind, as many as asked for. It returns nothing because a fatal
// assertion needs a void function; a failure ends this helper, not the test that called it.
void wireAll (H& h, const juce::AudioProcessor& from, const juce::AudioProcessor& to, int audio, int midi, int values)
{
    for (int c = 0; c < audio; ++c)   ASSERT_TRUE (h.connect (from, c, to, c));
    for (int p = 0; p < midi; ++p)    ASSERT_TRUE (h.connect (from, H::midi (p), to, H::midi (p)));
    for (int p = 0; p < values; ++p)  ASSERT_TRUE (h.connect (from, H::value (p), to, H::value (p)));
}

// Takes raw pin numbers and marks the wire mutable, so the graph also accepts ends that do not
// fit: another kind, a pin beyond the last, or -1.
void addMutable (H& h, const juce::AudioProcessor& from, int a, const juce::AudioProcessor& to, int b)
{
    AudioProcessorGraph::Connection c ({ h.idOf (from), a }, { h.idOf (to), b });
    c.isMutable = true;
    ASSERT_TRUE (h.graph.addConnection (c));
}

// How to read the expected texts: a process line gives the block and its slots of each kind; copy
// and add name the source slot first and the slot written second; "delayAudio 3 by 16" holds slot
// 3 back by 16 samples; a merge names the slot it writes before those it reads. Slots are numbered
// for each kind separately, from 1 for working ones.
const GraphCase cases[] {
    { "a chain of every kind, added out of order",
      [] (H& h, std::vector<SinkBlock*>& sinks)
      {
          // Added out of order, yet it must run S, P1, P2, P3 in one set of slots. The level of
          // channel 0 goes 5, then 2.5 + 1 = 3.5, 3.75 and 4.875, and 4.875 * 192 = 936. The
          // output node reads the same slots after the sink, so no copy is needed.
          auto& p3 = h.add<MarkBlock> (2, 1, 1, 0, "P3", 3.0f);
          auto& sink = h.add<SinkBlock> (2, 1, 1, "K");
          auto& p1 = h.add<MarkBlock> (2, 1, 1, 0, "P1", 1.0f);
          auto& out = h.addDevice (AudioGraphIOProcessor::audioOutputNode);
          auto& src = h.add<MarkBlock> (2, 1, 1, 0, "S", 5.0f);
          auto& p2 = h.add<MarkBlock> (2, 1, 1, 0, "P2", 2.0f);
          wireAll (h, src, p1, 2, 1, 1);
          wireAll (h, p1, p2, 2, 1, 1);
          wireAll (h, p2, p3, 2, 1, 1);
          wireAll (h, p3, sink, 2, 1, 1);
          wireAll (h, p3, out, 2, 0, 0);
          sinks = { &sink };
      },
      R"golden(clearAudio 1 0
clearAudio 2 0
clearMidi 1 0
clearValue 1 0
process S audio 1 2 midi 1 value 1
process P1 audio 1 2 midi 1 value 1
process P2 audio 1 2 midi 1 value 1
process P3 audio 1 2 midi 1 value 1
process K audio 1 2 midi 1 value 1
clearMidi 1 0
process Audio Output audio 1 2 midi 1 value
order S P1 P2 P3 K Audio Output
K: m0@1=5 m0@1=1 m0@1=2 m0@1=3 m0@65=5 m0@65=1 m0@65=2 m0@65=3 m0@129=5 m0@129=1 m0@129=2 m0@129=3 v0@2=5 v0@2=1 v0@2=2 v0@2=3 v0@66=5 v0@66=1 v0@66=2 v0@66=3 v0@130=5 v0@130=1 v0@130=2 v0@130=3 a0=936.000 a1=1872.000
out: 936.000 1872.000)golden" },

    { "fan-out and fan-in of every kind",
      [] (H& h, std::vector<SinkBlock*>& sinks)
      {
          auto& src = h.add<MarkBlock> (2, 1, 1, 0, "S", 7.0f);
          auto& sink = h.add<SinkBlock> (2, 1, 1, "K");
          auto& out = h.addDevice (AudioGraphIOProcessor::audioOutputNode);
          for (int i = 0; i < 4; ++i)
          {
              auto& branch = h.add<MarkBlock> (2, 1, 1, 0, "B" + juce::String (i), (float) (i + 1));
              wireAll (h, src, branch, 2, 1, 1);
              // Odd branches give the sink only their first channel. Channel 1 therefore sums 9
              // and 13 from B0 and B2, and 22 * 192 = 4224.
              wireAll (h, branch, sink, 2 - i % 2, 1, 1);
              if (i < 2)
                  wireAll (h, branch, out, 2, 0, 0);
          }
          // Keeps channel 0 and the value of S in use past the last branch. B3 therefore gets
          // copies of those two, slots 9 and 5, but works in place on channel 1 and MIDI, which
          // nobody reads later. The first channel sums 4.5 + 5.5 + 6.5 + 7.5 + 7 = 31, and 31 *
          // 192 = 5952.
          wireAll (h, src, sink, 1, 0, 1);
          sinks = { &sink };
      },
      R"golden(clearAudio 1 0
clearAudio 2 0
clearMidi 1 0
clearValue 1 0
process S audio 1 2 midi 1 value 1
copyAudio 1 3
copyAudio 2 4
copyMidi 1 2
copyValue 1 2
process B0 audio 3 4 midi 2 value 2
copyAudio 1 5
copyAudio 2 6
copyMidi 1 3
copyValue 1 3
process B1 audio 5 6 midi 3 value 3
copyAudio 1 7
copyAudio 2 8
copyMidi 1 4
copyValue 1 4
process B2 audio 7 8 midi 4 value 4
copyAudio 1 9
copyValue 1 5
process B3 audio 9 2 midi 1 value 5
addAudio 3 1
addAudio 5 1
addAudio 7 1
addAudio 9 1
addAudio 4 8
mergeMidi into 2 from 3 4 1
mergeValue into 1 from 2 3 4 5
process K audio 1 8 midi 2 value 1
addAudio 5 3
addAudio 6 4
clearMidi 2 0
process Audio Output audio 3 4 midi 2 value
order S B0 B1 B2 B3 K Audio Output
K: m0@1=7 m0@1=1 m0@1=7 m0@1=2 m0@1=7 m0@1=3 m0@1=7 m0@1=4 m0@65=7 m0@65=1 m0@65=7 m0@65=2 m0@65=7 m0@65=3 m0@65=7 m0@65=4 m0@129=7 m0@129=1 m0@129=7 m0@129=2 m0@129=7 m0@129=3 m0@129=7 m0@129=4 v0@2=7 v0@2=7 v0@2=1 v0@2=7 v0@2=2 v0@2=7 v0@2=3 v0@2=7 v0@2=4 v0@66=7 v0@66=7 v0@66=1 v0@66=7 v0@66=2 v0@66=7 v0@66=3 v0@66=7 v0@66=4 v0@130=7 v0@130=7 v0@130=1 v0@130=7 v0@130=2 v0@130=7 v0@130=3 v0@130=7 v0@130=4 a0=5952.000 a1=4224.000
out: 1920.000 3840.000)golden" },

    { "paths of different latency into one mix",
      [] (H& h, std::vector<SinkBlock*>& sinks)
      {
          auto& src = h.add<MarkBlock> (1, 1, 1, 0, "S", 1.0f);
          auto& slow = h.add<MarkBlock> (1, 1, 1, 32, "Slow", 2.0f);
          auto& middle = h.add<MarkBlock> (1, 1, 1, 16, "Middle", 3.0f);
          auto& fast = h.add<MarkBlock> (1, 1, 1, 0, "Fast", 4.0f);
          auto& mix = h.add<MarkBlock> (1, 1, 1, 0, "Mix", 5.0f);
          auto& sink = h.add<SinkBlock> (1, 1, 1, "K");
          auto& out = h.addDevice (AudioGraphIOProcessor::audioOutputNode);
          // Each path is held back to match the slowest: Middle by 16, Fast by 32, Slow not at
          // all. The mix gets 2.5 * 192 + 3.5 * 176 + 4.5 * 160 = 1816, halves it and adds 5 *
          // 192, which gives 1868 at the output.
          for (auto* path : { &slow, &middle, &fast })
          {
              wireAll (h, src, *path, 1, 1, 1);
              wireAll (h, *path, mix, 1, 1, 1);
          }
          // The direct wire skips the slow paths, so it too is delayed by 32 and adds 1 * 160 to
          // the sink: 1868 + 160 = 2028. Events are not delayed; their times stay at 1 and 2 in
          // each block.
          wireAll (h, src, sink, 1, 0, 0);
          wireAll (h, mix, sink, 1, 1, 1);
          wireAll (h, mix, out, 1, 0, 0);
          sinks = { &sink };
      },
      R"golden(clearAudio 1 0
clearMidi 1 0
clearValue 1 0
process S audio 1 midi 1 value 1
copyAudio 1 2
copyMidi 1 2
copyValue 1 2
process Slow audio 2 midi 2 value 2
copyAudio 1 3
copyMidi 1 3
copyValue 1 3
process Middle audio 3 midi 3 value 3
copyAudio 1 4
process Fast audio 4 midi 1 value 1
delayAudio 3 by 16
addAudio 3 2
delayAudio 4 by 32
addAudio 4 2
mergeMidi into 2 from 3 1
mergeValue into 2 from 3 1
process Mix audio 2 midi 2 value 2
delayAudio 1 by 32
addAudio 2 1
process K audio 1 midi 2 value 2
clearAudio 3 0
clearMidi 1 0
process Audio Output audio 2 3 midi 1 value
order S Slow Middle Fast Mix K Audio Output
K: m0@1=1 m0@1=2 m0@1=1 m0@1=3 m0@1=1 m0@1=4 m0@1=5 m0@65=1 m0@65=2 m0@65=1 m0@65=3 m0@65=1 m0@65=4 m0@65=5 m0@129=1 m0@129=2 m0@129=1 m0@129=3 m0@129=1 m0@129=4 m0@129=5 v0@2=1 v0@2=2 v0@2=1 v0@2=3 v0@2=1 v0@2=4 v0@2=5 v0@66=1 v0@66=2 v0@66=1 v0@66=3 v0@66=1 v0@66=4 v0@66=5 v0@130=1 v0@130=2 v0@130=1 v0@130=3 v0@130=1 v0@130=4 v0@130=5 a0=2028.000
out: 1868.000 0.000)golden" },

    { "loops read silence where they close",
      [] (H& h, std::vector<SinkBlock*>& sinks)
      {
          auto& src = h.add<MarkBlock> (1, 1, 1, 0, "S", 1.0f);
          auto& sink = h.add<SinkBlock> (1, 1, 1, "K");
          auto& a = h.add<MarkBlock> (1, 1, 1, 0, "A", 2.0f);
          auto& b = h.add<MarkBlock> (1, 1, 1, 0, "B", 3.0f);
          auto& back = h.add<MarkBlock> (1, 1, 1, 0, "Back", 4.0f);
          wireAll (h, src, a, 1, 1, 1);
          wireAll (h, a, b, 1, 1, 1);
          wireAll (h, b, sink, 1, 1, 1);
          wireAll (h, b, back, 1, 1, 1);
          // Closes the loop. B runs before A and finds silence where A's output would be, so only
          // B's own mark 3 gets to the sink, 3 * 192 = 576, and nothing of S. Back and S still
          // merge into A, whose result is not heard.
          wireAll (h, back, a, 1, 1, 1);
          sinks = { &sink };
      },
      R"golden(clearAudio 1 0
clearMidi 1 0
clearValue 1 0
process S audio 1 midi 1 value 1
clearAudio 2 0
clearMidi 2 0
clearValue 2 0
process B audio 2 midi 2 value 2
copyAudio 2 3
copyMidi 2 3
copyValue 2 3
process Back audio 3 midi 3 value 3
addAudio 3 1
mergeMidi into 1 from 3
mergeValue into 1 from 3
process A audio 1 midi 1 value 1
process K audio 2 midi 2 value 2
order S B Back A K
K: m0@1=3 m0@65=3 m0@129=3 v0@2=3 v0@66=3 v0@130=3 a0=576.000
out: 0.000 0.000)golden" },

    { "macros: ports inside, wires through their pins",
      [] (H& h, std::vector<SinkBlock*>& sinks)
      {
          // A macro block has no pins of its own: its pins are the ports' ends.
          h.add<MarkBlock> (0, 0, 0, 0, "Macro", 0.0f);
          // The pinless Macro keeps a process step but owns no slot, and the port blocks run in
          // line as ordinary ones. Audio goes 1, 4.5, 7.25, 10.625, which times 192 is 2040; MIDI
          // collects 1, 3, 5 and the values 1, 2, 5, 6, one mark for each block passed.
          auto& outside = h.add<MarkBlock> (1, 1, 1, 0, "Outside", 1.0f);
          auto& valueIn = h.add<MarkBlock> (0, 0, 1, 0, "ValueIn", 2.0f);
          auto& midiIn = h.add<MarkBlock> (0, 1, 0, 0, "MidiIn", 3.0f);
          auto& audioIn = h.add<MarkBlock> (1, 0, 0, 0, "AudioIn", 4.0f);
          auto& inner = h.add<MarkBlock> (1, 1, 1, 0, "Inner", 5.0f);
          auto& valueOut = h.add<MarkBlock> (0, 0, 1, 0, "ValueOut", 6.0f);
          auto& audioOut = h.add<MarkBlock> (1, 0, 0, 0, "AudioOut", 7.0f);
          auto& sink = h.add<SinkBlock> (1, 1, 1, "K");
          wireAll (h, outside, valueIn, 0, 0, 1);
          wireAll (h, outside, midiIn, 0, 1, 0);
          wireAll (h, outside, audioIn, 1, 0, 0);
          wireAll (h, valueIn, inner, 0, 0, 1);
          wireAll (h, midiIn, inner, 0, 1, 0);
          wireAll (h, audioIn, inner, 1, 0, 0);
          wireAll (h, inner, valueOut, 0, 0, 1);
          wireAll (h, inner, audioOut, 1, 0, 0);
          wireAll (h, inner, sink, 0, 1, 0);
          wireAll (h, valueOut, sink, 0, 0, 1);
          wireAll (h, audioOut, sink, 1, 0, 0);
          sinks = { &sink };
      },
      R"golden(process Macro audio midi value
clearAudio 1 0
clearMidi 1 0
clearValue 1 0
process Outside audio 1 midi 1 value 1
process ValueIn audio midi value 1
process MidiIn audio midi 1 value
process AudioIn audio 1 midi value
process Inner audio 1 midi 1 value 1
process ValueOut audio midi value 1
process AudioOut audio 1 midi value
process K audio 1 midi 1 value 1
order Macro Outside ValueIn MidiIn AudioIn Inner ValueOut AudioOut K
K: m0@1=1 m0@1=3 m0@1=5 m0@65=1 m0@65=3 m0@65=5 m0@129=1 m0@129=3 m0@129=5 v0@2=1 v0@2=2 v0@2=5 v0@2=6 v0@66=1 v0@66=2 v0@66=5 v0@66=6 v0@130=1 v0@130=2 v0@130=5 v0@130=6 a0=2040.000
out: 0.000 0.000)golden" },

    { "device nodes and a hosted plug-in with latency",
      [] (H& h, std::vector<SinkBlock*>& sinks)
      {
          auto& in = h.addDevice (AudioGraphIOProcessor::audioInputNode);
          auto& midiIn = h.addDevice (AudioGraphIOProcessor::midiInputHostNode);
          // Its latency of 8 is matched by a delay of 8 on the dry path at the output. There the
          // first channel gets 2 * 184 from Dry's level, half of the first 184 input samples
          // (-3.875) and the plug-in's quarter of the input (-1.5): 362.625.
          auto& plugin = h.add<FakeHostedPlugin> (4, 2, 2, 8, true, true);
          auto& values = h.add<MarkBlock> (0, 0, 2, 0, "Values", 1.0f);
          auto& dry = h.add<MarkBlock> (2, 1, 0, 0, "Dry", 2.0f);
          auto& out = h.addDevice (AudioGraphIOProcessor::audioOutputNode);
          auto& sink = h.add<SinkBlock> (2, 1, 2, "K");
          plugin.gain = 0.25f;
          wireAll (h, in, plugin, 2, 0, 0);
          wireAll (h, in, dry, 2, 0, 0);
          wireAll (h, midiIn, plugin, 0, 1, 0);
          // Both value pins receive the mark 1, so parameter 1 is set to 1. The first block
          // reports only the program, -1 with 0 at time 0; the parameter follows at 64, in the
          // next block, and the third block, which sets the same again, reports nothing.
          wireAll (h, values, plugin, 0, 0, 2);
          wireAll (h, plugin, out, 2, 0, 0);
          wireAll (h, dry, out, 2, 0, 0);
          wireAll (h, plugin, sink, 2, 1, 2);
          wireAll (h, dry, sink, 0, 1, 0);
          sinks = { &sink };
      },
      R"golden(clearAudio 1 0
clearAudio 2 0
clearMidi 1 0
process Audio Input audio 1 2 midi 1 value
clearAudio 3 0
clearMidi 1 0
process MIDI Input (from host) audio 3 midi 1 value
clearValue 1 0
clearValue 2 0
process Values audio midi value 1 2
copyAudio 1 3
copyAudio 2 4
process Fake Plug-in audio 3 4 midi 1 value 1 2
clearMidi 2 0
process Dry audio 1 2 midi 2 value
delayAudio 1 by 8
addAudio 3 1
delayAudio 2 by 8
addAudio 4 2
clearMidi 3 0
process Audio Output audio 1 2 midi 3 value
mergeMidi into 1 from 2
process K audio 3 4 midi 1 value 1 2
order Audio Input MIDI Input (from host) Values Fake Plug-in Dry Audio Output K
K: m0@1=2 m0@65=2 m0@129=2 v0@0=-1 v0@64=1 v1@0=0 v1@64=1 a0=-1.500 a1=-0.750
out: 362.625 733.312)golden" },

    { "unwired value blocks among a wired few",
      [] (H& h, std::vector<SinkBlock*>& sinks)
      {
          // A slot is free again as soon as its last reader has run, so all these unwired blocks
          // share value slot 1. It is cleared ahead of each of them, or a block would find the
          // marks of the one before. Blocks without wires keep the order they were added in around
          // the wired pair.
          for (int i = 0; i < 12; ++i)
              h.add<MarkBlock> (0, 0, 1, 0, "C" + juce::String (i), (float) i);
          auto& src = h.add<MarkBlock> (0, 1, 1, 0, "S", 3.0f);
          auto& sink = h.add<SinkBlock> (0, 1, 1, "K");
          for (int i = 0; i < 6; ++i)
              h.add<SinkBlock> (0, 0, 1, "U" + juce::String (i));
          wireAll (h, src, sink, 0, 1, 1);
          sinks = { &sink };
      },
      R"golden(clearValue 1 0
process C0 audio midi value 1
clearValue 1 0
process C1 audio midi value 1
clearValue 1 0
process C2 audio midi value 1
clearValue 1 0
process C3 audio midi value 1
clearValue 1 0
process C4 audio midi value 1
clearValue 1 0
process C5 audio midi value 1
clearValue 1 0
process C6 audio midi value 1
clearValue 1 0
process C7 audio midi value 1
clearValue 1 0
process C8 audio midi value 1
clearValue 1 0
process C9 audio midi value 1
clearValue 1 0
process C10 audio midi value 1
clearValue 1 0
process C11 audio midi value 1
clearMidi 1 0
clearValue 1 0
process S audio midi 1 value 1
process K audio midi 1 value 1
clearValue 1 0
process U0 audio midi value 1
clearValue 1 0
process U1 audio midi value 1
clearValue 1 0
process U2 audio midi value 1
clearValue 1 0
process U3 audio midi value 1
clearValue 1 0
process U4 audio midi value 1
clearValue 1 0
process U5 audio midi value 1
order C0 C1 C2 C3 C4 C5 C6 C7 C8 C9 C10 C11 S K U0 U1 U2 U3 U4 U5
K: m0@1=3 m0@65=3 m0@129=3 v0@2=3 v0@66=3 v0@130=3
out: 0.000 0.000)golden" },

    { "mutable wires: across kinds, to itself, doubled, and to pins it lacks",
      [] (H& h, std::vector<SinkBlock*>& sinks)
      {
          auto& src = h.add<MarkBlock> (1, 1, 2, 0, "S", 1.0f);
          auto& self = h.add<MarkBlock> (1, 1, 1, 0, "Self", 2.0f);
          auto& sink = h.add<SinkBlock> (1, 1, 2, "K");
          wireAll (h, src, self, 1, 1, 1);
          // Of the six mutable wires only the one between the two second value pins has any
          // effect, and its double counts once: the sink shows a single 1 in each block. The wire
          // across kinds, the one from Self to itself and those naming missing pins leave no
          // operation, and the sink's first value input is cleared like an unwired one.
          addMutable (h, src, H::midi (0), sink, H::value (0));
          addMutable (h, self, H::midi (0), self, H::midi (0));
          addMutable (h, src, H::value (1), sink, H::value (1));
          addMutable (h, src, H::value (1), sink, H::value (1));
          addMutable (h, src, H::value (0), sink, H::value (5));
          addMutable (h, src, -1, sink, H::midi (0));
          wireAll (h, self, sink, 1, 1, 0);
          sinks = { &sink };
      },
      R"golden(clearAudio 1 0
clearMidi 1 0
clearValue 1 0
clearValue 2 0
process S audio 1 midi 1 value 1 2
process Self audio 1 midi 1 value 1
clearValue 1 0
process K audio 1 midi 1 value 1 2
order S Self K
K: m0@1=1 m0@1=2 m0@65=1 m0@65=2 m0@129=1 m0@129=2 v1@2=1 v1@66=1 v1@130=1 a0=480.000
out: 0.000 0.000)golden" },
};

}

TEST (RenderSequence, VariedGraphsBuildTheSameOperationsAndRenderTheSame)
{
    for (auto& c : varied_graphs::cases)
    {
        SCOPED_TRACE (c.name);
        H h ({ 48000.0, 64, 2, 2 });
        // A ramp from -8 to 7 sixteenths, halved in the second channel. Its steps are fractions
        // over a power of two, so floats hold them exactly. It sums to -0.5 over 16 samples, not
        // to 0, so a lost or scaled input shows in the totals.
        h.input = [] (int channel, juce::int64 sample) { return (float) ((sample % 16) - 8) / (16.0f * (float) (channel + 1)); };
        std::vector<SinkBlock*> sinks;
        // The graph is made first and prepared afterwards, and only then is its running sequence
        // read. Each case has a harness of its own, so slot numbers and times begin afresh.
        c.make (h, sinks);
        h.prepare();
        EXPECT_EQ (varied_graphs::fingerprint (h, sinks), juce::String (c.expected));
    }
}

