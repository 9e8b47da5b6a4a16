#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <vector>

#include <semaphore.h>
#include <time.h>

namespace deduvave
{

/** What the script watchdogs share (ScriptWatchdog for the expression scripts, LuaWatchdog for
    the Lua interpreters): one low-priority thread that finds a run of a script (an evaluation,
    a call) going on past its allowance of its thread's processor time, at a cost to the runs
    that end in time of two atomic stores. What is done about an overrun is the derived
    watchdog's.

    The running thread marks the start and the end of each run in its Watch; the watchdog looks
    every `tickMs`, and when it finds the same run still going past its allowance it calls
    overran(). The allowance is the running thread's own processor time, not the clock's: a run
    whose thread waits on a loaded machine has not run long, and stopping its script then would
    silence it on stage just when the machine is busiest.

    The watchdog looks only while runs are made: after a look that found none going and none
    made since the one before, it rests on a semaphore, with no wakes at all, until the next run
    begins. That begin wakes it with one sem_post (no lock, no wait: a futex wake at most, once
    per rest); the runs while it looks pay one atomic load for it.

    Threads: begin/end on the running thread (the audio thread among them: no lock, no
    allocation); adding and removing watches on the message thread (they wait for the
    watchdog's short look, never for a script). The thread reaches the derived watchdog only
    through a watch added to it, so not before it is built; a derived watchdog calls
    stopWatching() first thing in its destructor, so that no look reaches it half destroyed. */
class Watchdog : private juce::Thread
{
public:
    static constexpr int tickMs = 5;

    /** What one script shares with the watchdog. */
    class Watch
    {
    public:
        /** The running thread. Allowance in nanoseconds of that thread's processor time. */
        void begin (juce::int64 allowanceNs) noexcept;
        void end() noexcept   { serial.store (serial.load (std::memory_order_relaxed) + 1, std::memory_order_release); }

        /** The running thread: whether the run going on now is one the watchdog found over its
            allowance. */
        bool isOverrun() const noexcept
        {
            const auto now = serial.load (std::memory_order_acquire);
            return (now & 1u) != 0 && overrun.load (std::memory_order_acquire) == now;
        }

    private:
        friend class Watchdog;
        std::atomic<juce::uint32> serial { 0 };       // odd while a run goes on
        std::atomic<juce::int64> allowanceNs { 0 };
        std::atomic<clockid_t> callerClock { CLOCK_MONOTONIC };
        std::atomic<juce::uint32> overrun { 0 };      // the serial of a run found over its allowance
        Watchdog* dog = nullptr;                      // set by addWatch(), before the first run
        juce::uint32 lastSeen = 0;                    // the watchdog's own
        juce::int64 firstSeenNs = 0;                  // the running thread's processor time at the first look at the run
    };

    /** How often the watchdog woke to look so far, and whether it rests now, for tests (any thread). */
    int getWakes() const noexcept   { return wakes.load (std::memory_order_relaxed); }
    bool isResting() const noexcept { return resting.load (std::memory_order_relaxed); }

protected:
    /** Starts the thread. */
    explicit Watchdog (const juce::String& threadName);
    ~Watchdog() override;

    /** Ends the thread; a derived watchdog's destructor calls it before its own members go. */
    void stopWatching();

    /** Under `mutex`: starts and stops watching the runs marked in the watch. */
    void addWatch (Watch&);
    void removeWatch (Watch&);

    /** Under `mutex`, at each look, first for every watch: true while the watch needs looks
        whatever its runs do (a Lua hook still armed). */
    virtual bool settle (Watch&, juce::uint32 /*serial*/)   { return false; }
    /** Under `mutex`: the run of `serial` has gone on past its allowance (called at every look
        until it ends). */
    virtual void overran (Watch&, juce::uint32 serial) = 0;

    /** Marks the run as overrun, for Watch::isOverrun; whether it was marked already. */
    static bool markOverrun (Watch&, juce::uint32 serial) noexcept;

    std::mutex mutex;

private:
    void run() override;
    /** Looks at every watch; false when none needs looks. */
    bool look();
    /** After the rest was announced: whether a run began since the last look (which then wakes us). */
    bool anyRunSinceLastLook();
    void runBegan() noexcept;

    std::vector<Watch*> watches;   // under `mutex`
    std::atomic<int> wakes { 0 };
    std::atomic<bool> resting { false };
    sem_t wake;   // posted once by the run that ends a rest, and to stop the thread

    JUCE_DECLARE_NON_COPYABLE (Watchdog)
};

} // namespace deduvave
