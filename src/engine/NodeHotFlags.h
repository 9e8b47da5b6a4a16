#pragma once

#include <atomic>
#include <cstdint>

namespace deduvave
{

/** What the render reads of a graph node every block besides its processor: set on the message
    thread (the inbound flag also cleared on the audio thread), read on the audio thread. A block
    keeps them in its frame's cache line, so that the render reads one line less per block; any
    other node keeps them itself. */
struct NodeHotFlags
{
    std::atomic<bool> bypassed { false };
    std::atomic<bool> hasInboundMidi { false };

    /** Counts the changes of the processor's pins (wrapping: only equality is asked). */
    std::atomic<std::uint16_t> pinLayout { 0 };
};

static_assert (sizeof (NodeHotFlags) == 4, "the flags are meant to take four bytes of a block's frame line");

} // namespace deduvave
