#include "blocks/timing/HeldMessages.h"

#include "engine/EventCapacity.h"

namespace deduvave
{

void HeldMessages::reserve()
{
    held.ensureSize ((size_t) capacityBytes);
    spare.ensureSize ((size_t) capacityBytes);
}

bool HeldMessages::add (const juce::uint8* data, int numBytes, int position) noexcept
{
    if (bytesHeld + numBytes + EventCapacity::midiHeaderBytes > capacityBytes)
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return false;
    }
    held.addEvent (data, numBytes, juce::jmax (0, position));
    bytesHeld = held.data.size();
    return true;
}

void HeldMessages::releaseBlock (juce::MidiBuffer& out, int numSamples) noexcept
{
    rebuild ([&] (juce::MidiBuffer& later)
    {
        for (const auto m : held)
        {
            // Due now but no room in the block: held for the start of the next one.
            if (m.samplePosition < numSamples && EventCapacity::fits (out, m.numBytes))
                out.addEvent (m.data, m.numBytes, m.samplePosition);
            else
                later.addEvent (m.data, m.numBytes, juce::jmax (0, m.samplePosition - numSamples));   // in order: appended
        }
    });
}

void HeldMessages::releaseAll (juce::MidiBuffer& out, int position) noexcept
{
    for (const auto m : held)
        EventCapacity::add (out, m.data, m.numBytes, position);
    held.clear();
    bytesHeld = 0;
}

} // namespace deduvave
