#pragma once

#include <atomic>

namespace deduvave
{

/** A count of requests (clicks, repeats) raised on one thread and answered on another.

    Contract:
    - any thread may add (usually the message thread); one thread takes (usually the audio
      thread, at the start or end of a pass); nothing allocates, locks or waits;
    - the taker takes the whole count at once, so every request is served exactly once:
      none twice, none lost;
    - the count never fills up (an int of requests between two passes).

    Memory order: the count is all it carries, so add is relaxed; takeAll is one atomic
    exchange, so each add lands in exactly one take. It publishes nothing else: a caller with
    data to hand over uses RequestedValue or SpscQueue. */
class PendingCount
{
public:
    /** The adding threads. */
    void add (int n = 1) noexcept            { count.fetch_add (n, std::memory_order_relaxed); }

    /** The taking thread: the requests raised since the last take. */
    int takeAll() noexcept                   { return count.exchange (0, std::memory_order_acq_rel); }

    /** Any thread: a glance at the count, for display and tests; the count may move at once. */
    int peek() const noexcept                { return count.load (std::memory_order_relaxed); }

private:
    std::atomic<int> count { 0 };
};

} // namespace deduvave
