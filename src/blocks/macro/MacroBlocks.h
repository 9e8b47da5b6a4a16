#pragma once

namespace deduvave
{

class BlockTypeRegistry;

/** The blocks that shape the graph rather than process: "Macro", its six port blocks, and
    "Send" and "Receive", which the graph joins with hidden wires. */
struct MacroBlocks
{
    /** Registers every type of the family with the block factory. */
    static void registerTypes (BlockTypeRegistry& registry);
};

} // namespace deduvave
