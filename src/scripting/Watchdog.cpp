#include "scripting/Watchdog.h"

#include <algorithm>
#include <cerrno>

#include <pthread.h>

namespace deduvave
{

void Watchdog::Watch::begin (juce::int64 allowance) noexcept
{
    clockid_t clock;
    if (pthread_getcpuclockid (pthread_self(), &clock) != 0)   // reads the thread's id: no call into the kernel
        clock = CLOCK_MONOTONIC;
    callerClock.store (clock, std::memory_order_relaxed);
    allowanceNs.store (allowance, std::memory_order_relaxed);
    // Ordered before the look at the watchdog's rest, as its rest is before its look here.
    serial.store (serial.load (std::memory_order_relaxed) + 1, std::memory_order_seq_cst);
    if (dog != nullptr)
        dog->runBegan();
}

Watchdog::Watchdog (const juce::String& threadName) : juce::Thread (threadName)
{
    sem_init (&wake, 0, 0);
    startThread (juce::Thread::Priority::low);
}

Watchdog::~Watchdog()
{
    stopWatching();
    sem_destroy (&wake);
}

void Watchdog::stopWatching()
{
    if (! isThreadRunning())
        return;
    signalThreadShouldExit();
    sem_post (&wake);
    stopThread (1000);
}

void Watchdog::addWatch (Watch& watch)
{
    watch.dog = this;
    watch.lastSeen = watch.serial.load (std::memory_order_acquire);
    watch.firstSeenNs = 0;
    watches.push_back (&watch);
}

void Watchdog::removeWatch (Watch& watch)
{
    watches.erase (std::remove (watches.begin(), watches.end(), &watch), watches.end());
}

bool Watchdog::markOverrun (Watch& watch, juce::uint32 serial) noexcept
{
    return watch.overrun.exchange (serial, std::memory_order_release) == serial;
}

void Watchdog::runBegan() noexcept
{
    // Only the begin that finds the rest ends it: one post per rest, whatever runs follow.
    if (resting.load (std::memory_order_seq_cst) && resting.exchange (false, std::memory_order_seq_cst))
        sem_post (&wake);
}

void Watchdog::run()
{
    while (! threadShouldExit())
    {
        if (resting.load (std::memory_order_seq_cst))
        {
            while (sem_wait (&wake) != 0 && errno == EINTR) {}
        }
        else
        {
            timespec until {};
            clock_gettime (CLOCK_MONOTONIC, &until);
            until.tv_nsec += (long) tickMs * 1000000;
            until.tv_sec += until.tv_nsec / 1000000000;
            until.tv_nsec %= 1000000000;
            while (sem_clockwait (&wake, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) {}
        }

        if (threadShouldExit())
            break;
        wakes.fetch_add (1, std::memory_order_relaxed);

        if (look())
            continue;

        // Nothing to watch: rest. A run that began before the rest was announced is seen here
        // and the rest taken back; one that begins after it finds the rest and posts.
        resting.store (true, std::memory_order_seq_cst);
        if (anyRunSinceLastLook())
            resting.exchange (false, std::memory_order_seq_cst);   // when a begin took it first, its post wakes us at once
    }
}

bool Watchdog::anyRunSinceLastLook()
{
    const std::lock_guard<std::mutex> guard (mutex);
    for (auto* watch : watches)
        if (watch->serial.load (std::memory_order_seq_cst) != watch->lastSeen)
            return true;
    return false;
}

namespace
{
    juce::int64 processorTimeNs (clockid_t clock) noexcept
    {
        timespec t {};
        if (clock_gettime (clock, &t) != 0)
            return 0;   // the thread has gone: its run ended with it
        return (juce::int64) t.tv_sec * 1000000000 + t.tv_nsec;
    }
}

bool Watchdog::look()
{
    const std::lock_guard<std::mutex> guard (mutex);
    bool watching = false;
    for (auto* watch : watches)
    {
        const auto serial = watch->serial.load (std::memory_order_acquire);
        const bool held = settle (*watch, serial);
        watching = watching || held || (serial & 1u) != 0 || serial != watch->lastSeen;

        if ((serial & 1u) == 0 || serial != watch->lastSeen)
        {
            // idle, or a run that began since the last look: it has run less than a tick
            watch->lastSeen = serial;
            if ((serial & 1u) != 0)
                watch->firstSeenNs = processorTimeNs (watch->callerClock.load (std::memory_order_relaxed));
            continue;
        }

        const auto ran = processorTimeNs (watch->callerClock.load (std::memory_order_relaxed)) - watch->firstSeenNs;
        if (ran >= watch->allowanceNs.load (std::memory_order_relaxed))
            overran (*watch, serial);
    }
    return watching;
}

} // namespace deduvave
