#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace deduvave
{

/** The threads plug-in libraries start of their own accord (one that builds wave tables, a GUI
    toolkit's event thread), and a wait until they rest.

    Some libraries share such a thread among their instances and, in an instance's cleanup, free
    what the thread may still be working on for it (synthv1 and padthv1 build their tables so,
    after each instantiation, parameter change or restored state, and crash when an instance
    goes while that runs). A deactivated instance gets no new work, so once its library's
    threads rest it can be freed safely.

    A library's threads are those that appear while its code runs on the calling thread
    (instantiate, activate). Read from /proc: on systems without it a library has none and
    nothing waits. Thread-safe; the waits block the caller, so they are the message thread's. */
class Lv2PluginThreads
{
public:
    static Lv2PluginThreads& get();

    /** While it lives, threads that appear are taken as the library's. */
    class Watch
    {
    public:
        Watch (Lv2PluginThreads& owner, std::string library);
        ~Watch();

    private:
        Lv2PluginThreads& owner;
        const std::string library;
        const std::set<int> before;

        JUCE_DECLARE_NON_COPYABLE (Watch)
    };

    /** Waits until none of the library's threads has run for a few milliseconds, or until
        `limit` has passed. True when they rest (at once for a library with none). */
    bool waitUntilResting (const std::string& library, int limitMilliseconds = defaultLimitMilliseconds);

    /** The library's threads still alive. */
    std::set<int> threadsOf (const std::string& library);

    /** Long enough for the table builders seen on a loaded machine (half a second at most);
        a thread busy for longer than this is not waited for. */
    static constexpr int defaultLimitMilliseconds = 3000;

private:
    static std::set<int> threadsNow();

    std::mutex lock;
    std::map<std::string, std::set<int>> threads;
};

} // namespace deduvave
