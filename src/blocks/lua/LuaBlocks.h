#pragma once

namespace deduvave { class BlockTypeRegistry; }

namespace deduvave
{

/** The Lua-scripted blocks. */
struct LuaBlocks
{
    /** Registers "LUA Script". */
    static void registerTypes (BlockTypeRegistry& registry);
};

} // namespace deduvave
