#include <gtest/gtest.h>

#include <cstdint>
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

TEST (AllocationCounter, CountsOverAlignedObjects)
{
    struct alignas (64) Line { char bytes[64]; };
    std::size_t count = 0;
    {
        const deduvave::test::ScopedAllocationCounter counter;
        auto one = std::make_unique<Line>();
        auto many = std::make_unique<Line[]> (4);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (one.get()) % 64, 0u);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (many.get()) % 64, 0u);
        count = counter.getCount();
    }
    EXPECT_EQ (count, 2u);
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
