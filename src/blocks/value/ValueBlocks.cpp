/*
 * Fills a block type registry with the value and event family, one add call per type. The class
 * alone is passed, as the template argument, so whatever the registry keeps about a type comes
 * from that class and not from arguments here. That is why each block header is included above: a
 * type must be fully declared where add is instantiated. The caller owns the registry, and nothing
 * is kept in this unit between calls.
 */
#include "blocks/value/ValueBlocks.h"

#include "blocks/value/Accumulator.h"
#include "blocks/value/AudioToValue.h"
#include "blocks/value/Buffer.h"
#include "blocks/value/Clock.h"
#include "blocks/value/Const.h"
#include "blocks/value/Distributor.h"
#include "blocks/value/Fun1.h"
#include "blocks/value/Fun2.h"
#include "blocks/value/Gate.h"
#include "blocks/value/Iterator.h"
#include "blocks/value/MIDINoteGate.h"
#include "blocks/value/PackMIDI.h"
#include "blocks/value/UnpackMIDI.h"
#include "blocks/value/MonitorDebugger.h"
#include "blocks/value/Geiger.h"
#include "blocks/value/Random.h"
#include "blocks/value/Readout.h"
#include "blocks/value/Selector.h"
#include "blocks/value/SmoothedValue.h"
#include "blocks/value/Trigger.h"
#include "blocks/value/TwoInputArithmetic.h"
#include "blocks/value/ValueAbs.h"
#include "engine/types/BlockTypeRegistry.h"

namespace deduvave
{

void ValueBlocks::registerTypes (BlockTypeRegistry& registry)
{
    // No block object is handed over here. A type left out of this list never reaches the registry
    // through this family, even if its header is included.
    registry.add<ValueAbs>();
    registry.add<Sum>();
    registry.add<Subtract>();
    registry.add<Multiply>();
    registry.add<Divide>();
    registry.add<Const>();
    registry.add<Readout>();
    registry.add<Iterator>();
    registry.add<Accumulator>();
    registry.add<Trigger>();
    registry.add<MIDITrigger>();
    registry.add<PackMIDI>();
    registry.add<UnpackMIDI>();
    registry.add<MIDINoteGate>();
    registry.add<MIDIToGate>();
    registry.add<AudioToValue>();
    registry.add<Buffer>();
    registry.add<MonitorDebugger>();
    registry.add<Clock>();
    registry.add<Random>();
    registry.add<Geiger>();
    registry.add<SmoothedValue>();
    registry.add<Gate>();
    registry.add<Distributor>();
    registry.add<Selector>();
    registry.add<Fun1>();
    registry.add<Fun2>();
}

} // namespace deduvave
