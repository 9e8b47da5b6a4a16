#pragma once

#include <atomic>

namespace deduvave
{

/** A value asked for on the message thread and taken over by the audio thread at the
    start of its next pass; the newest request wins. */
class RequestedValue
{
public:
    /** Message thread. */
    void request (double value) noexcept
    {
        requested.store (value, std::memory_order_relaxed);
        pending.store (true, std::memory_order_release);   // publishes the value above
    }

    /** Audio thread: true (and the value) when a request was waiting. */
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
