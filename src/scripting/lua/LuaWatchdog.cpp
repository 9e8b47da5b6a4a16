#include "scripting/lua/LuaWatchdog.h"

extern "C"
{
#include <lua.h>
}

#include <algorithm>
#include <cerrno>

namespace deduvave
{

LuaWatchdog::LuaWatchdog() : juce::Thread ("Lua watchdog")
{
    sem_init (&wake, 0, 0);
    startThread (juce::Thread::Priority::low);
}

LuaWatchdog::~LuaWatchdog()
{
    signalThreadShouldExit();
    sem_post (&wake);
    stopThread (1000);
    sem_destroy (&wake);
}

void LuaWatchdog::add (Watch& watch, void (*hook) (lua_State*, lua_Debug*))
{
    const std::lock_guard<std::mutex> guard (mutex);
    watch.dog = this;
    watch.hook = hook;
    watch.lastSeen = watch.serial.load (std::memory_order_acquire);
    watch.firstSeenNs = 0;
    watch.armedFor = 0;
    watches.push_back (&watch);
}

void LuaWatchdog::remove (Watch& watch)
{
    const std::lock_guard<std::mutex> guard (mutex);
    watches.erase (std::remove (watches.begin(), watches.end(), &watch), watches.end());
    disarm (watch, nullptr);
    watch.state = nullptr;
}

void LuaWatchdog::setState (Watch& watch, lua_State* state)
{
    const std::lock_guard<std::mutex> guard (mutex);
    disarm (watch, nullptr);   // a closed state goes with its hook; a new one has none
    watch.state = state;
}

void LuaWatchdog::disarm (Watch& watch, lua_State* state)
{
    if (watch.armedFor == 0)
        return;
    if (state != nullptr)
        lua_sethook (state, nullptr, 0, 0);
    watch.armedFor = 0;
    armedNow.fetch_sub (1, std::memory_order_relaxed);
}

void LuaWatchdog::callBegan() noexcept
{
    // Only the begin that finds the rest ends it: one post per rest, whatever calls follow.
    if (resting.load (std::memory_order_seq_cst) && resting.exchange (false, std::memory_order_seq_cst))
        sem_post (&wake);
}

void LuaWatchdog::run()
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

        // Nothing to watch: rest. A call that began before the rest was announced is seen here
        // and the rest taken back; one that begins after it finds the rest and posts.
        resting.store (true, std::memory_order_seq_cst);
        if (anyCallSinceLastLook())
            resting.exchange (false, std::memory_order_seq_cst);   // when a begin took it first, its post wakes us at once
    }
}

bool LuaWatchdog::anyCallSinceLastLook()
{
    const std::lock_guard<std::mutex> guard (mutex);
    for (auto* watch : watches)
        if (watch->serial.load (std::memory_order_seq_cst) != watch->lastSeen)
            return true;
    return false;
}

namespace
{
    juce::int64 nanosecondsOf (clockid_t clock) noexcept
    {
        timespec t {};
        if (clock_gettime (clock, &t) != 0)
            return 0;   // the thread has gone: its call ended with it
        return (juce::int64) t.tv_sec * 1000000000 + t.tv_nsec;
    }
}

bool LuaWatchdog::look()
{
    const std::lock_guard<std::mutex> guard (mutex);
    bool watching = false;
    for (auto* watch : watches)
    {
        const auto serial = watch->serial.load (std::memory_order_acquire);
        if (serial != watch->armedFor)
            disarm (*watch, watch->state);   // its call has ended

        watching = watching || (serial & 1u) != 0 || serial != watch->lastSeen || watch->armedFor != 0;

        if ((serial & 1u) == 0 || serial != watch->lastSeen)
        {
            // idle, or a call that began since the last look: it has run less than a tick
            watch->lastSeen = serial;
            if ((serial & 1u) != 0)
                watch->firstSeenNs = nanosecondsOf (watch->callerClock.load (std::memory_order_relaxed));
            continue;
        }

        const auto ran = nanosecondsOf (watch->callerClock.load (std::memory_order_relaxed)) - watch->firstSeenNs;
        if (ran < watch->allowanceNs.load (std::memory_order_relaxed) || watch->state == nullptr)
            continue;

        watch->overrun.store (serial, std::memory_order_release);
        lua_sethook (watch->state, watch->hook, LUA_MASKCOUNT, hookInterval);
        armings.fetch_add (1, std::memory_order_relaxed);
        if (watch->armedFor == 0)
            armedNow.fetch_add (1, std::memory_order_relaxed);
        watch->armedFor = serial;
    }
    return watching;
}

} // namespace deduvave
