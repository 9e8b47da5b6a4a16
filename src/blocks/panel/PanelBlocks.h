#pragma once

namespace deduvave
{

class BlockTypeRegistry;

/** The panel family's part of the block factory, and its shared look. */
struct PanelBlocks
{
    static void registerTypes (BlockTypeRegistry& registry);

    /** The knob look lives from start-up to shut-down (counted, as the other shared looks). */
    static void installSharedLooks();
    static void releaseSharedLooks();
};

} // namespace deduvave
