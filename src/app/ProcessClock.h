#pragma once

#include <cstdint>

namespace deduvave
{

/** The process's own clocks as the system keeps them (Linux /proc): how long ago it started and
    how much CPU it has used. For the run summary and start-up measurements; any thread. */
struct ProcessClock
{
    /** Milliseconds since the process started, or -1 when the system does not tell. The start
        is known to the kernel's clock tick (10 ms on most systems). */
    static double msSinceStart() noexcept;

    /** CPU time (user and system) the process has used, in milliseconds; -1 when unknown. */
    static double cpuMs() noexcept;
};

} // namespace deduvave
