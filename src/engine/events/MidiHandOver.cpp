#include "engine/events/MidiHandOver.h"

#include <algorithm>

#include "engine/events/EventCapacity.h"

namespace deduvave
{

namespace
{
    constexpr int headerBytes = 2;   // a message's length, little-endian
}

MidiHandOver::MidiHandOver()
    : ring ((size_t) capacityBytes), scratch ((size_t) capacityBytes)
{
}

bool MidiHandOver::post (const juce::uint8* data, int numBytes)
{
    if (numBytes <= 0)
        return false;

    const juce::ScopedLock sl (producerLock);

    if (numBytes > 0xffff || fifo.getFreeSpace() < numBytes + headerBytes)
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    const juce::uint8 header[headerBytes] { (juce::uint8) (numBytes & 0xff), (juce::uint8) (numBytes >> 8) };
    // Length and bytes become visible to the reader together: one write scope for both.
    const auto scope = fifo.write (numBytes + headerBytes);
    int written = 0;
    auto put = [&] (const juce::uint8* src, int n)
    {
        for (int i = 0; i < n; ++i, ++written)
        {
            const int index = written < scope.blockSize1 ? scope.startIndex1 + written
                                                         : scope.startIndex2 + (written - scope.blockSize1);
            ring[(size_t) index] = src[i];
        }
    };
    put (header, headerBytes);
    put (data, numBytes);
    return true;
}

void MidiHandOver::read (juce::uint8* data, int numBytes) noexcept
{
    const auto scope = fifo.read (numBytes);
    if (scope.blockSize1 > 0)
        std::copy_n (ring.data() + scope.startIndex1, scope.blockSize1, data);
    if (scope.blockSize2 > 0)
        std::copy_n (ring.data() + scope.startIndex2, scope.blockSize2, data + scope.blockSize1);
}

void MidiHandOver::moveInto (juce::MidiBuffer& out, int samplePosition) noexcept
{
    // The producers' refusals become the block's here, where the audio thread knows the block.
    if (const auto now = dropped.load (std::memory_order_relaxed); now != droppedReported)
    {
        EventCapacity::refuseHandOvers (now - droppedReported);
        droppedReported = now;
    }

    // Whole messages only: a producer publishes a message's header and bytes in one step.
    while (fifo.getNumReady() >= headerBytes)
    {
        juce::uint8 header[headerBytes];
        peek (header, headerBytes);
        const int numBytes = header[0] | (header[1] << 8);
        const bool fitsAnyBlock = numBytes + EventCapacity::midiHeaderBytes <= EventCapacity::midiBytes;

        // A message the block's buffer has no room for now waits for the next block, in order;
        // only one no block could ever hold is refused (counted by admits()).
        if (fitsAnyBlock && ! EventCapacity::fits (out, numBytes))
            return;

        read (header, headerBytes);
        read (scratch.data(), numBytes);
        EventCapacity::add (out, scratch.data(), numBytes, samplePosition);
    }
}

void MidiHandOver::peek (juce::uint8* data, int numBytes) const noexcept
{
    int start1, size1, start2, size2;
    fifo.prepareToRead (numBytes, start1, size1, start2, size2);
    std::copy_n (ring.data() + start1, size1, data);
    std::copy_n (ring.data() + start2, size2, data + size1);
}

void MidiHandOver::discard() noexcept
{
    fifo.read (fifo.getNumReady());
}

} // namespace deduvave
