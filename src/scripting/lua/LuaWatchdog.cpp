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
    watch.ticksSeen = 0;
    watches.push_back (&watch);
}

void LuaWatchdog::remove (Watch& watch)
{
    const std::lock_guard<std::mutex> guard (mutex);
    watches.erase (std::remove (watches.begin(), watches.end(), &watch), watches.end());
    watch.state = nullptr;
}

void LuaWatchdog::setState (Watch& watch, lua_State* state)
{
    const std::lock_guard<std::mutex> guard (mutex);
    watch.state = state;
}

void LuaWatchdog::run()
{
    while (! threadShouldExit())
    {
        wait (tickMs);
        look();
    }
}

void LuaWatchdog::look()
{
    const std::lock_guard<std::mutex> guard (mutex);
    for (auto* watch : watches)
    {
        const auto serial = watch->serial.load (std::memory_order_acquire);
        if ((serial & 1u) == 0 || serial != watch->lastSeen)
        {
            // idle, or a call that began since the last look: it has run less than a tick
            watch->lastSeen = serial;
            watch->ticksSeen = 0;
            continue;
        }

        if (++watch->ticksSeen < watch->allowanceTicks.load (std::memory_order_relaxed) || watch->state == nullptr)
            continue;

        watch->overrun.store (serial, std::memory_order_release);
        lua_sethook (watch->state, watch->hook, LUA_MASKCOUNT, hookInterval);
        armings.fetch_add (1, std::memory_order_relaxed);
    }
}

} // namespace deduvave
