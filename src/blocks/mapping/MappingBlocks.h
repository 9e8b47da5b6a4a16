#pragma once

namespace deduvave
{

class BlockTypeRegistry;

/** The mapping, recall and controller family: "MIDI Map", "MIDI Store\Recall" and
    "MIDI Controller". */
struct MappingBlocks
{
    /** Registers every type of the family with the block factory. */
    static void registerTypes (BlockTypeRegistry& registry);
};

} // namespace deduvave
