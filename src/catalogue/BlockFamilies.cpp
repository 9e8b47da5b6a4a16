#include "catalogue/BlockFamilies.h"

#include "blocks/midi/MidiBlocks.h"
#include "blocks/timing/TimingBlocks.h"
#include "blocks/value/ValueBlocks.h"

namespace deduvave
{

void BlockFamilies::registerAll (BlockTypeRegistry& registry)
{
    MidiBlocks::registerTypes (registry);
    TimingBlocks::registerTypes (registry);
    ValueBlocks::registerTypes (registry);
}

} // namespace deduvave
