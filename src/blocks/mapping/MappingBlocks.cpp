#include "blocks/mapping/MappingBlocks.h"

#include "blocks/mapping/MIDIMap.h"
#include "engine/BlockTypeRegistry.h"

namespace deduvave
{

void MappingBlocks::registerTypes (BlockTypeRegistry& registry)
{
    registry.add<MIDIMap>();
}

} // namespace deduvave
