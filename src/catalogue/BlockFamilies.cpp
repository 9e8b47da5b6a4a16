#include "catalogue/BlockFamilies.h"

#include "blocks/midi/MidiBlocks.h"

namespace deduvave
{

void BlockFamilies::registerAll (BlockTypeRegistry& registry)
{
    MidiBlocks::registerTypes (registry);
}

} // namespace deduvave
