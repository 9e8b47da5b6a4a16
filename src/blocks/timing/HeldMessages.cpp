/*
 * Delays MIDI messages across audio blocks and passes them on without outgrowing the reserved
 * buffers. A message goes from add() into held, then releaseBlock() or releaseAll() hands it to
 * release(), which writes it to the output or parks it in dueNext. beginBlock() must run before
 * the other releases of a block, since it resets the full flag and sends what was parked.
 */
#include "blocks/timing/HeldMessages.h"

#include "engine/events/EventCapacity.h"
#include "engine/events/MidiBufferWriter.h"

namespace deduvave
{

void HeldMessages::Appender::add (const juce::uint8* data, int numBytes, int position) noexcept
{
    // MidiBuffer keeps a message's length in 16 bits.
    if (numBytes <= 0 || numBytes > std::numeric_limits<juce::uint16>::max())
        return;

    // The empty test matters because clearing a buffer leaves its tracked last position stale.
    if (! buffer.isEmpty() && position < last)
    {
        buffer.addEvent (data, numBytes, position);   // out of order: rare, and the last stays last
        return;
    }

    MidiBufferWriter::append (buffer, data, numBytes, position);
    last = position;
}

void HeldMessages::reserve()
{
    for (auto* b : { &held, &spare, &due, &dueNext })
        b->ensureSize ((size_t) capacityBytes);
}

void HeldMessages::refuse() noexcept
{
    dropped.fetch_add (1, std::memory_order_relaxed);
    EventCapacity::refuse (1);   // against the block: shown with its refusals
}

void HeldMessages::beginBlock (juce::MidiBuffer& out) noexcept
{
    // Swapped first, since release() may park a message in dueNext again while due is being read.
    std::swap (due, dueNext);
    dueNext.clear();
    outputFull = false;
    outLast = out.isEmpty() ? 0 : out.getLastEventTime();

    for (const auto m : due)
        release (out, m.data, m.numBytes, 0);
    due.clear();
}

void HeldMessages::release (juce::MidiBuffer& out, const juce::uint8* data, int numBytes, int position) noexcept
{
    // Once one message waits, every later one of the block waits behind it: the order holds.
    if (! outputFull && EventCapacity::fits (out, numBytes))
    {
        Appender (out, outLast).add (data, numBytes, position);
        return;
    }

    outputFull = true;
    if ((int) dueNext.data.size() + numBytes + EventCapacity::midiHeaderBytes > capacityBytes)
    {
        refuse();
        return;
    }
    Appender (dueNext, dueNextLast).add (data, numBytes, 0);   // every message here waits at 0
}

bool HeldMessages::add (const juce::uint8* data, int numBytes, int position) noexcept
{
    if (bytesHeld + numBytes + EventCapacity::midiHeaderBytes > capacityBytes)
    {
        refuse();
        return false;
    }
    Appender (held, heldLast).add (data, numBytes, juce::jmax (0, position));
    bytesHeld = held.data.size();
    return true;
}

void HeldMessages::releaseBlock (juce::MidiBuffer& out, int numSamples) noexcept
{
    // No room check is needed: what stays is part of held, and the spare buffer has the same room.
    // With 512 samples, a message at 700 moves to 188.
    rebuild ([&] (Appender& later)
    {
        for (const auto m : held)
        {
            if (m.samplePosition < numSamples)
                release (out, m.data, m.numBytes, m.samplePosition);
            else
                later.add (m.data, m.numBytes, m.samplePosition - numSamples);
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
