/*
 * Arms the interpreter's count hook for calls that outlast their allowance and takes it back
 * afterwards. overran sets the hook and notes the call's serial in armedFor; settle compares that
 * with the serial it is given and removes the hook once they differ. add, remove and setState hold
 * the mutex while they change a watch.
 */
#include "scripting/lua/LuaWatchdog.h"

extern "C"
{
#include <lua.h>
}

namespace deduvave
{

LuaWatchdog::LuaWatchdog() : Watchdog ("Lua watchdog") {}

LuaWatchdog::~LuaWatchdog()
{
    // Done here because settle and overran can no longer be dispatched to once this class's part
    // is destroyed.
    stopWatching();
}

void LuaWatchdog::add (Watch& watch, void (*hook) (lua_State*, lua_Debug*))
{
    const std::lock_guard<std::mutex> guard (mutex);
    watch.hook = hook;
    watch.armedFor = 0;
    addWatch (watch);
}

void LuaWatchdog::remove (Watch& watch)
{
    const std::lock_guard<std::mutex> guard (mutex);
    removeWatch (watch);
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
    // Lets callers disarm freely: armedNow drops only for a watch that was counted.
    if (watch.armedFor == 0)
        return;
    if (state != nullptr)
        lua_sethook (state, nullptr, 0, 0);
    watch.armedFor = 0;
    armedNow.fetch_sub (1, std::memory_order_relaxed);
}

bool LuaWatchdog::settle (Watchdog::Watch& base, juce::uint32 serial)
{
    auto& watch = static_cast<Watch&> (base);   // only this watchdog's own are added
    if (serial != watch.armedFor)
        disarm (watch, watch.state);   // its call has ended
    return watch.armedFor != 0;
}

void LuaWatchdog::overran (Watchdog::Watch& base, juce::uint32 serial)
{
    auto& watch = static_cast<Watch&> (base);
    if (watch.state == nullptr)
        return;

    markOverrun (watch, serial);
    lua_sethook (watch.state, watch.hook, LUA_MASKCOUNT, hookInterval);
    armings.fetch_add (1, std::memory_order_relaxed);
    // A call armed again at later ticks counts once here: after three ticks armings is 3, armedNow
    // 1.
    if (watch.armedFor == 0)
        armedNow.fetch_add (1, std::memory_order_relaxed);
    watch.armedFor = serial;
}

} // namespace deduvave
