#pragma once

namespace deduvave
{

class BlockTypeRegistry;

/** The MIDI logic and routing family: filters, splitters, mergers, transposers, zones and the
    velocity amplifier. */
struct MidiBlocks
{
    /** Registers every type of the family with the block factory. */
    static void registerTypes (BlockTypeRegistry& registry);
};

} // namespace deduvave
