#pragma once

namespace deduvave
{

class BlockTypeRegistry;

/** The MIDI curve family. */
struct CurveMonitorBlocks
{
    static void registerTypes (BlockTypeRegistry& registry);
};

} // namespace deduvave
