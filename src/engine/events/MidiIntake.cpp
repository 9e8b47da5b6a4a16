/*
 * Producers append length-prefixed, time-stamped messages to a byte ring under a spin lock, and
 * the audio thread takes them out lock-free and turns each stamp into a sample position. Both ends
 * keep a running byte total that never wraps with the ring, so a discard is just a mark in that
 * total which the reader later compares with its own. A message leaves the ring only once it is
 * delivered or found below the mark.
 */
#include "engine/events/MidiIntake.h"

#include <algorithm>
#include <cstring>

#include "engine/events/EventCapacity.h"
#include "engine/events/MidiBufferWriter.h"

namespace deduvave
{

namespace
{
    double hiResSeconds() noexcept
    {
        return juce::Time::getMillisecondCounterHiRes() * 0.001;
    }

    // A juce::MidiBuffer keeps each event as an int32 position and a uint16 size before its bytes.
    constexpr int bufferHeaderBytes = EventCapacity::midiHeaderBytes;
}

MidiIntake::MidiIntake (Clock c)
    : clock (c != nullptr ? c : &hiResSeconds),
      ring ((size_t) capacityBytes),
      scratch ((size_t) maxMessageBytes)
{
}

void MidiIntake::setClock (Clock c) noexcept
{
    clock.store (c != nullptr ? c : &hiResSeconds, std::memory_order_relaxed);
}

void MidiIntake::setSampleRate (double rate) noexcept
{
    // Zero, negative and NaN rates all fail this test and leave the previous rate in force.
    if (rate > 0.0)
        sampleRate.store (rate, std::memory_order_relaxed);
}

// Callers hold producerLock, because the fifo allows one writer at a time and bytesWritten is not
// atomic. Every refusal leaves the ring untouched.
bool MidiIntake::write (const juce::uint8* data, int numBytes, double stamp) noexcept
{
    if (numBytes <= 0 || data == nullptr || data[0] < 0x80)
    {
        refused.fetch_add (1, std::memory_order_relaxed);   // not a message
        return false;
    }

    if (numBytes > maxMessageBytes)
    {
        tooLong.fetch_add (1, std::memory_order_relaxed);
        refused.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    const int total = headerBytes + numBytes;

    if (fifo.getFreeSpace() < total)
    {
        refused.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    int start1, size1, start2, size2;
    fifo.prepareToWrite (total, start1, size1, start2, size2);

    juce::uint8 header[headerBytes];
    std::memcpy (header, &stamp, sizeof (double));
    const auto length = (std::uint16_t) numBytes;
    std::memcpy (header + sizeof (double), &length, sizeof (length));

    auto copyIn = [this] (int at, const juce::uint8* src, int n)
    {
        const int first = std::min (n, capacityBytes - at);
        std::memcpy (ring.data() + at, src, (size_t) first);
        std::memcpy (ring.data(), src + first, (size_t) (n - first));
    };

    copyIn (start1, header, headerBytes);
    // The header itself may wrap: with start1 four bytes before the end, six of its ten bytes go
    // to the front and the data starts at offset 6.
    copyIn ((start1 + headerBytes) % capacityBytes, data, numBytes);

    // Header and bytes become visible to the reader together.
    fifo.finishedWrite (total);
    bytesWritten += (std::uint64_t) total;
    return true;
}

bool MidiIntake::push (const juce::uint8* data, int numBytes) noexcept
{
    const juce::SpinLock::ScopedLockType sl (producerLock);
    // Stamped under the lock, so stamps never decrease along the queue.
    return write (data, numBytes, now());
}

int MidiIntake::pushAll (const juce::MidiBuffer& messages) noexcept
{
    const juce::SpinLock::ScopedLockType sl (producerLock);
    const auto stamp = now();
    int numRefused = 0;

    for (const auto meta : messages)
        if (! write (meta.data, meta.numBytes, stamp))
            ++numRefused;

    return numRefused;
}

void MidiIntake::discard() noexcept
{
    const juce::SpinLock::ScopedLockType sl (producerLock);
    // Only the mark is set here, since the fifo's read side belongs to the audio thread. Taken
    // under the lock, it always falls between two whole messages.
    discardBelow.store (bytesWritten, std::memory_order_release);
}

void MidiIntake::copyOut (int at, juce::uint8* dest, int n) const noexcept
{
    const int first = std::min (n, capacityBytes - at);
    std::memcpy (dest, ring.data() + at, (size_t) first);
    std::memcpy (dest + first, ring.data(), (size_t) (n - first));
}

int MidiIntake::deliver (juce::MidiBuffer& out, int numSamples, int bufferBytes) noexcept
{
    // Nothing is consumed on this path, so a call with no samples leaves the queue for a later
    // block.
    if (numSamples <= 0 || fifo.getNumReady() == 0)
        return 0;

    const auto timeNow = now();
    const auto rate = sampleRate.load (std::memory_order_relaxed);
    const auto discardMark = discardBelow.load (std::memory_order_acquire);
    auto& raw = out.data;
    MidiBufferWriter writer (out, bufferBytes);
    int added = 0;
    int lastPosition = 0;

    while (fifo.getNumReady() >= headerBytes)
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (headerBytes, start1, size1, start2, size2);

        juce::uint8 header[headerBytes];
        copyOut (start1, header, headerBytes);
        double stamp;
        std::uint16_t length;
        std::memcpy (&stamp, header, sizeof (double));
        std::memcpy (&length, header + sizeof (double), sizeof (length));
        const int numBytes = length;
        const int total = headerBytes + numBytes;

        // Messages below the mark skip this branch but are still consumed below, which frees their
        // space.
        if (bytesRead >= discardMark)
        {
            // Only within the storage the buffer has; the rest waits for the next block.
            if (! raw.isEmpty() && raw.size() + bufferHeaderBytes + numBytes > bufferBytes)
                break;

            const int dataStart = (start1 + headerBytes) % capacityBytes;
            const juce::uint8* bytes = ring.data() + dataStart;

            // The writer needs contiguous bytes, so only a message that crosses the ring's end is
            // copied first.
            if (dataStart + numBytes > capacityBytes)
            {
                copyOut (dataStart, scratch.data(), numBytes);
                bytes = scratch.data();
            }

            // Where it arrived within the last block period; anything older at the block's start.
            const auto samplesAgo = std::max (0.0, (timeNow - stamp) * rate);
            // The newest sample stands for now: in a block of 512, an age of 100.5 samples
            // truncates to 100 and gives 411, and 511 or more gives 0.
            const int position = samplesAgo >= (double) (numSamples - 1) ? 0 : numSamples - 1 - (int) samplesAgo;
            // Positions never step back within a delivery, even if the clock was replaced between
            // two stamps.
            lastPosition = std::max (lastPosition, position);
            writer.add (bytes, numBytes, lastPosition);
            ++added;
        }

        // Released only after the add, because bytes may point straight into the ring and a
        // producer could overwrite freed space.
        fifo.finishedRead (total);
        bytesRead += (std::uint64_t) total;
    }

    return added;
}

} // namespace deduvave
