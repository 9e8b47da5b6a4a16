#pragma once

#include <atomic>

namespace deduvave
{

/** A count of requests raised on one thread and answered on another: the answering
    side takes the whole count at once, so no request is served twice or lost. */
class PendingCount
{
public:
    void add (int n = 1) noexcept            { count.fetch_add (n, std::memory_order_relaxed); }
    int takeAll() noexcept                   { return count.exchange (0, std::memory_order_acq_rel); }
    int peek() const noexcept                { return count.load (std::memory_order_relaxed); }

private:
    std::atomic<int> count { 0 };
};

} // namespace deduvave
