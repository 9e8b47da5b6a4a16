/*
 * Keeps a per-thread heap budget that admit() charges for each request. Scopes nest like a stack:
 * a constructor saves the enclosing state and installs its own, and the destructor puts it back,
 * so scopes must end on their own thread in reverse order. Bytes are only ever deducted within a
 * scope, so the budget counts what was requested, not what is still held.
 */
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
        const ScriptHeapLimit::CleanUp* cleanUp;
    };

    thread_local ThreadLimit limit {};
}

// An inner scope cannot exceed what the outer has left: asking for 300 with 100 remaining starts
// at 100. A null stop or cleanUp inherits the outer one.
ScriptHeapLimit::ScriptHeapLimit (std::size_t bytes, const std::atomic<bool>* stop, const CleanUp* cleanUp) noexcept
    : start (limit.active ? std::min (bytes, limit.remaining) : bytes),
      outerRemaining (limit.remaining),
      outerStop (limit.stop),
      outerCleanUp (limit.cleanUp),
      outerActive (limit.active),
      outerExceeded (limit.exceeded),
      outerStopped (limit.stopped)
{
    limit = { true, false, false, start, stop != nullptr ? stop : limit.stop, cleanUp != nullptr ? cleanUp : limit.cleanUp };
}

ScriptHeapLimit::~ScriptHeapLimit() noexcept
{
    // Computed before remaining is overwritten; the outer budget pays for what the inner scope
    // took.
    const auto taken = start - limit.remaining;
    // A refusal carries outward, but the outermost scope clears both flags, so they must be read
    // before it ends.
    limit.exceeded = outerActive && (outerExceeded || limit.exceeded);
    limit.stopped = outerActive && (outerStopped || limit.stopped);
    limit.remaining = outerActive ? outerRemaining - taken : 0;
    limit.stop = outerStop;
    limit.cleanUp = outerCleanUp;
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

    const bool stopped = limit.stop != nullptr && limit.stop->load (std::memory_order_relaxed);
    if (! stopped && bytes <= limit.remaining)
    {
        limit.remaining -= bytes;
        return true;
    }

    // Clean-up runs in destructors, where a refusal would end the program: what it takes counts.
    if (std::uncaught_exceptions() > 0 || (limit.cleanUp != nullptr && limit.cleanUp->isUnderWay (limit.cleanUp->context)))
    {
        // Clamped because the unsigned remainder would otherwise wrap to a huge budget.
        limit.remaining -= std::min (bytes, limit.remaining);
        return true;
    }

    limit.exceeded = true;
    limit.stopped = limit.stopped || stopped;
    return false;
}

} // namespace deduvave
