/*
 * Adds the script block to the registry and gives ScriptHold the function that finds the script in
 * such a block's saved state.
 */
#include "blocks/lua/LuaBlocks.h"

#include "blocks/lua/LuaRizeviderJuceAudioProcessor.h"
#include "engine/types/BlockTypeRegistry.h"

namespace deduvave
{

void LuaBlocks::registerTypes (BlockTypeRegistry& registry)
{
    registry.add<LuaRizeviderJuceAudioProcessor>();
    ScriptHold::addStateReader (LuaRizeviderJuceAudioProcessor::typeName, &LuaRizeviderJuceAudioProcessor::scriptsInState);
}

} // namespace deduvave
