/*
 * Checks the counter against known numbers of allocations: plain and over-aligned new, malloc with
 * realloc, and the system calls on pages. The exact checks copy the count out before the counter's
 * scope ends and compare it afterwards. The malloc and page tests are skipped where a sanitizer
 * owns those functions.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>

#include <sys/mman.h>

#include "support/AllocationCounter.h"

TEST (AllocationCounter, CountsOnlyTheCurrentThreadWhileAlive)
{
    const deduvave::test::ScopedAllocationCounter counter;
    auto a = std::make_unique<int> (1);
    auto b = std::make_unique<double[]> (16);
    // The int is allocated on a thread whose own flag was never armed, so it adds nothing here;
    // only what std::thread allocates on this thread can.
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
        // The alignment checks above run while counting, so the exact 2 also needs a passing check
        // to allocate nothing.
        count = counter.getCount();
    }
    EXPECT_EQ (count, 2u);
}

TEST (AllocationCounter, SeesMallocAndReallocWhereTheyCanBeSeen)
{
    if (! deduvave::test::ScopedAllocationCounter::seesMalloc())
        GTEST_SKIP() << "a sanitizer owns malloc in this build";

    // volatile makes each store to the pointer count as used, so the compiler cannot drop the
    // allocations being measured.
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

TEST (AllocationCounter, SeesPagesMappedUnmappedAndProtectedPastMalloc)
{
    if (! deduvave::test::ScopedAllocationCounter::seesMalloc())
        GTEST_SKIP() << "a sanitizer owns mmap in this build";

    constexpr std::size_t page = 4096;
    std::size_t count = 0;
    void* pages = MAP_FAILED;
    {
        const deduvave::test::ScopedAllocationCounter counter;
        pages = mmap (nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE (pages, MAP_FAILED);
        // Marks the page's last byte; finding it again after mremap shows that the contents
        // followed the mapping, even if it moved.
        static_cast<char*> (pages)[page - 1] = 1;
        pages = mremap (pages, page, 4 * page, MREMAP_MAYMOVE);
        ASSERT_NE (pages, MAP_FAILED);
        EXPECT_EQ (static_cast<char*> (pages)[page - 1], 1);
        ASSERT_EQ (mprotect (pages, page, PROT_READ), 0);
        EXPECT_EQ (static_cast<char*> (pages)[page - 1], 1);
        ASSERT_EQ (munmap (pages, 4 * page), 0);
        count = counter.getCount();
    }
    EXPECT_EQ (count, 4u);
}
