#pragma once

#include <atomic>
#include <cstdint>

namespace deduvave
{

/** What the render reads of a graph node every block besides its processor, in one word: the
    count of the processor's pin changes, the bypass flag and a flag for waiting inbound MIDI in
    the lower half; in the upper half, bits of the object that keeps the word (a block's frame
    keeps its own flags there). Set on the message thread (the inbound flag also cleared on the
    audio thread), read on the audio thread. A block keeps it in its frame's cache line, so that
    the render reads one line less per block; any other node keeps it itself.

    One word, so that the render tells an ordinary block (the layout it was built for, not
    bypassed, nothing waiting, and for a block its frame's flags too) with one load and one
    comparison. */
class NodeHotFlags
{
public:
    bool isBypassed() const noexcept        { return (word.load (std::memory_order_relaxed) & bypassedBit) != 0; }
    void setBypassed (bool shouldBe) noexcept
    {
        if (shouldBe) word.fetch_or (bypassedBit, std::memory_order_relaxed);
        else          word.fetch_and (~bypassedBit, std::memory_order_relaxed);
    }

    /** Release on set, acquire on read: the messages are published before the flag. */
    bool hasInboundMidi() const noexcept    { return (word.load (std::memory_order_acquire) & inboundMidiBit) != 0; }
    void setInboundMidi (bool waiting) noexcept
    {
        if (waiting) word.fetch_or (inboundMidiBit, std::memory_order_release);
        else         word.fetch_and (~inboundMidiBit, std::memory_order_release);
    }

    /** Counts the changes of the processor's pins (wrapping: only equality is asked). */
    std::uint16_t getPinLayout() const noexcept   { return (std::uint16_t) (word.load (std::memory_order_acquire) & layoutMask); }
    void countPinChange() noexcept
    {
        auto w = word.load (std::memory_order_relaxed);
        while (! word.compare_exchange_weak (w, (w & ~layoutMask) | ((w + 1) & layoutMask), std::memory_order_acq_rel))
        {}
    }

    /** The whole word as the render sees it: its node half (nodeMask) equals usualFor (layout)
        when a node built with that layout may run as usual. */
    std::uint64_t load() const noexcept                            { return word.load (std::memory_order_acquire); }
    static constexpr std::uint64_t usualFor (std::uint16_t layout) { return layout; }
    static constexpr std::uint64_t nodeMask = 0xffffffffu;

    /** The keeper's own bits, the upper half of the word: its flags are read in the same load. */
    static constexpr int ownerShift = 32;
    static constexpr std::uint64_t ownerWord (std::uint32_t bits) noexcept   { return (std::uint64_t) bits << ownerShift; }
    static constexpr std::uint32_t ownerBitsOf (std::uint64_t w) noexcept    { return (std::uint32_t) (w >> ownerShift); }

    std::uint32_t getOwnerBits (std::memory_order order = std::memory_order_acquire) const noexcept
    {
        return ownerBitsOf (word.load (order));
    }

    /** Raise or lower some of the keeper's bits; both return the keeper's bits before. */
    std::uint32_t raiseOwnerBits (std::uint32_t bits, std::memory_order order = std::memory_order_acq_rel) noexcept
    {
        return ownerBitsOf (word.fetch_or (ownerWord (bits), order));
    }

    std::uint32_t lowerOwnerBits (std::uint32_t bits, std::memory_order order = std::memory_order_acq_rel) noexcept
    {
        return ownerBitsOf (word.fetch_and (~ownerWord (bits), order));
    }

private:
    static constexpr std::uint64_t layoutMask = 0xffffu, bypassedBit = 1u << 16, inboundMidiBit = 1u << 17;
    std::atomic<std::uint64_t> word { 0 };
};

static_assert (sizeof (NodeHotFlags) == 8, "the flags are meant to take eight bytes of a block's frame line");
static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "the audio thread reads the flags");

} // namespace deduvave
