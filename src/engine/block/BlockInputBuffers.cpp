/*
 * Makes, grows and empties a block's input buffers, using bit masks so that a pass touches only
 * the inputs that got events. Buffers are added without room, and reserveInputRoom() grows them
 * before the block runs.
 */
#include "engine/block/BlockInputBuffers.h"
#include "engine/threads/ThreadChecks.h"

#include <utility>

namespace deduvave
{

void BlockInputBuffers::addMidiInputs (int count)
{
    for (int i = 0; i < count; ++i)
        internalMidiBuffers.addNew();
}

void BlockInputBuffers::addValueInputs (int count)
{
    for (int i = 0; i < count; ++i)
    {
        internalValueBuffers.addNew();
        lastValues.add (0.0);
    }
}

void BlockInputBuffers::clearStagedValuesNow() noexcept
{
    const int n = internalValueBuffers.size();

    for (auto bits = std::exchange (stagedValueInputs, 0u); bits != 0; bits &= bits - 1)
        if (const int i = __builtin_ctz (bits); i < n)
            internalValueBuffers.getUnchecked (i)->clearQuick();

    // The mask ends at input 31, so one flag stands for all later inputs and every one of them is
    // emptied.
    if (std::exchange (stagedBeyondMask, false))
        for (int i = maskedValueInputs; i < n; ++i)
            internalValueBuffers.getUnchecked (i)->clearQuick();

    // What was read in place leaves the graph's buffer now, as a copied input's left it at the intake.
    for (auto bits = std::exchange (inPlaceValueInputs, 0u); bits != 0; bits &= bits - 1)
        inPlaceSources[__builtin_ctz (bits)]->clearQuick();
}

void BlockInputBuffers::reserveInputRoom (int bytes, int doubles)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    // Asking for the present room again changes no number but still grows buffers added since,
    // which is what makeInputRoom() relies on.
    internalMidiBuffers.setRoom (std::max (internalMidiBuffers.getRoom(), bytes));
    inputValueRoom = std::max (inputValueRoom, doubles);

    for (auto* buffer : internalMidiBuffers)
        buffer->ensureSize ((size_t) internalMidiBuffers.getRoom());

    for (auto* buffer : internalValueBuffers)
        buffer->ensureCapacity (inputValueRoom);
}

} // namespace deduvave
