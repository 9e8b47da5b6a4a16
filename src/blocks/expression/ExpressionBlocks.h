#pragma once

#include "engine/types/BlockTypeRegistry.h"

namespace deduvave
{

/** The expression-scripting blocks: "Expression", "Script", "MIDI Script",
    "MIDI Expression", "Write Variable" and "Read Variable". */
struct ExpressionBlocks
{
    static void registerTypes (BlockTypeRegistry& registry);
};

} // namespace deduvave
