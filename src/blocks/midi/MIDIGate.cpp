/*
 * Decides for a whole audio block at once: one pass over the captured input looks for a match, a
 * second copies every event out.
 */
#include "blocks/midi/MIDIGate.h"

#include "engine/events/MidiBufferWriter.h"

namespace deduvave
{

MIDIGate::MIDIGate()
    : BlockType (typeName, { "Input/Gate signal" }, { "Output" }, { "In/Ctrl" }, { "Out" })
{
    std::array<juce::AudioParameterInt*, MessageCondition::numParameters> bound {};
    auto made = MessageCondition::makeParameters ({});
    // The block takes ownership of each parameter; the condition works with the raw pointers
    // returned.
    for (size_t i = 0; i < made.size(); ++i)
        bound[i] = addBlockParameter (std::move (made[i]));
    condition.bind (bound);
}

void MIDIGate::processMidi (int numSamples, MidiBuffers& ports)
{
    const auto& input = captureInput (0, numSamples, ports);

    bool open = false;
    for (const auto event : input)
        if ((open = condition.matches (event.data, event.numBytes)))
            break;

    // The capture has emptied the port of this block's events, so returning here outputs none.
    if (! open)
        return;

    MidiBufferWriter output (*ports.getUnchecked (0));
    for (const auto event : input)
        output.add (event);
}

} // namespace deduvave
