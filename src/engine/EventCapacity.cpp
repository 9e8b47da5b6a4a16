/*
 * Counts what found no room: a refusal goes into a process-wide total and, when the calling thread
 * has a current target, into that target's count too.
 */
#include "engine/EventCapacity.h"

namespace deduvave
{

namespace
{
    std::atomic<std::uint64_t> totalRefused { 0 };
}

void EventCapacity::refuse (int numEvents) noexcept
{
    // Zero or less must stop here: cast to unsigned, -1 would add 2^64 - 1 to the total.
    if (numEvents <= 0)
        return;

    totalRefused.fetch_add ((std::uint64_t) numEvents, std::memory_order_relaxed);

    if (auto* counters = Target::current)
    {
        counters->events.fetch_add ((std::uint32_t) numEvents, std::memory_order_relaxed);

        if (auto* places = counters->reporter.load (std::memory_order_acquire))
            places->note (*counters);
    }
}

void EventCapacity::refuseHandOvers (int numMessages) noexcept
{
    if (numMessages <= 0)
        return;

    // Hand-overs share the total but have their own count, and no reporter is told.
    totalRefused.fetch_add ((std::uint64_t) numMessages, std::memory_order_relaxed);

    if (auto* counters = Target::current)
        counters->handOvers.fetch_add ((std::uint32_t) numMessages, std::memory_order_relaxed);
}

std::uint64_t EventCapacity::getTotalRefused() noexcept
{
    return totalRefused.load (std::memory_order_relaxed);
}

} // namespace deduvave
