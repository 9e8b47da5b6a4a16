#include <gtest/gtest.h>

#include <vector>

#include "engine/events/EventCapacity.h"
#include "engine/graph/SharedInputRoom.h"
#include "engine/threads/ThreadChecks.h"
#include "support/AllocationCounter.h"
#include "support/GraphHarness.h"
#include "support/GraphTestProcessors.h"

using namespace deduvave;
using namespace deduvave::test;
using H = GraphHarness;

namespace
{
    // More than a buffer's default room, which the room never gives less of.
    constexpr int midiRoom = 2 * EventCapacity::midiBytes, valueRoom = 64;

    struct Prepared
    {
        Prepared()
        {
            const int bytes[] { midiRoom, midiRoom }, doubles[] { valueRoom, valueRoom };
            room.prepare (bytes, 2, doubles, 2);
        }

        SharedInputRoom room;
    };

    void addNote (juce::MidiBuffer& b, int time)
    {
        const juce::uint8 on[] { 0x90, 60, 100 };
        b.addEvent (on, 3, time);
    }
}

// A buffer borrows the room's storage, emptied, for one pass; taken back, it holds its own
// storage again. MIDI captured for the pass is dropped with the lent storage; values the block
// left are copied into its own storage, which was empty when it borrowed.
TEST (SharedInputRoom, LendsItsStorageForOnePassAndTakesItBack)
{
    const ScopedAudioThread audioThread;
    Prepared p;
    const int owner = 0;

    juce::MidiBuffer midi;
    midi.ensureSize (midiRoom);
    addNote (midi, 3);   // stale: the intake would have emptied it
    const auto* ownMidi = midi.data.begin();

    ValueBuffer values (valueRoom);
    const auto* ownValues = values.getData();

    size_t allocations = 0;
    std::uint32_t taken = 0;
    {
        const ScopedAllocationCounter counter;
        ASSERT_TRUE (p.room.lendMidi (&owner, 1, midi, 12));
        ASSERT_TRUE (p.room.lendValues (&owner, 0, values, 4));
        EXPECT_TRUE (midi.isEmpty());
        EXPECT_NE (midi.data.begin(), ownMidi);
        EXPECT_NE (values.getData(), ownValues);

        // The pass: the intake fills them, the block keeps one value.
        addNote (midi, 5);
        values.addEvent (0.5, 10.0);
        values.addEvent (0.75, 20.0);
        values.clear (0.0, 16.0);

        EXPECT_TRUE (p.room.isLent());
        taken = p.room.takeBack (&owner);
        allocations = counter.getCount();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (taken, 1u << 1);
    EXPECT_FALSE (p.room.isLent());
    EXPECT_EQ (midi.data.begin(), ownMidi);
    EXPECT_TRUE (midi.isEmpty());
    ASSERT_EQ (values.getData(), ownValues);
    ASSERT_EQ (values.getNumEvents(), 1);
    EXPECT_EQ (values.getTime (0), 20.0);
    EXPECT_EQ (values.getValue (0), 0.75);

    // Lent again, the room's storage comes back empty.
    ASSERT_TRUE (p.room.lendMidi (&owner, 1, midi, 12));
    EXPECT_TRUE (midi.isEmpty());
    p.room.takeBackAll();
    EXPECT_EQ (midi.data.begin(), ownMidi);
}

TEST (SharedInputRoom, KeepsABufferToItsOwnStorageWhereBorrowingWouldChangeWhatItHolds)
{
    const ScopedAudioThread audioThread;
    const int first = 0, second = 0, stranger = 0;

    struct Case
    {
        const char* name;
        bool lentFirst;          // `first` holds a loan already
        const void* borrower;
        int index, bytes, doubles;
        bool lends;
    };
    const Case cases[] {
        { "fits",                          false, &first,  0,  midiRoom,     valueRoom,     true },
        { "larger than the room",          false, &first,  0,  midiRoom + 1, valueRoom + 1, false },
        { "an input beyond the room's",    false, &first,  SharedInputRoom::numValueInputs, 4, 4, false },
        { "a negative input",              false, &first,  -1, 4,            4,             false },
        { "another block holds a loan",    true,  &second, 0,  4,            4,             false },
        { "the same block, another input", true,  &first,  0,  4,            4,             true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Prepared p;
        juce::MidiBuffer held, midi;
        ValueBuffer values (valueRoom);

        if (c.lentFirst)
        {
            ASSERT_TRUE (p.room.lendMidi (&first, 1, held, 4));
        }

        const auto* ownMidi = midi.data.begin();
        const auto* ownValues = values.getData();
        const bool midiLent = p.room.lendMidi (c.borrower, c.index, midi, c.bytes);
        const bool valuesLent = p.room.lendValues (c.borrower, c.index, values, c.doubles);

        EXPECT_EQ (midiLent, c.lends);
        EXPECT_EQ (valuesLent, c.lends);
        EXPECT_EQ (midi.data.begin() != ownMidi, midiLent);
        EXPECT_EQ (values.getData() != ownValues, valuesLent);

        // Only the borrower takes back, and what it takes is only its own.
        EXPECT_EQ (p.room.takeBack (&stranger), 0u);
        p.room.takeBackAll();
        EXPECT_EQ (midi.data.begin(), ownMidi);
        EXPECT_EQ (values.getData(), ownValues);
    }

    // A value buffer that holds events keeps them where they are: the intake appends to them.
    Prepared p;
    ValueBuffer holding (valueRoom);
    holding.addEvent (1.0, 0.0);
    EXPECT_FALSE (p.room.lendValues (&first, 0, holding, 4));
    EXPECT_EQ (holding.getNumEvents(), 1);
    EXPECT_FALSE (p.room.isLent());
}

namespace
{
    /** Keeps what reaches its value input past its pass (it never empties it), and records how
        many events it holds in each pass. */
    class Keeper : public InternalPlugin
    {
    public:
        Keeper() : InternalPlugin ("Keeper", 0, 0, 1, 0, {}, {}, {}, {}, BusesProperties())
        {
            held.reserve (64);
        }

        int getNumValueIns() const override   { return 1; }

        using InternalPlugin::processBlockInternal;
        void processBlockInternal (juce::AudioBuffer<float>& audio, MidiBuffers& midi, ValueBuffers& values) override
        {
            takeInputs (audio, midi, values);
            if (held.size() < held.capacity())
            {
                held.push_back (getInternalValueBuffer (0)->getNumEvents());
                lent.push_back (getInternalValueBuffer (0)->getData() != own);
            }
        }

        void prepareToPlay (double rate, int size) override
        {
            InternalPlugin::prepareToPlay (rate, size);
            own = getInternalValueBuffer (0)->getData();
            lent.reserve (64);
        }

        std::vector<int> held;
        std::vector<bool> lent;   // per pass: the input read the room's storage
        const double* own = nullptr;
    };
}

// Through the graph, an input that gets values reads them in the room's storage, and a block
// that keeps its staged values finds them in its next pass as before: the storage is only
// borrowed by an empty buffer, and taken back with the values copied into the block's own.
TEST (SharedInputRoom, ValuesABlockKeepsPastItsPassStayWithIt)
{
    constexpr int blockSize = 64;
    H h ({ 48000.0, blockSize, 0, 0 });
    auto& source = h.add<SourceBlock> (0, 0, 1);
    auto& keeper = h.add<Keeper>();
    ASSERT_TRUE (h.connect (source, H::value (0), keeper, H::value (0)));
    h.prepare();

    source.scheduleValue (0, 0.25, 10.0);
    source.scheduleValue (0, 0.5, 2 * blockSize + 10.0);
    const auto* own = keeper.getInternalValueBuffer (0)->getData();

    h.run (4);

    EXPECT_EQ (keeper.held, (std::vector<int> { 1, 1, 2, 2 }));
    EXPECT_EQ (keeper.lent, (std::vector<bool> { true, false, false, false }));   // borrowed only while empty
    EXPECT_EQ (keeper.getInternalValueBuffer (0)->getData(), own);
    EXPECT_EQ (keeper.getInternalValueBuffer (0)->getValue (1), 0.5);
}
