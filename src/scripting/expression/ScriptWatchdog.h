#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <vector>

#include <semaphore.h>
#include <time.h>

namespace deduvave
{

/** One low-priority thread for every compiled expression script that stops an evaluation
    running past its allowance of its thread's processor time (nested loops multiply what a
    bound on each loop allows), at a cost to the evaluations that end in time of two atomic
    stores.

    The evaluating thread marks the start and the end of each evaluation in the script's Watch;
    the watchdog looks every `tickMs`, and when it finds the same evaluation still running past
    its allowance it calls the watch's stop function, which makes the script's loops end at
    their next round (see ScriptEngine.cpp). The allowance is the evaluating thread's own
    processor time, not the clock's: an evaluation whose thread waits on a loaded machine has
    not run long.

    The watchdog looks only while evaluations are made: after a look that found none running and
    none made since the one before, it rests on a semaphore until the next one begins, which
    wakes it with one sem_post (no lock, no wait).

    Threads: begin/end on the evaluating thread (the audio thread: no lock, no allocation); add
    and remove on the message thread (they wait for the watchdog's short look, never for a
    script). */
class ScriptWatchdog : private juce::Thread
{
public:
    static constexpr int tickMs = 5;

    /** What one compiled script shares with the watchdog. */
    class Watch
    {
    public:
        /** Evaluating thread. Allowance in nanoseconds of that thread's processor time. */
        void begin (juce::int64 allowanceNs) noexcept;
        void end() noexcept   { serial.store (serial.load (std::memory_order_relaxed) + 1, std::memory_order_release); }

        /** Evaluating thread, before end(): whether the watchdog stopped the evaluation running now. */
        bool isOverrun() const noexcept
        {
            return overrun.load (std::memory_order_acquire) == serial.load (std::memory_order_relaxed);
        }

    private:
        friend class ScriptWatchdog;
        std::atomic<juce::uint32> serial { 0 };       // odd while an evaluation runs
        std::atomic<juce::int64> allowanceNs { 0 };
        std::atomic<clockid_t> callerClock { CLOCK_MONOTONIC };
        std::atomic<juce::uint32> overrun { 0 };      // the serial of an evaluation found over its allowance
        ScriptWatchdog* dog = nullptr;                // set by add(), before the first evaluation
        void (*stop) (void*) = nullptr;
        void* context = nullptr;
        juce::uint32 lastSeen = 0;                    // the watchdog's own
        juce::int64 firstSeenNs = 0;                  // the caller's processor time at the first look at the evaluation
    };

    /** The shared watchdog, running while at least one holder exists. */
    using Holder = juce::SharedResourcePointer<ScriptWatchdog>;

    ScriptWatchdog();
    ~ScriptWatchdog() override;

    /** Watches the evaluations marked in `watch`; `stop (context)` is called on the watchdog's
        thread, under its lock, when one overruns. */
    void add (Watch&, void (*stop) (void*), void* context);
    void remove (Watch&);

    /** How many evaluations were stopped so far, and whether the watchdog rests now (any thread). */
    int getStops() const noexcept   { return stops.load (std::memory_order_relaxed); }
    bool isResting() const noexcept { return resting.load (std::memory_order_relaxed); }

private:
    void run() override;
    /** Looks at every watch; false when none runs and none ran since the last look. */
    bool look();
    bool anyEvaluationSinceLastLook();
    void evaluationBegan() noexcept;

    std::mutex mutex;
    std::vector<Watch*> watches;   // under `mutex`
    std::atomic<int> stops { 0 };
    std::atomic<bool> resting { false };
    sem_t wake;   // posted once by the evaluation that ends a rest, and to stop the thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptWatchdog)
};

} // namespace deduvave
