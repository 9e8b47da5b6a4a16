#include <gtest/gtest.h>

#include "blocks/value/PendingCount.h"
#include "blocks/value/PublishedValue.h"
#include "blocks/value/RequestedValue.h"
#include "blocks/value/SpscQueue.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

#include <thread>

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
    EXPECT_EQ (pushed, (SpscQueue<double, 8>::getCapacity()));
    EXPECT_EQ (queue.getNumDropped(), 20 - pushed);

    std::vector<double> popped;
    queue.popAll ([&] (double v) { popped.push_back (v); });
    ASSERT_EQ ((int) popped.size(), pushed);
    EXPECT_EQ (popped.front(), 0.0);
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
        consumerAllocated = allocations.getCount() != 0;
        EXPECT_EQ (expected, total);
    });

    for (int i = 0; i < total;)
        if (queue.tryPush (i))
            ++i;

    consumer.join();
    EXPECT_FALSE (consumerAllocated.load());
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
        served += count.takeAll();
    });

    for (int i = 0; i < 100000; ++i)
        count.add();
    done = true;
    taker.join();
    EXPECT_EQ (served, 100000);
}

TEST (PublishedValue, DeliversOnlyTheNewestValueOnTheMessageThread)
{
    std::vector<double> delivered;
    PublishedValue published ([&] (double v) { delivered.push_back (v); });

    std::thread audio ([&]
    {
        test::ScopedAllocationCounter allocations;
        for (int i = 1; i <= 1000; ++i)
            published.publish (i);
        EXPECT_EQ (allocations.getCount(), 0u);
    });
    audio.join();

    ASSERT_TRUE (test::pumpUntil ([&] { return ! delivered.empty(); }));
    EXPECT_EQ (delivered.size(), 1u);
    EXPECT_EQ (delivered.back(), 1000.0);
}

TEST (RequestedValue, TheNewestRequestWinsAndIsTakenOnce)
{
    RequestedValue request;
    double v = 0;
    EXPECT_FALSE (request.take (v));
    request.request (3.0);
    request.request (4.0);
    ASSERT_TRUE (request.take (v));
    EXPECT_EQ (v, 4.0);
    EXPECT_FALSE (request.take (v));
}

} // namespace
} // namespace deduvave
