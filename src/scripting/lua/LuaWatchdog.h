#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <vector>

#include <pthread.h>
#include <semaphore.h>
#include <time.h>

struct lua_State;
struct lua_Debug;

namespace deduvave
{

/** One low-priority thread for all Lua interpreters that stops a call which runs past its
    allowance (an endless loop), without costing the calls that end in time anything but two
    atomic stores.

    A call runs with no hook: every interpreted instruction then takes the interpreter's fast
    dispatch. The calling thread marks the start and the end of each call in its Watch; the
    watchdog looks every `tickMs`, and when it finds the same call still running after its
    allowance it arms the interpreter's count hook (LuaJIT's lua_sethook only writes the hook
    fields and the dispatch table, pointer by pointer, which is what makes it callable while the
    interpreter runs: the stand-alone interpreter arms it from a signal handler for ctrl+C). The
    hook, on the calling thread, raises the error when the Watch still names the call it was armed
    for, and otherwise does nothing. Only the watchdog sets the hook: it arms again at every tick
    while the call goes on, and takes the hook back at its first look after the call has ended, so
    the calls after it run without one. (A hook that switched itself off on the calling thread
    could meet an arming on this one: two threads rewriting the dispatch table at once can leave
    it half switched, with a loop that no hook reaches.)

    The allowance is the calling thread's own processor time, not the clock's: a call whose thread
    waits on a loaded machine has not run long, and stopping its script then would silence it on
    stage just when the machine is busiest.

    The watchdog looks only while calls are made: after a look that found no call running and
    none made since the one before, it rests on a semaphore, with no wakes at all, until the
    next call begins. That begin wakes it with one sem_post (no lock, no wait: a futex wake at
    most, once per rest); the calls while it looks pay one atomic load for it.

    The JIT compiler must stay off in watched states: a compiled loop never looks at the hook.

    Threads: begin/end and the hook's check on the thread that calls the interpreter (the audio
    thread among them: no lock, no allocation); add, remove and setState on the message thread
    (they wait for the watchdog's short look, never for a script). */
class LuaWatchdog : private juce::Thread
{
public:
    static constexpr int tickMs = 5;

    /** What one interpreter shares with the watchdog. */
    class Watch
    {
    public:
        /** The calling thread, holding the interpreter's own lock. Allowance in milliseconds of
            the calling thread's processor time. */
        void begin (int allowanceMs) noexcept
        {
            clockid_t clock;
            if (pthread_getcpuclockid (pthread_self(), &clock) != 0)   // reads the thread's id: no call into the kernel
                clock = CLOCK_MONOTONIC;
            callerClock.store (clock, std::memory_order_relaxed);
            allowanceNs.store ((juce::int64) juce::jmax (1, allowanceMs) * 1000000, std::memory_order_relaxed);
            // Ordered before the look at the watchdog's rest, as its rest is before its look here.
            serial.store (serial.load (std::memory_order_relaxed) + 1, std::memory_order_seq_cst);
            if (dog != nullptr)
                dog->callBegan();
        }
        void end() noexcept { serial.store (serial.load (std::memory_order_relaxed) + 1, std::memory_order_release); }

        /** For the hook: whether the call running now is the one the watchdog found overrunning. */
        bool isOverrun() const noexcept
        {
            const auto now = serial.load (std::memory_order_acquire);
            return (now & 1u) != 0 && overrun.load (std::memory_order_acquire) == now;
        }

    private:
        friend class LuaWatchdog;
        std::atomic<juce::uint32> serial { 0 };       // odd while a call runs
        std::atomic<juce::int64> allowanceNs { 1000000 };
        std::atomic<clockid_t> callerClock { CLOCK_MONOTONIC };
        std::atomic<juce::uint32> overrun { 0 };      // the serial of a call found over its allowance
        LuaWatchdog* dog = nullptr;                   // set by add(), before the first call
        lua_State* state = nullptr;                   // under the watchdog's mutex
        void (*hook) (lua_State*, lua_Debug*) = nullptr;
        juce::uint32 lastSeen = 0;                    // the watchdog's own
        juce::uint32 armedFor = 0;                    // the serial the hook is armed for, or 0
        juce::int64 firstSeenNs = 0;                  // the caller's processor time at the first look at the call
    };

    /** The shared watchdog, running while at least one holder exists. */
    using Holder = juce::SharedResourcePointer<LuaWatchdog>;

    LuaWatchdog();
    ~LuaWatchdog() override;

    /** Watches the interpreter of `watch`; `hook` is the count hook to arm, called with a count
        of `hookInterval` instructions. */
    void add (Watch&, void (*hook) (lua_State*, lua_Debug*));
    void remove (Watch&);
    /** The interpreter the watch's calls run in, or null: set before a state is used and cleared
        before it is closed, so the watchdog never arms a closed state. */
    void setState (Watch&, lua_State*);

    static constexpr int hookInterval = 1000;

    /** How often a hook was armed so far, and how many are armed now, for tests (any thread). */
    int getArmings() const noexcept { return armings.load (std::memory_order_relaxed); }
    int getArmedNow() const noexcept { return armedNow.load (std::memory_order_relaxed); }

    /** How often the watchdog woke to look so far, and whether it rests now, for tests (any thread). */
    int getWakes() const noexcept { return wakes.load (std::memory_order_relaxed); }
    bool isResting() const noexcept { return resting.load (std::memory_order_relaxed); }

private:
    void run() override;
    /** Looks at every watch; false when no call ran since the last look, none runs and no hook is armed. */
    bool look();
    /** After the rest was announced: whether a call began since the last look (which then wakes us). */
    bool anyCallSinceLastLook();
    void callBegan() noexcept;
    /** Forgets the watch's armed hook, taking it back from `state` when one is given. */
    void disarm (Watch&, lua_State* state);

    std::mutex mutex;
    std::vector<Watch*> watches;   // under `mutex`
    std::atomic<int> armings { 0 }, armedNow { 0 }, wakes { 0 };
    std::atomic<bool> resting { false };
    sem_t wake;   // posted once by the call that ends a rest, and to stop the thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LuaWatchdog)
};

} // namespace deduvave
