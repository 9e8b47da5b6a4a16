/*
 * Adds two block types, MidiCurve and MidiMonitorPlugin, to the registry that the caller passes
 * in.
 */
#include "blocks/curve_monitor/CurveMonitorBlocks.h"
#include "blocks/curve_monitor/MidiCurve.h"
#include "blocks/curve_monitor/MidiMonitorPlugin.h"
#include "engine/types/BlockTypeRegistry.h"

namespace deduvave
{

void CurveMonitorBlocks::registerTypes (BlockTypeRegistry& registry)
{
    registry.add<MidiCurve>();
    registry.add<MidiMonitorPlugin>();
}

} // namespace deduvave
