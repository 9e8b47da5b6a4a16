#include <gtest/gtest.h>

#include <cstdlib>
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

TEST (AllocationCounter, SeesMallocAndReallocWhereTheyCanBeSeen)
{
    if (! deduvave::test::ScopedAllocationCounter::seesMalloc())
        GTEST_SKIP() << "a sanitizer owns malloc in this build";

    void* volatile block = nullptr;
    std::size_t count = 0;
    {
        const deduvave::test::ScopedAllocationCounter counter;
        block = std::malloc (100);
        block = std::realloc (block, 100000);
        count = counter.getCount();
    }
    std::free (block);
    EXPECT_EQ (count, 2u);
}
