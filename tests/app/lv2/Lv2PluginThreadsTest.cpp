#include "app/lv2/Lv2PluginThreads.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace deduvave;

namespace lv2_plugin_threads_test
{

// A library's thread that works for a while after it was started, then sleeps until told to
// end, as a table builder does: the wait ends only once the work is done, and a limit shorter
// than the work gives up.
TEST (Lv2PluginThreads, AWaitEndsOnlyOnceTheLibrarysThreadsRest)
{
    auto& threads = Lv2PluginThreads::get();
    const std::string library = "file:///test/builder-" + std::to_string (getpid()) + ".so";

    std::atomic<int> builderTid { 0 };
    std::atomic<bool> built { false };
    std::mutex lock;
    std::condition_variable wake;
    bool end = false;
    std::thread builder;

    {
        const Lv2PluginThreads::Watch watch (threads, library);
        builder = std::thread ([&]
        {
            builderTid = (int) syscall (SYS_gettid);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (400);
            volatile unsigned spin = 0;
            while (std::chrono::steady_clock::now() < until)
                spin = spin + 1;
            built = true;

            std::unique_lock<std::mutex> l (lock);
            wake.wait (l, [&] { return end; });
        });

        while (builderTid == 0)
            std::this_thread::yield();
    }

    EXPECT_EQ (threads.threadsOf (library).count (builderTid), 1u);
    EXPECT_EQ (threads.threadsOf ("file:///test/no-threads.so").size(), 0u);

    EXPECT_FALSE (threads.waitUntilResting (library, 50)) << "the builder works for 400 ms";
    EXPECT_FALSE (built);

    EXPECT_TRUE (threads.waitUntilResting (library, 10000));
    EXPECT_TRUE (built) << "the wait ended while the builder still worked";

    // A library with no threads of its own is not waited for.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE (threads.waitUntilResting ("file:///test/no-threads.so", 10000));
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::milliseconds (5));

    {
        const std::lock_guard<std::mutex> l (lock);
        end = true;
    }
    wake.notify_all();
    builder.join();

    // An ended thread is forgotten, so its number can serve another thread.
    EXPECT_EQ (threads.threadsOf (library).size(), 0u);
}

} // namespace lv2_plugin_threads_test
