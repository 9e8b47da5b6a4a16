#include "blocks/timing/HeldMessages.h"

#include "engine/EventCapacity.h"

namespace deduvave
{

void HeldMessages::reserve()
{
    for (auto* b : { &held, &spare, &due, &dueNext })
        b->ensureSize ((size_t) capacityBytes);
}

void HeldMessages::beginBlock (juce::MidiBuffer& out) noexcept
{
    std::swap (due, dueNext);
    dueNext.clear();
    outputFull = false;

    for (const auto m : due)
        release (out, m.data, m.numBytes, 0);
    due.clear();
}

void HeldMessages::release (juce::MidiBuffer& out, const juce::uint8* data, int numBytes, int position) noexcept
{
    // Once one message waits, every later one of the block waits behind it: the order holds.
    if (! outputFull && EventCapacity::fits (out, numBytes))
    {
        out.addEvent (data, numBytes, position);
        return;
    }

    outputFull = true;
    if ((int) dueNext.data.size() + numBytes + EventCapacity::midiHeaderBytes > capacityBytes)
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return;
    }
    dueNext.addEvent (data, numBytes, 0);   // appended: every message here waits at 0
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
            if (m.samplePosition < numSamples)
                release (out, m.data, m.numBytes, m.samplePosition);
            else
                later.addEvent (m.data, m.numBytes, m.samplePosition - numSamples);   // in order: appended
        }
    });
}

void HeldMessages::releaseAll (juce::MidiBuffer& out, int position) noexcept
{
    for (const auto m : held)
        release (out, m.data, m.numBytes, position);
    held.clear();
    bytesHeld = 0;
}

} // namespace deduvave
