#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
    thread_local bool countingOnThisThread = false;
    thread_local std::size_t allocationsOnThisThread = 0;

    void* countedAllocate (std::size_t size)
    {
        if (countingOnThisThread)
            ++allocationsOnThisThread;

        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }
}

// Replacing the global operators is the only portable hook; counting is off unless a
// ScopedAllocationCounter is alive on the calling thread.
void* operator new (std::size_t size)                                  { return countedAllocate (size); }
void* operator new[] (std::size_t size)                                { return countedAllocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept  { try { return countedAllocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return countedAllocate (size); } catch (...) { return nullptr; } }
void operator delete (void* p) noexcept                                { std::free (p); }
void operator delete[] (void* p) noexcept                              { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                   { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                 { std::free (p); }

namespace deduvave::test
{

ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : startCount (allocationsOnThisThread), previouslyCounting (countingOnThisThread)
{
    countingOnThisThread = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() noexcept
{
    countingOnThisThread = previouslyCounting;
}

std::size_t ScopedAllocationCounter::getCount() const noexcept
{
    return allocationsOnThisThread - startCount;
}

} // namespace deduvave::test
