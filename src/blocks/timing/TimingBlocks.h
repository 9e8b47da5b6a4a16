#pragma once

namespace deduvave
{

class BlockTypeRegistry;

/** The MIDI generator and timing blocks: senders, clock and time code, transport, delay,
    buffer, time display and random messages. */
struct TimingBlocks
{
    static void registerTypes (BlockTypeRegistry& registry);
};

} // namespace deduvave
