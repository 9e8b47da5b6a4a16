#include "scripting/lua/LuaWatchdog.h"

extern "C"
{
#include <lua.h>
}

#include <algorithm>

namespace deduvave
{

LuaWatchdog::LuaWatchdog() : juce::Thread ("Lua watchdog")
{
    startThread (juce::Thread::Priority::low);
}

LuaWatchdog::~LuaWatchdog()
{
    signalThreadShouldExit();
    notify();
    stopThread (1000);
}

void LuaWatchdog::add (Watch& watch, void (*hook) (lua_State*, lua_Debug*))
{
    const std::lock_guard<std::mutex> guard (mutex);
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

void LuaWatchdog::run()
{
    while (! threadShouldExit())
    {
        wait (tickMs);
        look();
    }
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

void LuaWatchdog::look()
{
    const std::lock_guard<std::mutex> guard (mutex);
    for (auto* watch : watches)
    {
        const auto serial = watch->serial.load (std::memory_order_acquire);
        if (serial != watch->armedFor)
            disarm (*watch, watch->state);   // its call has ended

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
}

} // namespace deduvave
