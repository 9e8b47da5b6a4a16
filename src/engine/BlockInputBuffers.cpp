/*
 * Creates and enlarges the buffers behind a block's MIDI and value inputs, sizing both new and
 * existing ones from one shared room figure per kind.
 */
#include "engine/BlockInputBuffers.h"
#include "engine/ThreadChecks.h"

namespace deduvave
{

void BlockInputBuffers::addMidiInputs (int count)
{
    for (int i = 0; i < count; ++i)
        internalMidiBuffers.add (new juce::MidiBuffer())->ensureSize ((size_t) inputMidiRoom);
}

void BlockInputBuffers::addValueInputs (int count)
{
    for (int i = 0; i < count; ++i)
        internalValueBuffers.add (new ValueBuffer (inputValueRoom));

    // Appended at the end, so earlier inputs keep their last values and new ones start at 0.0.
    lastValues.insertMultiple (lastValues.size(), 0.0, count);
}

void BlockInputBuffers::reserveInputRoom (int bytes, int doubles)
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    // A smaller request lowers neither figure; inputs added later start with the larger room.
    inputMidiRoom = std::max (inputMidiRoom, bytes);
    inputValueRoom = std::max (inputValueRoom, doubles);

    for (auto* buffer : internalMidiBuffers)
        buffer->ensureSize ((size_t) inputMidiRoom);

    for (auto* buffer : internalValueBuffers)
        buffer->ensureCapacity (inputValueRoom);
}

} // namespace deduvave
