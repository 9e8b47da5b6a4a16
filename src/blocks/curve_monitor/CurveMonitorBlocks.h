#pragma once

namespace deduvave
{

class BlockTypeRegistry;

/** The MIDI Curve and MIDI Monitor, on the numbered-parameter base. */
struct CurveMonitorBlocks
{
    static void registerTypes (BlockTypeRegistry& registry);
};

} // namespace deduvave
