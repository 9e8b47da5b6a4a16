#include "app/lv2/Lv2PluginThreads.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace deduvave
{

namespace
{
    /** What a thread is doing, from /proc: whether it runs, and the processor time it has had. */
    struct Activity
    {
        bool alive = false, running = false;
        long long runTime = 0;
    };

    Activity activityOf (int tid)
    {
        Activity a;
        const auto folder = "/proc/self/task/" + std::to_string (tid);
        std::ifstream stat (folder + "/stat");
        std::string line;

        if (! std::getline (stat, line))
            return a;

        // "tid (name) S ... utime stime ...": the name may hold spaces and brackets.
        const auto nameEnd = line.rfind (')');
        if (nameEnd == std::string::npos || nameEnd + 2 >= line.size())
            return a;

        const auto state = line[nameEnd + 2];
        a.alive = state != 'Z' && state != 'X' && state != 'x';
        a.running = state == 'R' || state == 'D';

        // Nanoseconds on the processor where the kernel keeps them, else clock ticks.
        if (std::ifstream schedstat (folder + "/schedstat"); schedstat >> a.runTime)
            return a;

        std::istringstream fields (line.substr (nameEnd + 2));
        std::string field;
        long long utime = 0, stime = 0;
        for (int i = 0; i < 13 && fields >> field; ++i) {}   // state .. cmajflt
        fields >> utime >> stime;
        a.runTime = utime + stime;
        return a;
    }
}

Lv2PluginThreads& Lv2PluginThreads::get()
{
    static Lv2PluginThreads instance;
    return instance;
}

std::set<int> Lv2PluginThreads::threadsNow()
{
    std::set<int> found;

    if (auto* folder = opendir ("/proc/self/task"))
    {
        while (const auto* entry = readdir (folder))
            if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9')
                found.insert (std::atoi (entry->d_name));

        closedir (folder);
    }

    return found;
}

Lv2PluginThreads::Watch::Watch (Lv2PluginThreads& o, std::string lib)
    : owner (o), library (std::move (lib)), before (threadsNow())
{
}

Lv2PluginThreads::Watch::~Watch()
{
    std::set<int> appeared;
    for (auto tid : threadsNow())
        if (before.count (tid) == 0)
            appeared.insert (tid);

    if (appeared.empty())
        return;

    const std::lock_guard<std::mutex> l (owner.lock);
    owner.threads[library].insert (appeared.begin(), appeared.end());
}

std::set<int> Lv2PluginThreads::threadsOf (const std::string& library)
{
    const std::lock_guard<std::mutex> l (lock);
    const auto found = threads.find (library);
    if (found == threads.end())
        return {};

    // A thread that ended is forgotten, before its number can be given to another.
    for (auto i = found->second.begin(); i != found->second.end();)
        i = activityOf (*i).alive ? std::next (i) : found->second.erase (i);

    return found->second;
}

bool Lv2PluginThreads::waitUntilResting (const std::string& library, int limitMilliseconds)
{
    auto watched = threadsOf (library);
    watched.erase ((int) syscall (SYS_gettid));

    if (watched.empty())
        return true;

    // Resting: not running, and no processor time taken, over several looks in a row (a
    // builder between two items of its queue is caught by the time it takes).
    constexpr int quietLooks = 8;
    constexpr auto between = std::chrono::milliseconds (2);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMilliseconds);
    std::map<int, long long> lastRunTime;
    int quiet = 0;

    for (;;)
    {
        bool busy = false;

        for (auto tid : watched)
        {
            const auto a = activityOf (tid);
            if (! a.alive)
                continue;

            const auto last = lastRunTime.find (tid);
            busy = busy || a.running || (last != lastRunTime.end() && last->second != a.runTime);
            lastRunTime[tid] = a.runTime;
        }

        quiet = busy ? 0 : quiet + 1;

        if (quiet > quietLooks)
            return true;

        if (std::chrono::steady_clock::now() >= end)
            return false;

        std::this_thread::sleep_for (between);
    }
}

} // namespace deduvave
