#include "engine/EventCapacity.h"

namespace deduvave
{

namespace
{
    std::atomic<std::uint64_t> totalRefused { 0 };
}

void EventCapacity::refuse (int numEvents) noexcept
{
    if (numEvents <= 0)
        return;

    totalRefused.fetch_add ((std::uint64_t) numEvents, std::memory_order_relaxed);

    if (auto* counter = Target::current)
        counter->fetch_add ((std::uint32_t) numEvents, std::memory_order_relaxed);
}

std::uint64_t EventCapacity::getTotalRefused() noexcept
{
    return totalRefused.load (std::memory_order_relaxed);
}

} // namespace deduvave
