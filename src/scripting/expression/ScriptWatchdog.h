#pragma once

#include "scripting/Watchdog.h"

namespace deduvave
{

/** The watchdog of every expression script: it stops an evaluation running past its allowance
    of its thread's processor time (nested loops multiply what a bound on each loop allows) by
    calling the watch's stop function, which makes the script's loops end at their next round,
    and a compile running past its own, whose heap limit then refuses its next request (see
    ScriptEngine.cpp). How it looks and rests is the Watchdog's.

    Threads: begin/end on the evaluating thread (the audio thread: no lock, no allocation); add
    and remove on the message thread. */
class ScriptWatchdog : public Watchdog
{
public:
    /** What one compiled script shares with the watchdog. */
    class Watch : public Watchdog::Watch
    {
    private:
        friend class ScriptWatchdog;
        void (*stop) (void*) = nullptr;
        void* context = nullptr;
    };

    /** The shared watchdog, running while at least one holder exists. */
    using Holder = juce::SharedResourcePointer<ScriptWatchdog>;

    ScriptWatchdog();
    ~ScriptWatchdog() override;

    /** Watches the evaluations marked in `watch`; `stop (context)` is called on the watchdog's
        thread, under its lock, when one overruns. */
    void add (Watch&, void (*stop) (void*), void* context);
    void remove (Watch&);

    /** Waits out a look under way: once it returns, no stop comes for a run that ended before
        the call. Message thread (the look is short; it never waits for a script). */
    void waitForLook();

    /** How many runs (evaluations, compiles) were stopped so far (any thread). */
    int getStops() const noexcept   { return stops.load (std::memory_order_relaxed); }

private:
    void overran (Watchdog::Watch&, juce::uint32 serial) override;

    std::atomic<int> stops { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptWatchdog)
};

} // namespace deduvave
