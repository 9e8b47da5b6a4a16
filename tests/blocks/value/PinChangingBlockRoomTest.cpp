// A block whose pins change keeps the input room the graph gave it where events were refused,
// and the MIDI inputs a change adds get that room too: a busy wire stays unrefused across the
// change, and nothing grows on the audio thread.
#include "support/AllocationCounter.h"
#include "support/InputRoom.h"
#include "support/PinChangeRelay.h"

#include "blocks/value/Selector.h"
#include "engine/events/EventCapacity.h"

namespace deduvave::test
{
namespace
{

TEST (PinChangingBlockRoom, InputsAddedByAPinChangeGetTheRoomTheGraphGaveTheBlock)
{
    constexpr int blockSize = 256;
    RunSetup setup;
    setup.callback = blockSize;
    FamilyRig g (setup);

    auto& flood = g.add<RefusingBlock> (1000);   // about 9 KB of MIDI a block, twice the usual room
    auto& selector = g.make<Selector> ("Selector");
    PinChangeRelay relay (g, selector);
    selector.setProperty ("Inputs", 2, true);
    selector.setProperty ("SignalType", (int) midiSignal, true);
    relay.settle();
    ASSERT_EQ (selector.getNumMidiIns(), 2);

    g.wire (flood, GraphHarness::midi (0), selector, GraphHarness::midi (0));
    g.prepare();

    juce::AudioBuffer<float> out (1, blockSize);
    auto callback = [&] { g.player.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 1, blockSize, {}); };

    // Refused, then given room: each look that finds refusals doubles the room where they arose.
    const auto refusedAtFirst = EventCapacity::getTotalRefused();
    callback();
    ASSERT_GT (EventCapacity::getTotalRefused(), refusedAtFirst);
    lookUntilNothingIsRefused (g, callback);

    const auto grownRoom = selector.getInputMidiRoom();
    ASSERT_GT (grownRoom, EventCapacity::midiBytes);

    // Two more inputs while playing: the wire on the first stays, the room stays.
    selector.setProperty ("Inputs", 4, true);
    relay.settle();
    ASSERT_EQ (selector.getNumMidiIns(), 4);
    EXPECT_EQ (selector.getInputMidiRoom(), grownRoom);
    ASSERT_EQ (selector.getNumInternalMidiBuffers(), 4);

    for (int i = 0; i < 3; ++i)
        callback();

    const auto refusedBefore = EventCapacity::getTotalRefused();
    size_t allocations = 0;
    {
        const ScopedAllocationCounter counter;
        for (int i = 0; i < 50; ++i)
            callback();
        allocations = counter.getCount();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (EventCapacity::getTotalRefused() - refusedBefore, 0u);

    // Every input buffer, old and new, takes the whole room without growing.
    EXPECT_TRUE (takesItsWholeInputRoom (selector));
}

} // namespace
} // namespace deduvave::test
