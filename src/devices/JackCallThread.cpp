#include "devices/JackCallThread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace deduvave
{

namespace
{
    /** A job and whether its caller still waits for it. */
    struct QueuedJob
    {
        std::function<void()> run;
        bool wanted = true;     // false: the caller gave up before it started; skip it
        bool done = false;
    };

    class JackCallQueue
    {
    public:
        JackCallQueue()
        {
            std::thread ([this] { work(); }).detach();
        }

        bool call (std::function<void()> job)
        {
            auto item = std::make_shared<QueuedJob>();
            item->run = std::move (job);

            std::unique_lock<std::mutex> lock (mutex);

            if (overdue)
                return false;

            queue.push_back (item);
            changed.notify_all();

            if (changed.wait_for (lock, std::chrono::milliseconds (JackCallThread::boundMilliseconds),
                                  [&] { return item->done; }))
                return true;

            // Started or not, the caller is gone. What started finishes (and clears `overdue`);
            // what has not started is dropped.
            item->wanted = false;
            overdue = true;
            return false;
        }

        void post (std::function<void()> job)
        {
            auto item = std::make_shared<QueuedJob>();
            item->run = std::move (job);

            const std::lock_guard<std::mutex> lock (mutex);
            queue.push_back (std::move (item));
            changed.notify_all();
        }

        bool isOverdue()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return overdue;
        }

        bool waitUntilIdle (int timeoutMilliseconds)
        {
            std::unique_lock<std::mutex> lock (mutex);
            return changed.wait_for (lock, std::chrono::milliseconds (timeoutMilliseconds),
                                     [&] { return queue.empty() && ! busy; });
        }

    private:
        void work()
        {
            std::unique_lock<std::mutex> lock (mutex);

            for (;;)
            {
                changed.wait (lock, [&] { return ! queue.empty(); });

                auto item = queue.front();
                queue.pop_front();
                auto job = std::move (item->run);
                const auto wanted = item->wanted;

                // What the job owns goes with it here, on this thread, outside the lock.
                busy = true;
                lock.unlock();

                if (wanted)
                    job();

                job = nullptr;
                lock.lock();
                busy = false;

                item->done = true;

                if (queue.empty())
                    overdue = false;

                changed.notify_all();
            }
        }

        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::shared_ptr<QueuedJob>> queue;
        bool busy = false;
        bool overdue = false;
    };

    JackCallQueue& theQueue()
    {
        // Never destroyed: its thread may be inside the JACK library when the program ends.
        static auto* queue = new JackCallQueue();
        return *queue;
    }
}

bool JackCallThread::call (std::function<void()> job)      { return theQueue().call (std::move (job)); }
void JackCallThread::post (std::function<void()> job)      { theQueue().post (std::move (job)); }
bool JackCallThread::isOverdue()                           { return theQueue().isOverdue(); }
bool JackCallThread::waitUntilIdle (int timeoutMilliseconds) { return theQueue().waitUntilIdle (timeoutMilliseconds); }

} // namespace deduvave
