#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/events/EventCapacity.h"
#include "engine/events/MidiBufferWriter.h"
#include "engine/events/MidiHandOver.h"
#include "engine/events/RefusalLog.h"
#include "support/AllocationCounter.h"
#include "support/GraphHarness.h"

using namespace deduvave;
using namespace deduvave::test;
using H = GraphHarness;
using IO = AudioGraphIOProcessor;

namespace
{
    constexpr int shortEventBytes = EventCapacity::midiHeaderBytes + 3;
    constexpr int midiFit = EventCapacity::midiBytes / shortEventBytes;   // three-byte messages per buffer
    constexpr int valueFit = EventCapacity::valueDoubles / 2;

    /** Writes as the blocks do, through the checked paths: `numMidi` controller messages and
        `numValues` values on its outputs every block, in time order. */
    class FloodBlock : public InternalPlugin
    {
    public:
        FloodBlock (int m, int v) : InternalPlugin ("Flood", 0, 1, 0, 1, {}, {}, {}, {}, BusesProperties()),
                                    numMidi (m), numValues (v) {}

        int getNumMidiOuts() const override   { return 1; }
        int getNumValueOuts() const override  { return 1; }

        using InternalPlugin::processBlockInternal;
        void processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers& values) override
        {
            const auto n = audio.getNumSamples();
            MidiBufferWriter writer (*midi[0]);
            for (int i = 0; i < numMidi; ++i)
            {
                const juce::uint8 cc[] { 0xb0, 7, (juce::uint8) (i % 128) };
                writer.add (cc, 3, (int) ((juce::int64) i * n / numMidi));
            }

            for (int i = 0; i < numValues; ++i)
                values[0]->addEvent ((double) i, (double) i * n / numValues);
        }

        const int numMidi, numValues;
    };

    /** Counts what reaches it, without allocating. */
    class CountingSink : public InternalPlugin
    {
    public:
        CountingSink() : InternalPlugin ("Count", 1, 0, 1, 0, {}, {}, {}, {}, BusesProperties()) {}

        int getNumMidiIns() const override   { return 1; }
        int getNumValueIns() const override  { return 1; }

        using InternalPlugin::processBlockInternal;
        void processBlockInternal (juce::AudioBuffer<float>&, MidiBuffers& midi, ValueBuffers& values) override
        {
            lastMidi = midi[0]->getNumEvents();
            lastValues = values[0]->getNumEvents();
            bool ordered = true;
            for (int k = 1; k < lastValues; ++k)
                ordered = ordered && values[0]->getTime (k - 1) <= values[0]->getTime (k);
            inOrder = inOrder && ordered;
            ++blocks;
        }

        int lastMidi = -1, lastValues = -1, blocks = 0;
        bool inOrder = true;
    };

    template <typename Render>
    size_t allocationsOver (int numCallbacks, Render&& render)
    {
        const ScopedAllocationCounter counter;
        for (int i = 0; i < numCallbacks; ++i)
            render();
        return counter.getCount();
    }
}

// Four blocks each write more MIDI and values than a buffer holds, into one input (a four-way
// merge, which the graph gives room for all four). Every surplus event is refused and counted
// where it arose, and nothing allocates. The refusals ask for more room: after two rebuilds the
// floods fit whole, all the way to the receiver.
// The merge's buffer first holds one flood's output, written there in place: that flood finds
// the merge's room and refuses nothing, and the merge refuses its surplus instead.
TEST (EventCapacity, FloodsAreRefusedAndCountedWithoutAllocatingUntilTheRebuildGivesThemRoom)
{
    constexpr int blockSize = 256, flood = 1000;
    H h ({ 48000.0, blockSize, 2, 2 });

    std::vector<FloodBlock*> floods;
    auto& sink = h.add<CountingSink>();
    auto& pass = h.add<PassBlock> (0, 1, 1);
    for (int i = 0; i < 4; ++i)
    {
        floods.push_back (&h.add<FloodBlock> (flood, flood));
        h.connect (*floods.back(), H::midi (0), pass, H::midi (0));
        h.connect (*floods.back(), H::value (0), pass, H::value (0));
    }
    h.connect (pass, H::midi (0), sink, H::midi (0));
    h.connect (pass, H::value (0), sink, H::value (0));
    h.prepare();

    juce::AudioBuffer<float> in (2, blockSize), out (2, blockSize);
    in.clear();
    auto callback = [&]
    {
        h.player.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, blockSize, {});
    };

    constexpr int warmUp = 5, measured = 200;
    for (int i = 0; i < warmUp; ++i)
        callback();

    const auto totalBefore = EventCapacity::getTotalRefused();
    std::vector<std::uint32_t> nodeBefore;
    for (auto* f : floods)
        nodeBefore.push_back (h.nodeOf (*f).getNumRefusedEvents());
    const auto graphBefore = h.graph.getNumRefusedEvents();

    const auto allocations = allocationsOver (measured, callback);

    if (ScopedAllocationCounter::seesMalloc())
    {
        EXPECT_EQ (allocations, 0u);
    }

    // Each flood keeps what its output holds; the merge has room for what the four hold.
    const auto perFlood = (std::uint32_t) ((flood - midiFit) + (flood - valueFit)) * measured;
    int floodsRefusing = 0;
    for (size_t i = 0; i < floods.size(); ++i)
    {
        const auto refused = h.nodeOf (*floods[i]).getNumRefusedEvents() - nodeBefore[i];
        EXPECT_TRUE (refused == perFlood || refused == 0) << "flood " << i << ": " << refused;
        floodsRefusing += refused == perFlood ? 1 : 0;
    }

    EXPECT_EQ (floodsRefusing, 3);
    EXPECT_EQ (h.graph.getNumRefusedEvents() - graphBefore, perFlood);
    EXPECT_EQ (EventCapacity::getTotalRefused() - totalBefore, (std::uint64_t) (4 * perFlood));
    EXPECT_EQ (h.nodeOf (pass).getNumRefusedEvents(), 0u);

    EXPECT_EQ (sink.blocks, warmUp + measured);
    EXPECT_EQ (sink.lastMidi, 4 * midiFit);
    EXPECT_EQ (sink.lastValues, 4 * valueFit);
    EXPECT_TRUE (sink.inOrder);

    // The refusal counts ask for room: each look that finds new refusals doubles the room of
    // the floods (and the merge) that refused, in the next sequence (MIDI needs two doublings
    // here, values one).
    for (int look = 0; look < 2; ++look)
    {
        h.graph.reportRefusals();
        h.settle();
        callback();
    }

    const auto totalAfterGrowth = EventCapacity::getTotalRefused();
    const auto allocationsAfterGrowth = allocationsOver (50, callback);

    if (ScopedAllocationCounter::seesMalloc())
    {
        EXPECT_EQ (allocationsAfterGrowth, 0u);
    }
    EXPECT_EQ (EventCapacity::getTotalRefused(), totalAfterGrowth);
    EXPECT_EQ (sink.lastMidi, 4 * flood);
    EXPECT_EQ (sink.lastValues, 4 * flood);
    EXPECT_TRUE (sink.inOrder);
    int grown = 0;
    for (auto* f : floods)
        grown += h.nodeOf (*f).eventRoomScale == 4 ? 1 : 0;
    EXPECT_EQ (grown, 3);
}

// MIDI handed to the graph by its host (the player's buffer) may hold any amount: the host node
// copies the earliest whole events that fit and counts the rest against itself.
TEST (EventCapacity, HostMidiBeyondABufferIsCutAtAWholeEventAndCounted)
{
    constexpr int blockSize = 256;
    H h ({ 48000.0, blockSize, 0, 0 });
    auto& host = h.addDevice (IO::midiInputHostNode);
    auto& sink = h.add<CountingSink>();
    h.connect (host, H::midi (0), sink, H::midi (0));
    h.prepare();

    // A SysEx dump first, then short messages: the cut falls on a whole message.
    juce::MidiBuffer hostMidi;
    std::vector<juce::uint8> dump (3000, 0x11);
    dump.front() = 0xf0;
    dump.back() = 0xf7;
    hostMidi.addEvent (dump.data(), (int) dump.size(), 0);
    for (int i = 0; i < 500; ++i)
        hostMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), i % blockSize);
    const auto expectedShort = (EventCapacity::midiBytes - (EventCapacity::midiHeaderBytes + 3000)) / shortEventBytes;

    juce::AudioBuffer<float> audio (0, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize ((size_t) hostMidi.data.size());
    auto callback = [&]
    {
        midi.data.clearQuick();
        midi.data.addArray (hostMidi.data.begin(), hostMidi.data.size());
        H::render (h.graph, audio, midi);
    };

    callback();
    const auto before = h.nodeOf (host).getNumRefusedEvents();
    const auto allocations = allocationsOver (50, callback);

    if (ScopedAllocationCounter::seesMalloc())
    {
        EXPECT_EQ (allocations, 0u);
    }
    EXPECT_EQ (sink.lastMidi, 1 + expectedShort);
    EXPECT_EQ (h.nodeOf (host).getNumRefusedEvents() - before, (std::uint32_t) (500 - expectedShort) * 50);
}

// On the audio thread a value buffer never grows: it keeps what fits (in time order, as addEvent
// would have placed it) and counts the rest; elsewhere it grows as before.
TEST (EventCapacity, ValueBuffersOnTheAudioThreadKeepWhatFitsAndCountTheRest)
{
    constexpr int room = 16;   // eight events
    ValueBuffer full (room), other (4 * room);
    for (int k = 0; k < 20; ++k)
        other.addEvent ((double) k, (double) (19 - k) * 0.5);   // out of order: each lands in front

    struct Case { const char* what; std::function<void (ValueBuffer&)> act; int kept; int refused; };
    const Case cases[] {
        { "addEvent",      [&] (ValueBuffer& b) { for (int k = 0; k < 20; ++k) b.addEvent ((double) k, (double) k); }, 8, 12 },
        { "copyFrom",      [&] (ValueBuffer& b) { b.copyFrom (other); },                                               8, 12 },
        { "addEventsFrom", [&] (ValueBuffer& b) { b.addEvent (-1.0, 100.0); b.addEventsFrom (other); },                8, 13 },
    };

    for (const auto& c : cases)
    {
        ValueBuffer b (room);
        const auto before = EventCapacity::getTotalRefused();
        size_t allocations = 0;
        {
            const ScopedAudioThread audioThread;
            allocations = allocationsOver (1, [&] { c.act (b); });
        }

        if (ScopedAllocationCounter::seesMalloc())
        {
            EXPECT_EQ (allocations, 0u) << c.what;
        }
        EXPECT_EQ (b.getNumEvents(), c.kept) << c.what;
        EXPECT_EQ (b.getAllocated(), room) << c.what;
        EXPECT_EQ (EventCapacity::getTotalRefused() - before, (std::uint64_t) c.refused) << c.what;
        for (int k = 1; k < b.getNumEvents(); ++k)
            EXPECT_LE (b.getTime (k - 1), b.getTime (k)) << c.what;

        // The same off the audio thread grows and keeps everything.
        ValueBuffer grown (room);
        c.act (grown);
        EXPECT_EQ (grown.getNumEvents(), c.kept + c.refused) << c.what;
    }

    // copyFrom keeps the earliest events of the source.
    ValueBuffer b (room);
    {
        const ScopedAudioThread audioThread;
        b.copyFrom (other);
    }
    EXPECT_EQ (b.getTime (0), other.getTime (0));
    EXPECT_EQ (b.getTime (7), other.getTime (7));
}

// Messages handed over from the editor wait for room rather than being dropped; one no block
// could ever hold is refused and does not hold up the ones behind it.
TEST (EventCapacity, HandedOverMidiWaitsForRoomInOrder)
{
    MidiHandOver handOver;
    const juce::uint8 tooLong[EventCapacity::midiBytes] { 0xf0 };
    for (int i = 0; i < 1000; ++i)
    {
        const juce::uint8 cc[] { 0xb0, 1, (juce::uint8) (i % 128) };
        ASSERT_TRUE (handOver.post (cc, 3));
        if (i == 600)
        {
            ASSERT_TRUE (handOver.post (tooLong, (int) sizeof (tooLong)));
        }
    }

    juce::MidiBuffer out;
    out.ensureSize (EventCapacity::midiBytes);
    std::vector<int> perBlock;
    perBlock.reserve (4);
    int next = 0, wrongOrder = 0;
    const auto before = EventCapacity::getTotalRefused();
    size_t allocations = 0;
    {
        const ScopedAudioThread audioThread;
        allocations = allocationsOver (4, [&]
        {
            out.clear();
            handOver.moveInto (out, 0);
            perBlock.push_back (out.getNumEvents());
            for (const auto m : out)
                wrongOrder += m.data[2] == (juce::uint8) (next++ % 128) ? 0 : 1;
        });
    }

    if (ScopedAllocationCounter::seesMalloc())
    {
        EXPECT_EQ (allocations, 0u);
    }
    EXPECT_EQ (perBlock, (std::vector<int> { midiFit, midiFit, 1000 - 2 * midiFit, 0 }));
    EXPECT_EQ (wrongOrder, 0);
    EXPECT_EQ (EventCapacity::getTotalRefused() - before, 1u);
    EXPECT_TRUE (handOver.isEmpty());
}

// A device that hands the player more samples or channels than it announced gets them rendered
// in pieces of the announced size, without the player growing a buffer.
TEST (EventCapacity, ThePlayerRendersALongerCallbackInPiecesWithoutGrowing)
{
    constexpr int blockSize = 64;
    H h ({ 48000.0, blockSize, 2, 2 });
    auto& audioIn = h.addDevice (IO::audioInputNode);
    auto& audioOut = h.addDevice (IO::audioOutputNode);
    auto& plugin = h.add<FakeHostedPlugin> (0, 0, 2, 0, false, false);
    plugin.gain = 0.5f;
    for (int c = 0; c < 2; ++c)
    {
        h.connect (audioIn, c, plugin, c);
        h.connect (plugin, c, audioOut, c);
    }
    h.prepare();

    constexpr int channels = 4, samples = 3 * blockSize + 5;
    juce::AudioBuffer<float> in (channels, samples), out (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            in.setSample (c, i, (float) ((c + 1) * 0.1 + (i % 9) * 0.01));

    auto callback = [&]
    {
        out.clear();
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (out.getWritePointer (c), 9.0f, samples);   // stale device memory
        h.player.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), channels, out.getArrayOfWritePointers(),
                                                   channels, samples, {});
    };

    callback();
    const auto runsBefore = plugin.runs;
    const auto allocations = allocationsOver (20, callback);

    if (ScopedAllocationCounter::seesMalloc())
    {
        EXPECT_EQ (allocations, 0u);
    }
    EXPECT_EQ (plugin.runs - runsBefore, 20 * 4);   // three whole pieces and the rest, each callback

    int wrong = 0;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
        {
            const auto expected = c < 2 ? in.getSample (c, i) * 0.5f : 0.0f;
            wrong += std::abs (out.getSample (c, i) - expected) > 1.0e-6f ? 1 : 0;
        }
    EXPECT_EQ (wrong, 0);
}

// The log hears of a run of refusals once when it starts and once, with its total, when it ends.
TEST (EventCapacity, TheLogHearsOfARunOfRefusalsTwice)
{
    EventCapacity::Counter counter { 0 };
    RefusalLog log;
    const std::uint32_t counts[] { 0, 0, 5, 9, 9, 9, 12, 12 };
    juce::StringArray lines;

    for (auto n : counts)
    {
        counter.store (n);
        lines.add (log.check ("Block \"Flood\"", counter));
    }

    ASSERT_EQ (lines.size(), 8);
    for (int i : { 0, 1, 3, 5 })
        EXPECT_TRUE (lines[i].isEmpty()) << i << ": " << lines[i];
    EXPECT_TRUE (lines[2].startsWith ("Block \"Flood\" refused events")) << lines[2];
    EXPECT_TRUE (lines[2].contains ("4096 bytes of MIDI or 772 values")) << lines[2];
    EXPECT_EQ (lines[4], "Block \"Flood\" stopped refusing events; 9 were dropped");
    EXPECT_TRUE (lines[6].startsWith ("Block \"Flood\" refused events")) << lines[6];
    EXPECT_EQ (lines[7], "Block \"Flood\" stopped refusing events; 3 were dropped");
    EXPECT_FALSE (log.isInRun());
}
