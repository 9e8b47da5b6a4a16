#pragma once

namespace deduvave
{

class BlockTypeRegistry;

/** The list of block families whose types the factory can build. A new family adds one line
    to registerAll: its own registration function, which lists its types in its own folder. */
struct BlockFamilies
{
    static void registerAll (BlockTypeRegistry& registry);
};

} // namespace deduvave
