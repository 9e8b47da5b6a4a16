#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace deduvave
{

/** A ring of whole messages (a size and its bytes) from one thread to another, made once and
    never growing: pushing and popping neither allocate nor wait. One writer, one reader. */
class Lv2ByteRing
{
public:
    explicit Lv2ByteRing (int capacityBytes) : fifo (capacityBytes), bytes ((size_t) capacityBytes) {}

    /** Adds a message of the header and the body, or nothing when it does not fit whole. */
    bool push (const void* header, juce::uint32 headerSize, const void* body, juce::uint32 bodySize) noexcept
    {
        const auto total = (int) (sizeof (juce::uint32) + headerSize + bodySize);

        if (fifo.getFreeSpace() < total)
            return false;

        const juce::uint32 size = headerSize + bodySize;
        const auto w = fifo.write (total);
        int at = 0;
        copyIn (w, at, &size, sizeof (size));
        copyIn (w, at, header, headerSize);
        copyIn (w, at, body, bodySize);
        return true;
    }

    /** Takes the next message into `destination` (which holds `capacity` bytes) and returns its
        size; 0 when there is none. A message larger than the destination is dropped. */
    juce::uint32 pop (void* destination, juce::uint32 capacity) noexcept
    {
        if (fifo.getNumReady() < (int) sizeof (juce::uint32))
            return 0;

        juce::uint32 size = 0;
        {
            const auto r = fifo.read ((int) sizeof (size));
            int at = 0;
            copyOut (r, at, &size, sizeof (size));
        }

        const auto r = fifo.read ((int) size);
        if (size > capacity)
            return 0;

        int at = 0;
        copyOut (r, at, destination, size);
        return size;
    }

    void reset() noexcept   { fifo.reset(); }
    bool isEmpty() const noexcept { return fifo.getNumReady() == 0; }

private:
    void copyIn (const juce::AbstractFifo::ScopedWrite& w, int& at, const void* source, juce::uint32 n) noexcept
    {
        auto* s = static_cast<const juce::uint8*> (source);
        for (juce::uint32 i = 0; i < n; ++i, ++at)
            bytes[(size_t) (at < w.blockSize1 ? w.startIndex1 + at : w.startIndex2 + at - w.blockSize1)] = s[i];
    }

    void copyOut (const juce::AbstractFifo::ScopedRead& r, int& at, void* destination, juce::uint32 n) noexcept
    {
        auto* d = static_cast<juce::uint8*> (destination);
        for (juce::uint32 i = 0; i < n; ++i, ++at)
            d[i] = bytes[(size_t) (at < r.blockSize1 ? r.startIndex1 + at : r.startIndex2 + at - r.blockSize1)];
    }

    juce::AbstractFifo fifo;
    std::vector<juce::uint8> bytes;
};

} // namespace deduvave
