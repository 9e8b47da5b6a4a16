#pragma once

#include <cstdint>

namespace deduvave
{

/** The random numbers of one block's scripts ("rnd", "rnd01"): a generator of its own, so that
    drawing never takes the C library's lock and no block's numbers depend on another's.

    SplitMix64: one 64-bit state, one add and three multiply-shift steps per number, good
    enough for music and far from the weakest part of any script. Every generator starts from
    a seed of its own (the clock, a process-wide count and its address, mixed), so two blocks
    made in the same instant do not draw the same numbers.

    Threads: made on the message thread; next() on the one thread that evaluates the block's
    scripts. Never allocates, locks or waits. */
class ScriptRandom
{
public:
    /** The largest number next() gives, what "rnd" promises: 2^31 - 1. */
    static constexpr std::uint32_t maxValue = 0x7FFFFFFFu;

    /** A generator with a seed of its own. */
    ScriptRandom() noexcept;

    /** A generator that draws the numbers of this seed (tests). */
    explicit ScriptRandom (std::uint64_t seed) noexcept : state (seed) {}

    /** The next number, 0 to maxValue, every one equally likely. */
    std::uint32_t next() noexcept   { return (std::uint32_t) (mix (state += golden) >> 33); }

    /** The next number scaled into [0, 1): next() times 2^-31. */
    double next01() noexcept        { return (double) next() * (1.0 / 2147483648.0); }

    static constexpr std::uint64_t golden = 0x9E3779B97F4A7C15ull;

    static constexpr std::uint64_t mix (std::uint64_t z) noexcept
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state;
};

} // namespace deduvave
