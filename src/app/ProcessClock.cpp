/*
 * Turns the kernel's own tick counts for this process into milliseconds. Both clocks read
 * /proc/self/stat afresh at each call and keep no state; a failed read comes out as -1.
 */
#include "app/ProcessClock.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace deduvave
{

namespace
{
    /** Fields 14 (utime), 15 (stime) and 22 (starttime) of /proc/self/stat, in clock ticks. */
    bool readStat (unsigned long long& utime, unsigned long long& stime, unsigned long long& start) noexcept
    {
        auto* file = std::fopen ("/proc/self/stat", "r");
        if (file == nullptr)
            return false;

        char line[1024] = {};
        const auto got = std::fgets (line, sizeof (line), file) != nullptr;
        std::fclose (file);

        // The command name may hold spaces and brackets: fields are counted after its last ')'.
        const char* rest = got ? std::strrchr (line, ')') : nullptr;
        if (rest == nullptr)
            return false;

        // rest + 2 skips ") " and lands on field 3. Starred conversions are read but neither
        // stored nor counted, so 3 means that all the wanted fields were found.
        return std::sscanf (rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %*d %*d %*d %*d %*d %*d %llu",
                            &utime, &stime, &start) == 3;
    }

    double ticksPerSecond() noexcept
    {
        const auto ticks = sysconf (_SC_CLK_TCK);
        return ticks > 0 ? (double) ticks : 100.0;
    }
}

double ProcessClock::msSinceStart() noexcept
{
    unsigned long long utime = 0, stime = 0, start = 0;
    timespec now {};

    // The start time counts from boot, so it is compared with a clock that also runs during
    // suspend.
    if (! readStat (utime, stime, start) || clock_gettime (CLOCK_BOOTTIME, &now) != 0)
        return -1.0;

    const auto nowMs = (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
    // At 100 ticks per second a start of 12345 is 123450 ms after boot; at 124000 ms the result is
    // 550.
    return nowMs - (double) start * 1000.0 / ticksPerSecond();
}

double ProcessClock::cpuMs() noexcept
{
    unsigned long long utime = 0, stime = 0, start = 0;
    return readStat (utime, stime, start) ? (double) (utime + stime) * 1000.0 / ticksPerSecond() : -1.0;
}

} // namespace deduvave
