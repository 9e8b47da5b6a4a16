/*
 * Ties each watch to a stop function, which overran() calls when the base watchdog finds a run
 * past its allowance.
 */
#include "scripting/expression/ScriptWatchdog.h"

namespace deduvave
{

ScriptWatchdog::ScriptWatchdog() : Watchdog ("Script watchdog") {}

ScriptWatchdog::~ScriptWatchdog()
{
    stopWatching();
}

void ScriptWatchdog::add (Watch& watch, void (*stop) (void*), void* context)
{
    // Filled in before addWatch(), so no look meets a watch without its stop function.
    const std::lock_guard<std::mutex> guard (mutex);
    watch.stop = stop;
    watch.context = context;
    addWatch (watch);
}

void ScriptWatchdog::remove (Watch& watch)
{
    const std::lock_guard<std::mutex> guard (mutex);
    removeWatch (watch);
}

void ScriptWatchdog::waitForLook()
{
    // Nothing to do inside: getting the mutex means the look that held it is over.
    const std::lock_guard<std::mutex> guard (mutex);
}

void ScriptWatchdog::overran (Watchdog::Watch& base, juce::uint32 serial)
{
    if (markOverrun (base, serial))
        return;   // stopped already: its loops end at their next round

    auto& watch = static_cast<Watch&> (base);   // only this watchdog's own are added
    watch.stop (watch.context);
    stops.fetch_add (1, std::memory_order_relaxed);
}

} // namespace deduvave
