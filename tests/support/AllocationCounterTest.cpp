#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "support/AllocationCounter.h"

TEST (AllocationCounter, CountsOnlyTheCurrentThreadWhileAlive)
{
    const deduvave::test::ScopedAllocationCounter counter;
    auto a = std::make_unique<int> (1);
    auto b = std::make_unique<double[]> (16);
    std::thread other ([] { auto c = std::make_unique<int> (2); });
    other.join();
    EXPECT_GE (counter.getCount(), 2u);
    EXPECT_LE (counter.getCount(), 4u);   // std::thread's own state may count once or twice
}
