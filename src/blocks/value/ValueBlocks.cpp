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
#include "engine/BlockTypeRegistry.h"


namespace deduvave
{

namespace
{
    template <typename Block>
    void add (BlockTypeRegistry& registry, const char* typeName)
    {
        registry.add<Block> (typeName);
    }
}

void ValueBlocks::registerTypes (BlockTypeRegistry& registry)
{
    add<ValueAbs> (registry, "Abs");
    add<Sum> (registry, "Add");
    add<Subtract> (registry, "Subtract");
    add<Multiply> (registry, "Multiply");
    add<Divide> (registry, "Divide");
    add<Const> (registry, "Constant");
    add<Readout> (registry, "Readout");
    add<Iterator> (registry, "Iterator");
    add<Accumulator> (registry, "Accumulator");
    add<Trigger> (registry, "Trigger");
    add<MIDITrigger> (registry, "MIDI Trigger");
    add<PackMIDI> (registry, "Pack MIDI");
    add<UnpackMIDI> (registry, "Unpack MIDI");
    add<MIDINoteGate> (registry, "MIDI Note Gate");
    add<MIDIToGate> (registry, "MIDI->Gate");
    add<AudioToValue> (registry, "Audio->Value");
    add<Buffer> (registry, "Buffer");
    add<MonitorDebugger> (registry, "Monitor\\Debugger");
    add<Clock> (registry, "Clock");
    add<Random> (registry, "Random");
    add<Geiger> (registry, "Geiger");
    add<SmoothedValue> (registry, "Smoother");
    add<Gate> (registry, "Conditional Gate");
    add<Distributor> (registry, "Distributor");
    add<Selector> (registry, "Selector");
    add<Fun1> (registry, "Fun1");
    add<Fun2> (registry, "Fun2");
}

} // namespace deduvave
