#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace deduvave::test
{

/** A bound on a step of a test that waits inside the program where no test can put one (an
    audio server that stops answering leaves the program in a call without a time limit): when
    the step armed has not ended within its limit, the alarm says which step of which test is
    stuck and ends the test program, rather than leave it hanging until the runner's timeout. */
class StuckTestAlarm
{
public:
    StuckTestAlarm() : watcher ([this] { watch(); }) {}

    ~StuckTestAlarm()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            ending = true;
        }
        changed.notify_all();
        watcher.join();
    }

    /** Starts the bound on a step ("closing the main window"); a step armed before is over. */
    void arm (const std::string& stepName, std::chrono::seconds limit)
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            step = stepName;
            deadline = std::chrono::steady_clock::now() + limit;
            bound = limit;
            ++serial;
        }
        changed.notify_all();
    }

    /** The step ended in time. */
    void disarm()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            step.clear();
            ++serial;
        }
        changed.notify_all();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            const auto seen = serial;
            if (step.empty())
            {
                changed.wait (lock, [&] { return ending || serial != seen; });
            }
            else if (! changed.wait_until (lock, deadline, [&] { return ending || serial != seen; }))
            {
                const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
                std::fprintf (stderr, "\n%s%s%s: stuck for %lld s %s; the test program ends here\n",
                              test != nullptr ? test->test_suite_name() : "", test != nullptr ? "." : "",
                              test != nullptr ? test->name() : "a test", (long long) bound.count(), step.c_str());
                std::fflush (stderr);
                std::abort();
            }
            if (ending)
                return;
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::string step;                                    // empty: nothing armed
    std::chrono::steady_clock::time_point deadline;
    std::chrono::seconds bound { 0 };
    unsigned serial = 0;
    bool ending = false;
    std::thread watcher;                                 // last: starts once the rest is made
};

} // namespace deduvave::test
