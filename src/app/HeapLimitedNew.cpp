// The program's global operator new and delete: the C library's allocator, with the heap limit
// a script's compile and evaluations run under (ScriptHeapLimit) asked first. Part of the
// application's executable only: a test program brings its own (tests/support/AllocationCounter.cpp).
#include "scripting/expression/ScriptHeapLimit.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace
{
    // Returns usable memory or throws, never null: a refusal by the limit and a failed malloc end
    // in the same bad_alloc. The nothrow operators below build on that throw.
    void* limitedNew (std::size_t size)
    {
        // The limit is asked before the allocator, so a refused request takes no memory. A size of
        // 0 is raised to 1 because malloc (0) may return null, which would count as a failure
        // here.
        if (deduvave::ScriptHeapLimit::admit (size))
            if (auto* p = std::malloc (size == 0 ? 1 : size))
                return p;

        throw std::bad_alloc();
    }

    void* limitedAlignedNew (std::size_t size, std::align_val_t alignment)
    {
        void* p = nullptr;
        // posix_memalign takes only a power of two that is a multiple of the pointer size. With
        // 8-byte pointers an alignment of 4 becomes 8, while 64 stays 64.
        const auto a = std::max ((std::size_t) alignment, sizeof (void*));
        // posix_memalign reports failure through its return value, so success is the 0 and not a
        // non-null p.
        if (deduvave::ScriptHeapLimit::admit (size) && posix_memalign (&p, a, size == 0 ? 1 : size) == 0)
            return p;

        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size)                                                       { return limitedNew (size); }
void* operator new[] (std::size_t size)                                                     { return limitedNew (size); }
// The catch has to stay: an exception leaving a noexcept function ends the program, and callers of
// this form expect null instead.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept                       { try { return limitedNew (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept                     { try { return limitedNew (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a)                                   { return limitedAlignedNew (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)                                 { return limitedAlignedNew (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept   { try { return limitedAlignedNew (size, a); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { try { return limitedAlignedNew (size, a); } catch (...) { return nullptr; } }
// free accepts null, and takes blocks from malloc and posix_memalign alike, so one body serves the
// plain, sized and aligned forms. A change of allocator above must change these too.
void operator delete (void* p) noexcept                                                     { std::free (p); }
void operator delete[] (void* p) noexcept                                                   { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                                        { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                                      { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept                                   { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                                 { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept                      { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept                    { std::free (p); }
