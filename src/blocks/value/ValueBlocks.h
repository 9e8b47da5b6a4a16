#pragma once

namespace deduvave
{

class BlockTypeRegistry;

/** The value and event family's part of the block factory. */
struct ValueBlocks
{
    /** Registers the family's 27 types, "MIDI->Gate" (made only when a project names it) included. */
    static void registerTypes (BlockTypeRegistry& registry);
};

} // namespace deduvave
