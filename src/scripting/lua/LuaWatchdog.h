#pragma once

#include "scripting/Watchdog.h"

struct lua_State;
struct lua_Debug;

namespace deduvave
{

/** The watchdog of all Lua interpreters: it stops a call which runs past its allowance (an
    endless loop) without costing the calls that end in time anything but what the Watchdog's
    marks cost. How it looks and rests is the Watchdog's.

    A call runs with no hook: every interpreted instruction then takes the interpreter's fast
    dispatch. When the watchdog finds the same call still running after its allowance it arms
    the interpreter's count hook (LuaJIT's lua_sethook only writes the hook fields and the
    dispatch table, pointer by pointer, which is what makes it callable while the interpreter
    runs: the stand-alone interpreter arms it from a signal handler for ctrl+C). The hook, on
    the calling thread, raises the error when the Watch still names the call it was armed for,
    and otherwise does nothing. Only the watchdog sets the hook: it arms again at every tick
    while the call goes on, and takes the hook back at its first look after the call has ended,
    so the calls after it run without one. (A hook that switched itself off on the calling
    thread could meet an arming on this one: two threads rewriting the dispatch table at once
    can leave it half switched, with a loop that no hook reaches.)

    The JIT compiler must stay off in watched states: a compiled loop never looks at the hook.

    Threads: begin/end and the hook's check on the thread that calls the interpreter (the audio
    thread among them: no lock, no allocation); add, remove and setState on the message thread
    (they wait for the watchdog's short look, never for a script). */
class LuaWatchdog : public Watchdog
{
public:
    /** What one interpreter shares with the watchdog. */
    class Watch : public Watchdog::Watch
    {
    public:
        /** The calling thread, holding the interpreter's own lock. Allowance in milliseconds of
            the calling thread's processor time. */
        void begin (int allowanceMs) noexcept   { Watchdog::Watch::begin ((juce::int64) juce::jmax (1, allowanceMs) * 1000000); }

    private:
        friend class LuaWatchdog;
        lua_State* state = nullptr;                   // under the watchdog's mutex
        void (*hook) (lua_State*, lua_Debug*) = nullptr;
        juce::uint32 armedFor = 0;                    // the serial the hook is armed for, or 0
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

private:
    /** Takes the hook back from a call that has ended; true while one stays armed. */
    bool settle (Watchdog::Watch&, juce::uint32 serial) override;
    void overran (Watchdog::Watch&, juce::uint32 serial) override;
    /** Forgets the watch's armed hook, taking it back from `state` when one is given. */
    void disarm (Watch&, lua_State* state);

    std::atomic<int> armings { 0 }, armedNow { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LuaWatchdog)
};

} // namespace deduvave
