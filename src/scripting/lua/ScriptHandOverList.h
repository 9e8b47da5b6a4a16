#pragma once

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace deduvave
{

/** The live instances of one kind that leave things for the message thread, and one flag any of
    them raises: the frames' pick-up looks at the instances only when one has left something.

    add(), remove() and pickUp() on the message thread (they take the list's lock); raise() on
    any thread, never waits. One list per kind, never destroyed: an instance deleted at
    shut-down, after the statics, still leaves it. */
template <typename Instance>
class ScriptHandOverList
{
public:
    static ScriptHandOverList& get()
    {
        static auto* list = new ScriptHandOverList();
        return *list;
    }

    void add (Instance* instance)
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);
        list.push_back (instance);
    }

    void remove (Instance* instance)
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);
        list.erase (std::remove (list.begin(), list.end(), instance), list.end());
    }

    /** Raised after the instance's own flag: a pick-up that lowers this one first then finds it. */
    void raise() noexcept   { raised.store (true, std::memory_order_release); }

    /** When raised, lowers the flag and hands each instance to `visit` (bool (Instance&): whether
        it found anything). A visit may make or delete instances (it may run the host's code):
        each is looked up again before its turn. Whether any visit found anything. */
    template <typename Visit>
    bool pickUp (Visit&& visit)
    {
        // At rest a load, no write: the frames never take the flag's cache line from the threads
        // that raise it.
        if (! raised.load (std::memory_order_relaxed) || ! raised.exchange (false, std::memory_order_acq_rel))
            return false;

        const std::lock_guard<std::recursive_mutex> guard (lock);
        const auto listed = list;
        bool found = false;

        for (auto* instance : listed)
            if (std::find (list.begin(), list.end(), instance) != list.end())
                found = visit (*instance) || found;

        return found;
    }

private:
    ScriptHandOverList() = default;

    std::recursive_mutex lock;   // the list; never taken off the message thread
    std::vector<Instance*> list;
    std::atomic<bool> raised { false };
};

} // namespace deduvave
