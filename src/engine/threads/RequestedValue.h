#pragma once

#include <atomic>

namespace deduvave
{

/** A setting asked for on one thread and taken over by another, usually asked for on the
    message thread and taken by the audio thread at the start of its next pass.

    Contract:
    - one thread requests, one other thread takes; neither allocates, locks or waits;
    - the newest request wins: requests made between two takes collapse into the last one,
      so it carries settings (a total, a position), not events to be counted (PendingCount
      counts those);
    - a request is taken at least once; when a new request lands during a take, the taker may
      see the new value now and again on its next take, which a setting tolerates.

    Memory order: the value is stored relaxed, then the pending flag with release; take()
    clears the flag with acquire before reading the value, so the flag publishes the value. */
class RequestedValue
{
public:
    /** The requesting thread. */
    void request (double value) noexcept
    {
        requested.store (value, std::memory_order_relaxed);
        pending.store (true, std::memory_order_release);   // publishes the value above
    }

    /** The taking thread: true (and the value) when a request was waiting. */
    bool take (double& value) noexcept
    {
        if (! pending.exchange (false, std::memory_order_acquire))
            return false;
        value = requested.load (std::memory_order_relaxed);
        return true;
    }

private:
    std::atomic<double> requested { 0.0 };
    std::atomic<bool> pending { false };
};

} // namespace deduvave
