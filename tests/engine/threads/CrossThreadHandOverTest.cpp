/*
 * Exercises the lock-free style hand-overs between two threads: a bounded queue, a count of
 * requests, a value published to the message thread and a value requested from the audio side. The
 * threaded tests send a rising series or a known number of items, so a loss, a repeat or a step
 * back shows in the totals or the order. Several also count allocations on the side that must not
 * allocate. Results kept in plain variables are read only after the thread that wrote them has
 * been joined.
 */
#include <gtest/gtest.h>

#include "engine/threads/PendingCount.h"
#include "engine/threads/PublishedValue.h"
#include "engine/threads/RequestedValue.h"
#include "engine/threads/SpscQueue.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

#include <thread>
#include <vector>

namespace deduvave
{
namespace
{

TEST (SpscQueue, RefusesWhenFullAndCountsTheLoss)
{
    SpscQueue<double, 8> queue;
    int pushed = 0;
    for (int i = 0; i < 20; ++i)
        pushed += queue.tryPush (i) ? 1 : 0;
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's own arguments.
    EXPECT_EQ (pushed, (SpscQueue<double, 8>::getCapacity()));
    EXPECT_EQ (queue.getNumDropped(), 20 - pushed);

    std::vector<double> popped;
    queue.popAll ([&] (double v) { popped.push_back (v); });
    ASSERT_EQ ((int) popped.size(), pushed);
    EXPECT_EQ (popped.front(), 0.0);
    // Nothing is popped during the pushes, so once the queue is full the later values are refused
    // and the oldest stay: what comes out is 0 up to pushed - 1.
    EXPECT_EQ (popped.back(), pushed - 1.0);
}

TEST (SpscQueue, ConcurrentProducerAndConsumerKeepOrderWithoutLossOrAllocation)
{
    SpscQueue<int, 64> queue;
    constexpr int total = 200000;
    std::atomic<bool> consumerAllocated { false };

    std::thread consumer ([&]
    {
        test::ScopedAllocationCounter allocations;
        int expected = 0;
        while (expected < total)
        {
            int v = -1;
            if (queue.tryPop (v))
            {
                if (v != expected)
                    break;
                ++expected;
            }
        }
        // Read before the expectation below, so that whatever the check itself allocates stays out
        // of the count.
        consumerAllocated = allocations.getCount() != 0;
        EXPECT_EQ (expected, total);
    });

    // The index moves on only after a successful push, so a full queue makes this thread retry the
    // same value instead of skipping it.
    for (int i = 0; i < total;)
        if (queue.tryPush (i))
            ++i;

    consumer.join();
    EXPECT_FALSE (consumerAllocated.load());
}

// A producer that never retries: every item either arrives, in order, or is counted as dropped.
TEST (SpscQueue, AProducerThatNeverWaitsLosesNothingUncounted)
{
    SpscQueue<int, 16> queue;
    constexpr int total = 100000;
    std::atomic<bool> producing { true };
    std::vector<int> received;
    // Room for every item up front, so push_back never has to reallocate during the run.
    received.reserve ((size_t) total);

    std::thread consumer ([&]
    {
        int v = 0;
        // The flag is read before the queue: once it reads false, every push has already happened,
        // so an empty queue then really means the end.
        while (producing.load() || queue.getNumReady() > 0)
            if (queue.tryPop (v))
                received.push_back (v);
    });

    int refused = 0;
    {
        test::ScopedAllocationCounter allocations;
        for (int i = 0; i < total; ++i)
            refused += queue.tryPush (i) ? 0 : 1;
        EXPECT_EQ (allocations.getCount(), 0u);
    }
    producing = false;
    consumer.join();

    EXPECT_EQ (queue.getNumDropped(), refused);
    // Each item is either received or refused: with 30000 refused, exactly 70000 must have
    // arrived.
    EXPECT_EQ ((int) received.size() + refused, total);
    EXPECT_TRUE (std::is_sorted (received.begin(), received.end()));
    // is_sorted accepts equal neighbours, so this second check is what rules out an item delivered
    // twice.
    EXPECT_EQ (std::adjacent_find (received.begin(), received.end()), received.end());
}

TEST (PendingCount, EveryRequestIsServedExactlyOnceAcrossThreads)
{
    PendingCount count;
    std::atomic<bool> done { false };
    long long served = 0;

    std::thread taker ([&]
    {
        while (! done.load())
            served += count.takeAll();
        // Requests may be added between the loop's last take and its sight of the flag; this take
        // collects them, or the total would fall short.
        served += count.takeAll();
    });

    for (int i = 0; i < 100000; ++i)
        count.add();
    done = true;
    taker.join();
    EXPECT_EQ (served, 100000);
}

// The audio side publishes a rising series while the message thread runs its timer: what arrives
// rises too, ends with the last value published, and the publishing side never allocates.
TEST (PublishedValue, DeliversTheNewestValuesInOrderWhilePublishingGoesOn)
{
    std::vector<double> delivered;
    PublishedValue published ([&] (double v) { delivered.push_back (v); }, 1);
    constexpr int total = 200000;
    std::atomic<bool> done { false };
    std::atomic<size_t> audioAllocations { 0 };

    std::thread audio ([&]
    {
        test::ScopedAllocationCounter allocations;
        for (int i = 1; i <= total; ++i)
            published.publish (i);
        // Stored before the flag is raised, so the count is in place by the time the wait below
        // can end.
        audioAllocations = allocations.getCount();
        done = true;
    });

    ASSERT_TRUE (test::pumpUntil ([&] { return done.load() && ! delivered.empty() && delivered.back() == total; }, 20000));
    audio.join();

    EXPECT_EQ (audioAllocations.load(), 0u);
    EXPECT_TRUE (std::is_sorted (delivered.begin(), delivered.end()));
    EXPECT_LT (delivered.size(), (size_t) total) << "bursts are meant to coalesce";

    // Once the publisher has stopped, a delivery takes what is left and the next finds nothing.
    published.flush();
    // The first flush may still deliver something, so the size is noted after it; the second flush
    // and the pumping must add nothing.
    const auto count = delivered.size();
    published.flush();
    test::pumpMessages (20);   // time for a late delivery, which must not come
    EXPECT_EQ (delivered.size(), count);
    EXPECT_EQ (delivered.back(), (double) total);
}

TEST (RequestedValue, TheNewestRequestWinsAndIsTakenOnce)
{
    RequestedValue request;
    double v = 0;
    EXPECT_FALSE (request.take (v));
    request.request (3.0);
    request.request (4.0);
    // No take came between the two requests, so 4.0 replaced 3.0, and this one take uses up both.
    ASSERT_TRUE (request.take (v));
    EXPECT_EQ (v, 4.0);
    EXPECT_FALSE (request.take (v));
}

// A requester raising its setting step by step while the audio side takes it: the audio side
// sees the setting only move forward, never loses the last request, and never allocates.
TEST (RequestedValue, TheTakerSeesRequestsOnlyMoveForwardAndEndsOnTheLast)
{
    RequestedValue request;
    constexpr int total = 200000;
    std::atomic<bool> done { false };
    std::atomic<bool> wentBack { false };
    std::atomic<size_t> takerAllocations { 0 };
    // Starts below the first request, which is 1, so the first value taken cannot look like a step
    // back.
    double lastTaken = 0.0;
    int takes = 0;

    std::thread audio ([&]
    {
        test::ScopedAllocationCounter allocations;
        auto takeOne = [&]
        {
            double v = 0.0;
            if (! request.take (v))
                return;
            ++takes;
            if (v < lastTaken)
                wentBack = true;
            lastTaken = v;
        };
        while (! done.load())
            takeOne();
        // The last request can land after the loop's final take but before the flag is seen.
        // Without this extra take, lastTaken could stop short of 200000. It also guarantees at
        // least one take if this thread starts only after all requests were made.
        takeOne();
        takerAllocations = allocations.getCount();
    });

    for (int i = 1; i <= total; ++i)
        request.request (i);
    done = true;
    audio.join();

    EXPECT_FALSE (wentBack.load());
    EXPECT_EQ (lastTaken, (double) total);
    EXPECT_GT (takes, 0);
    EXPECT_EQ (takerAllocations.load(), 0u);
}

} // namespace
} // namespace deduvave
