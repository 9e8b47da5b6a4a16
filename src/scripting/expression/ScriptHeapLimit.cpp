#include "scripting/expression/ScriptHeapLimit.h"

#include <algorithm>

namespace deduvave
{

namespace
{
    // Plain data in static TLS: reading it from operator new never allocates.
    struct ThreadLimit
    {
        bool active;
        bool exceeded;
        std::size_t remaining;
    };

    thread_local ThreadLimit limit {};
}

ScriptHeapLimit::ScriptHeapLimit (std::size_t bytes) noexcept
    : start (limit.active ? std::min (bytes, limit.remaining) : bytes),
      outerRemaining (limit.remaining),
      outerActive (limit.active),
      outerExceeded (limit.exceeded)
{
    limit = { true, false, start };
}

ScriptHeapLimit::~ScriptHeapLimit() noexcept
{
    const auto taken = start - limit.remaining;
    limit.exceeded = outerActive && (outerExceeded || limit.exceeded);
    limit.remaining = outerActive ? outerRemaining - taken : 0;
    limit.active = outerActive;
}

bool ScriptHeapLimit::wasExceeded() const noexcept
{
    return limit.exceeded;
}

bool ScriptHeapLimit::admit (std::size_t bytes) noexcept
{
    if (! limit.active)
        return true;

    if (bytes > limit.remaining)
    {
        limit.exceeded = true;
        return false;
    }

    limit.remaining -= bytes;
    return true;
}

} // namespace deduvave
