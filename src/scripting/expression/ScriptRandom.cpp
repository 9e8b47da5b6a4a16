#include "scripting/expression/ScriptRandom.h"

#include <atomic>
#include <chrono>

namespace deduvave
{

ScriptRandom::ScriptRandom() noexcept
{
    // Every state lies on the same cycle of 2^64 numbers: seeds a few steps apart would draw
    // the same numbers a few draws apart. Mixed, the seeds of two generators land far apart,
    // and the count keeps them apart when the clock reads the same for both.
    static std::atomic<std::uint64_t> made { 0 };
    const auto ticks = (std::uint64_t) std::chrono::steady_clock::now().time_since_epoch().count();
    const auto wall = (std::uint64_t) std::chrono::system_clock::now().time_since_epoch().count();
    const auto count = made.fetch_add (1, std::memory_order_relaxed);
    state = mix (mix (ticks ^ (wall << 1)) ^ mix (count + 1) ^ (std::uint64_t) reinterpret_cast<std::uintptr_t> (this));
}

} // namespace deduvave
