#pragma once

#include <cstddef>

namespace deduvave::test
{

/** Counts the heap allocations (operator new and malloc-backed new[]) made on the current
    thread while it exists. Used to prove that audio-thread code does not allocate. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter() noexcept;

    std::size_t getCount() const noexcept;

private:
    std::size_t startCount;
    bool previouslyCounting;
};

} // namespace deduvave::test
