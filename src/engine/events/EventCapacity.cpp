#include "engine/events/EventCapacity.h"

namespace deduvave
{

namespace
{
    std::atomic<std::uint64_t> totalRefused { 0 };

    /** Counts refusals of one kind against a place (the thread's current target, if any), lists
        the place for its reporter, and adds them to the process total. */
    void count (int num, EventCapacity::Counter EventCapacity::Counters::* kind, EventCapacity::Counters* counters,
                bool inTotal = true) noexcept
    {
        if (num <= 0)
            return;

        if (inTotal)
            totalRefused.fetch_add ((std::uint64_t) num, std::memory_order_relaxed);

        if (counters == nullptr)
            return;

        (counters->*kind).fetch_add ((std::uint32_t) num, std::memory_order_relaxed);

        if (auto* places = counters->reporter.load (std::memory_order_acquire))
            places->note (*counters);
    }
}

void EventCapacity::refuse (int numEvents) noexcept
{
    count (numEvents, &Counters::events, Target::current);
}

void EventCapacity::refuseHandOvers (int numMessages) noexcept
{
    count (numMessages, &Counters::handOvers, Target::current);
}

void EventCapacity::refuseNotANumber() noexcept
{
    count (1, &Counters::notNumbers, Target::current, false);
}

void EventCapacity::refuseBusyPass() noexcept
{
    count (1, &Counters::busyPasses, Target::current, false);
}

std::uint64_t EventCapacity::getTotalRefused() noexcept
{
    return totalRefused.load (std::memory_order_relaxed);
}

} // namespace deduvave
