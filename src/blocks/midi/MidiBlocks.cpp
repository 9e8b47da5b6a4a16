/*
 * Adds the MIDI family's block types to the registry it is given, one call per concrete type, and
 * keeps no state of its own. The block headers are included here and not in MidiBlocks.h, so code
 * that only calls registerTypes() does not depend on them.
 */
#include "blocks/midi/MidiBlocks.h"

#include "blocks/midi/MIDIChFilter.h"
#include "blocks/midi/MIDIChModifier.h"
#include "blocks/midi/MIDIChSplitter.h"
#include "blocks/midi/MIDIMerger.h"
#include "blocks/midi/MIDINotesFilter.h"
#include "blocks/midi/MIDISplitter.h"
#include "blocks/midi/MIDITransposer.h"
#include "blocks/midi/MIDITypeFilter.h"
#include "blocks/midi/MIDIVelocityAmp.h"
#include "blocks/midi/MIDIZones.h"
#include "blocks/midi/MIDIGate.h"
#include "blocks/midi/MIDIPatchbay.h"
#include "blocks/midi/MidiSwitch.h"
#include "engine/types/BlockTypeRegistry.h"

namespace deduvave
{

void MidiBlocks::registerTypes (BlockTypeRegistry& registry)
{
    registry.add<MIDIMerger2>();
    registry.add<MIDIMerger4>();
    registry.add<MIDIMerger8>();
    registry.add<MIDISplitter2>();
    registry.add<MIDISplitter4>();
    registry.add<MIDISplitter8>();
    registry.add<MIDITransposerUp>();
    registry.add<MIDITransposerDown>();
    registry.add<MIDIChSplitter>();
    registry.add<MIDIChFilter>();
    registry.add<MIDIChModifier>();
    registry.add<MIDITypeFilter>();
    registry.add<MIDINotesFilter>();
    registry.add<MIDIVelocityAmp>();
    registry.add<MIDIZones>();
    registry.add<MIDIGate>();
    // Both switches are aliases of one template, MidiSwitch<1> and MidiSwitch<2>; each size is a
    // type of its own and needs its own line.
    registry.add<Switch1_2>();
    registry.add<Switch2_1>();
    registry.add<MIDIPatchbay4>();
    registry.add<MIDIPatchbay8>();
}

} // namespace deduvave
