#pragma once

#include <atomic>
#include <cstdint>

namespace deduvave
{

/** What the render reads of a graph node every block besides its processor, in one word: the
    count of the processor's pin changes, the bypass flag and a flag for waiting inbound MIDI. Set
    on the message thread (the inbound flag also cleared on the audio thread), read on the audio
    thread. A block keeps it in its frame's cache line, so that the render reads one line less per
    block; any other node keeps it itself.

    One word, so that the render tells an ordinary block (the layout it was built for, not
    bypassed, nothing waiting) with one load and one comparison. */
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

    /** The whole word as the render sees it: equal to usualFor (layout) when a node built with
        that layout may run as usual. */
    std::uint32_t load() const noexcept                            { return word.load (std::memory_order_acquire); }
    static constexpr std::uint32_t usualFor (std::uint16_t layout) { return layout; }

private:
    static constexpr std::uint32_t layoutMask = 0xffffu, bypassedBit = 1u << 16, inboundMidiBit = 1u << 17;
    std::atomic<std::uint32_t> word { 0 };
};

static_assert (sizeof (NodeHotFlags) == 4, "the flags are meant to take four bytes of a block's frame line");

} // namespace deduvave
