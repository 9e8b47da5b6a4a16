#include "blocks/curve_monitor/CurveMonitorBlocks.h"
#include "blocks/curve_monitor/MidiCurve.h"
#include "engine/BlockTypeRegistry.h"

namespace deduvave
{

void CurveMonitorBlocks::registerTypes (BlockTypeRegistry& registry)
{
    registry.add<MidiCurve>();
}

} // namespace deduvave
