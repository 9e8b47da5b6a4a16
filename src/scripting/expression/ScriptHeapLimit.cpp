#include "scripting/expression/ScriptHeapLimit.h"

#include <algorithm>
#include <exception>

namespace deduvave
{

namespace
{
    // Plain data in static TLS: reading it from operator new never allocates.
    struct ThreadLimit
    {
        bool active;
        bool exceeded;
        bool stopped;
        std::size_t remaining;
        const std::atomic<bool>* stop;
    };

    thread_local ThreadLimit limit {};
}

ScriptHeapLimit::ScriptHeapLimit (std::size_t bytes, const std::atomic<bool>* stop) noexcept
    : start (limit.active ? std::min (bytes, limit.remaining) : bytes),
      outerRemaining (limit.remaining),
      outerStop (limit.stop),
      outerActive (limit.active),
      outerExceeded (limit.exceeded),
      outerStopped (limit.stopped)
{
    limit = { true, false, false, start, stop != nullptr ? stop : limit.stop };
}

ScriptHeapLimit::~ScriptHeapLimit() noexcept
{
    const auto taken = start - limit.remaining;
    limit.exceeded = outerActive && (outerExceeded || limit.exceeded);
    limit.stopped = outerActive && (outerStopped || limit.stopped);
    limit.remaining = outerActive ? outerRemaining - taken : 0;
    limit.stop = outerStop;
    limit.active = outerActive;
}

bool ScriptHeapLimit::wasExceeded() const noexcept
{
    return limit.exceeded;
}

bool ScriptHeapLimit::wasStopped() const noexcept
{
    return limit.stopped;
}

bool ScriptHeapLimit::admit (std::size_t bytes) noexcept
{
    if (! limit.active)
        return true;

    if (std::uncaught_exceptions() > 0)
    {
        limit.remaining -= std::min (bytes, limit.remaining);
        return true;
    }

    if (limit.stop != nullptr && limit.stop->load (std::memory_order_relaxed))
    {
        limit.exceeded = limit.stopped = true;
        return false;
    }

    if (bytes > limit.remaining)
    {
        limit.exceeded = true;
        return false;
    }

    limit.remaining -= bytes;
    return true;
}

} // namespace deduvave
