/*
 * Gives the registry the family's three block classes, one add() per class, so a new class needs
 * its own call.
 */
#include "blocks/mapping/MappingBlocks.h"

#include "blocks/mapping/MIDIController.h"
#include "blocks/mapping/MIDIMap.h"
#include "blocks/mapping/MIDIRecall.h"
#include "engine/types/BlockTypeRegistry.h"

namespace deduvave
{

void MappingBlocks::registerTypes (BlockTypeRegistry& registry)
{
    registry.add<MIDIMap>();
    registry.add<MIDIRecall>();
    registry.add<MIDIController>();
}

} // namespace deduvave
