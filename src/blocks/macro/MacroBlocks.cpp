/*
 * Adds the nine block types of the family to the registry in one pass; the six port types are
 * instances of one template, told apart by signal kind and direction.
 */
#include "blocks/macro/MacroBlocks.h"

#include "blocks/macro/Macro.h"
#include "blocks/macro/MacroPort.h"
#include "blocks/macro/Teleport.h"
#include "engine/types/BlockTypeRegistry.h"

namespace deduvave
{

void MacroBlocks::registerTypes (BlockTypeRegistry& registry)
{
    registry.add<Send>();
    registry.add<Receive>();
    registry.add<Macro>();
    registry.add<MacroInput>();
    registry.add<MacroOutput>();
    registry.add<MacroInputAudio>();
    registry.add<MacroOutputAudio>();
    registry.add<MacroInputValue>();
    registry.add<MacroOutputValue>();
}

} // namespace deduvave
