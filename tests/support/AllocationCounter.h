#pragma once

#include <cstddef>

namespace deduvave::test
{

/** Counts the calls of operator new and new[] made on the current thread while it exists.
    Used to prove that audio-thread code does not allocate. It does not see malloc and realloc,
    with which JUCE's containers (Array, HeapBlock, MidiBuffer) and ValueBuffer grow: tests of
    such code also check that the buffers keep their storage. */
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
