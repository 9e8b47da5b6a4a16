/*
 * Sends short MIDI messages directly and passes the rest to a thread through a byte ring. Records
 * in the ring are a 16-bit size followed by the message bytes; send() writes them and posts the
 * semaphore, and run() wakes and drains them. An empty ring is the sign that the calling thread
 * may send directly again.
 */
#include "devices/MidiSendRelay.h"

#include "engine/events/EventCapacity.h"

#include <cerrno>
#include <limits>

namespace deduvave
{

MidiSendRelay::MidiSendRelay (SendFunction sendFunction)
    : sendNow (std::move (sendFunction)),
      ring ((size_t) capacityBytes),
      scratch ((size_t) std::numeric_limits<juce::uint16>::max())
{
    // The semaphore must exist before the thread that waits on it starts.
    sem_init (&wake, 0, 0);
    sender = std::thread ([this] { run(); });
}

MidiSendRelay::~MidiSendRelay()
{
    stop();
    sem_destroy (&wake);
}

void MidiSendRelay::send (const juce::MidiBuffer& buffer) noexcept
{
    if (stopping.load (std::memory_order_acquire))
        return;

    // One post per block is enough, since a wake drains the whole ring.
    bool handedOver = false;

    for (const auto m : buffer)
    {
        // Behind what waits, or too long to send without the heap: through the ring.
        if (m.numBytes <= directBytes && fifo.getNumReady() == 0)
        {
            sendNow (m.getMessage());
            continue;
        }

        if (queue (m.data, m.numBytes))
        {
            handedOver = true;
        }
        else
        {
            refused.fetch_add (1, std::memory_order_relaxed);
            EventCapacity::refuse (1);
        }
    }

    if (handedOver)
        sem_post (&wake);
}

bool MidiSendRelay::queue (const juce::uint8* data, int numBytes) noexcept
{
    // The size must fit the 16-bit header, and header and bytes go in together or not at all: 20
    // bytes need 22 free.
    if (numBytes <= 0 || numBytes > std::numeric_limits<juce::uint16>::max()
        || fifo.getFreeSpace() < headerBytes + numBytes)
        return false;

    const auto size = (juce::uint16) numBytes;
    const auto scope = fifo.write (headerBytes + numBytes);   // published as the scope ends
    int at = 0;
    const auto put = [&] (const juce::uint8* src, int n)
    {
        // Bytes past the first block continue in the second: with a first block of 4, byte 4 lands
        // at startIndex2.
        for (int i = 0; i < n; ++i, ++at)
            ring[(size_t) (at < scope.blockSize1 ? scope.startIndex1 + at : scope.startIndex2 + at - scope.blockSize1)] = src[i];
    };
    put (reinterpret_cast<const juce::uint8*> (&size), headerBytes);
    put (data, numBytes);
    return true;
}

void MidiSendRelay::copyOut (int offset, juce::uint8* dest, int numBytes) const noexcept
{
    int start1, size1, start2, size2;
    // Only peeks: nothing is consumed before finishedRead(), so an offset of headerBytes skips the
    // size.
    fifo.prepareToRead (offset + numBytes, start1, size1, start2, size2);

    for (int i = 0; i < numBytes; ++i)
    {
        const int k = offset + i;
        dest[i] = ring[(size_t) (k < size1 ? start1 + k : start2 + k - size1)];
    }
}

bool MidiSendRelay::sendWaiting()
{
    bool sentAny = false;

    // A record is published whole, so a readable header means its bytes are there too.
    while (fifo.getNumReady() >= headerBytes)
    {
        juce::uint16 size = 0;
        copyOut (0, reinterpret_cast<juce::uint8*> (&size), headerBytes);
        copyOut (headerBytes, scratch.data(), size);
        sendNow (juce::MidiMessage (scratch.data(), size));
        fifo.finishedRead (headerBytes + size);   // only now may the audio thread send again itself
        sentAny = true;
    }

    return sentAny;
}

void MidiSendRelay::run()
{
    while (! stopping.load (std::memory_order_acquire))
    {
        while (sem_wait (&wake) != 0 && errno == EINTR)
        {
        }

        sendWaiting();
    }

    // Sends what was queued after the last drain, before the thread ends.
    sendWaiting();
}

void MidiSendRelay::stop()
{
    if (stopping.exchange (true, std::memory_order_acq_rel))
        return;

    // Wakes run() from its wait, so that it sees the flag set above.
    sem_post (&wake);
    if (sender.joinable())
        sender.join();
}

} // namespace deduvave
