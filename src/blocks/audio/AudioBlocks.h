#pragma once

namespace deduvave
{

class BlockTypeRegistry;

/** The audio family: sound sources, envelopes, gains and mixers. */
struct AudioBlocks
{
    static void registerTypes (BlockTypeRegistry& registry);
};

} // namespace deduvave
