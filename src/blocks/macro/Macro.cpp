/*
 * Keeps the six pin counts of a Macro block, zero at first and replaced as one set.
 */
#include "blocks/macro/Macro.h"

#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

Macro::Macro()
    : BlockType (typeName, 0, 0, 0, 0, {}, {}, {}, {}, BusesProperties())
{
}

void Macro::setPinCounts (const PinCounts& c)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    numAudioIns = c.audioIns;
    numMidiIns = c.midiIns;
    numValueIns = c.valueIns;
    numAudioOuts = c.audioOuts;
    numMidiOuts = c.midiOuts;
    numValueOuts = c.valueOuts;
    // Comes last, so that the layout is refreshed with all six new counts in place.
    refreshPinLayout();
}

Macro::PinCounts Macro::getPinCounts() const noexcept
{
    return { numAudioIns, numMidiIns, numValueIns, numAudioOuts, numMidiOuts, numValueOuts };
}

} // namespace deduvave
