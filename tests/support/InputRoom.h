#pragma once

#include <gtest/gtest.h>

#include "engine/events/EventCapacity.h"
#include "engine/block/InternalPlugin.h"
#include "support/AllocationCounter.h"

namespace deduvave::test
{

/** Whether each of the block's internal MIDI buffers takes its whole input room without growing:
    filled to it here with short messages, no allocation may happen. Leaves the buffers empty. */
inline ::testing::AssertionResult takesItsWholeInputRoom (const InternalPlugin& block)
{
    constexpr int shortEventBytes = EventCapacity::midiHeaderBytes + 3;

    for (int i = 0; i < block.getNumInternalMidiBuffers(); ++i)
    {
        auto& buffer = *block.getInternalMidiBuffer (i);
        buffer.clear();   // keeps the storage
        const juce::uint8 cc[] { 0xb0, 7, 1 };
        size_t allocations = 0;
        {
            const ScopedAllocationCounter counter;
            while (buffer.data.size() + shortEventBytes <= block.getInputMidiRoom())
                buffer.addEvent (cc, 3, 0);
            allocations = counter.getCount();
        }
        buffer.clear();

        if (allocations != 0)
            return ::testing::AssertionFailure() << "input " << i << " grew to take its room of " << block.getInputMidiRoom();
    }

    return ::testing::AssertionSuccess();
}

/** Lets the graph give room as a running program does: each look that finds refusals doubles
    the room where they arose, in the next sequence; the looks go on (8 at most) until two
    callbacks pass without a refusal. `rig` has the graph and settle(). */
template <typename Rig, typename Callback>
void lookUntilNothingIsRefused (Rig& rig, Callback&& callback)
{
    for (int look = 0; look < 8; ++look)
    {
        rig.graph.reportRefusals();
        rig.settle();
        const auto refused = EventCapacity::getTotalRefused();
        callback();
        callback();
        if (EventCapacity::getTotalRefused() == refused)
            break;
    }
}

} // namespace deduvave::test
