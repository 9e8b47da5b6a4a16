#include "catalogue/BlockFamilies.h"

#include "blocks/audio/AudioBlocks.h"
#include "blocks/midi/MidiBlocks.h"
#include "blocks/value/ValueBlocks.h"

namespace deduvave
{

void BlockFamilies::registerAll (BlockTypeRegistry& registry)
{
    AudioBlocks::registerTypes (registry);
    MidiBlocks::registerTypes (registry);
    ValueBlocks::registerTypes (registry);
}

} // namespace deduvave
