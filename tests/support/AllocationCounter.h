#pragma once

#include <cstddef>

namespace deduvave::test
{

/** Counts the heap allocations made on the current thread while it exists: operator new and
    new[], and malloc, calloc and realloc, through which JUCE's containers (Array, HeapBlock,
    MidiBuffer) and ValueBuffer grow, and the system calls on pages: mmap and mremap (LuaJIT's
    own allocator), munmap and mprotect (LuaJIT's machine code). Used to prove that audio-thread
    code does not allocate, and that a step takes no more memory than it should.
    Under a sanitizer, which owns malloc and mmap, only operator new is seen. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter() noexcept;

    std::size_t getCount() const noexcept;

    /** The bytes those allocations asked for (a realloc counts its new size whole); pages
        mapped by the system calls are not included. Bounds what a step may take in memory. */
    std::size_t getBytes() const noexcept;

    /** False under sanitizers: then malloc and realloc pass uncounted. */
    static bool seesMalloc() noexcept;

private:
    std::size_t startCount, startBytes;
    bool previouslyCounting;
};

} // namespace deduvave::test
