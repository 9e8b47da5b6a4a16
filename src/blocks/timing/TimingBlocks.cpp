/*
 * Enters the MIDI and timing block types into the registry, with one add() call per type in the
 * list. A new block type needs its header included above and its class named in that list.
 */
#include "blocks/timing/TimingBlocks.h"

#include "blocks/timing/MIDIBuffer.h"
#include "blocks/timing/MIDIClock.h"
#include "blocks/timing/MIDIDelay.h"
#include "blocks/timing/MIDIKeyboard.h"
#include "blocks/timing/MIDINRPN.h"
#include "blocks/timing/MIDIPlayer.h"
#include "blocks/timing/MIDIProgram.h"
#include "blocks/timing/MIDIRandomGenerator.h"
#include "blocks/timing/MIDISendMessage.h"
#include "blocks/timing/MIDISysEx.h"
#include "blocks/timing/MIDITransport.h"
#include "blocks/timing/TimeDisplay.h"
#include "engine/types/BlockTypeRegistry.h"

namespace deduvave
{

namespace
{
    // The fold over the comma operator runs the calls from left to right, so types are registered
    // in the order they are written.
    template <typename... Blocks>
    void add (BlockTypeRegistry& registry)
    {
        (registry.add<Blocks>(), ...);
    }
}

void TimingBlocks::registerTypes (BlockTypeRegistry& registry)
{
    add<MIDIProgram, MIDISendMessage, MIDINRPN, MIDIClock, MIDITransport,
        MIDIDelay, MIDIBuffer, MIDIRandomGenerator, TimeDisplay, MIDIPlayer, MIDIKeyboard, MIDISysEx> (registry);
}

} // namespace deduvave
