/*
 * Replaces the binary's global allocation functions with versions that add to thread-local tallies
 * while a counter is armed, then pass the request to the C library or the kernel. A counter arms
 * the thread it is built on, remembers the tallies as they stood and reports the difference, so
 * nothing is ever reset and counters can nest. Operator new also has to be admitted by the script
 * heap limit.
 */
#include "support/AllocationCounter.h"

#include "scripting/expression/ScriptHeapLimit.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <new>

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined (__SANITIZE_THREAD__) || defined (__SANITIZE_ADDRESS__)
 #define DEDUVAVE_COUNT_MALLOC 0   // the sanitizers own malloc
#else
 #define DEDUVAVE_COUNT_MALLOC 1
#endif

namespace
{
    // Plain thread_locals of the executable: static TLS, so reading them never allocates.
    thread_local bool countingOnThisThread = false;
    thread_local std::size_t allocationsOnThisThread = 0, bytesOnThisThread = 0;

    // Callers note a request before they forward it, so one that then fails is counted too. The
    // page calls leave bytes at 0 and raise the count alone.
    inline void noteAllocation (std::size_t bytes = 0) noexcept
    {
        if (countingOnThisThread)
        {
            ++allocationsOnThisThread;
            bytesOnThisThread += bytes;
        }
    }
}

#if DEDUVAVE_COUNT_MALLOC
// The test binary interposes the C library's allocator and forwards to it, counting only on a
// thread that armed a counter.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);

extern "C" void* malloc (size_t size)             { noteAllocation (size); return __libc_malloc (size); }
extern "C" void* calloc (size_t n, size_t size)   { noteAllocation (n * size); return __libc_calloc (n, size); }
extern "C" void* realloc (void* p, size_t size)   { noteAllocation (size); return __libc_realloc (p, size); }

namespace { inline void* rawAllocate (std::size_t size) noexcept { return __libc_malloc (size); } }

// Pages mapped past malloc: LuaJIT's own allocator takes its memory this way. The call is the
// kernel's, as the C library's own wrapper makes it.
extern "C" void* mmap64 (void* address, size_t length, int protection, int flags, int fd, __off64_t offset) noexcept
{
    noteAllocation();
    // On failure syscall returns -1 and sets errno; the cast turns that -1 into MAP_FAILED, which
    // callers of mmap test for.
    return reinterpret_cast<void*> (syscall (SYS_mmap, address, length, protection, flags, fd, offset));
}
extern "C" void* mremap (void* address, size_t oldLength, size_t newLength, int flags, ...) noexcept
{
    noteAllocation();
    va_list more;
    va_start (more, flags);
    // A caller passes the fifth argument only with MREMAP_FIXED, and reading one that was not
    // passed is undefined behaviour.
    void* const newAddress = (flags & MREMAP_FIXED) != 0 ? va_arg (more, void*) : nullptr;
    va_end (more);
    return reinterpret_cast<void*> (syscall (SYS_mremap, address, oldLength, newLength, flags, newAddress));
}
// Unmapping and re-protecting pages are system calls too (LuaJIT makes its machine code
// executable this way).
extern "C" int munmap (void* address, size_t length) noexcept
{
    noteAllocation();
    return (int) syscall (SYS_munmap, address, length);
}
extern "C" int mprotect (void* address, size_t length, int protection) noexcept
{
    noteAllocation();
    return (int) syscall (SYS_mprotect, address, length, protection);
}
 #if ! defined (__USE_FILE_OFFSET64)
extern "C" void* mmap (void* address, size_t length, int protection, int flags, int fd, __off_t offset) noexcept
{
    // mmap64 notes the call; noting it here as well would count one mapping twice.
    return mmap64 (address, length, protection, flags, fd, offset);
}
 #endif
#else
namespace { inline void* rawAllocate (std::size_t size) noexcept { noteAllocation (size); return std::malloc (size); } }
#endif

namespace
{
    // A size of 0 asks for one byte, because malloc (0) may return null and operator new must not.
    // A refusal by the limit and an exhausted heap both end in bad_alloc.
    void* countedNew (std::size_t size)
    {
       #if DEDUVAVE_COUNT_MALLOC
        // Here rawAllocate goes straight to __libc_malloc, past the counted malloc. In the
        // sanitizer build it notes the request itself, so a note here would double it.
        noteAllocation (size);
       #endif

        // The program's own operator new asks the script heap limit too (src/app/HeapLimitedNew.cpp).
        if (deduvave::ScriptHeapLimit::admit (size))
            if (auto* p = rawAllocate (size == 0 ? 1 : size))
                return p;

        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size)                                  { return countedNew (size); }
void* operator new[] (std::size_t size)                                { return countedNew (size); }
// An exception leaving a noexcept function ends the program, so bad_alloc is caught here and
// becomes the null that nothrow callers test for.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept  { try { return countedNew (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return countedNew (size); } catch (...) { return nullptr; } }
// Both helpers get their memory from malloc or posix_memalign, so free suits each form of delete
// and the size or alignment is ignored.
void operator delete (void* p) noexcept                                { std::free (p); }
void operator delete[] (void* p) noexcept                              { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                   { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                 { std::free (p); }

// Over-aligned types (blocks keep their per-block state in a cache-line-aligned member) come
// through these; counted like the rest.
namespace
{
    void* countedAlignedNew (std::size_t size, std::align_val_t alignment)
    {
        // Noted in both builds, since posix_memalign is not among the functions replaced above.
        noteAllocation (size);
        void* p = nullptr;
        // posix_memalign wants a power of two that is a multiple of the pointer size: with 8-byte
        // pointers, 4 is raised to 8 and 64 stays 64.
        const auto a = std::max ((std::size_t) alignment, sizeof (void*));
        if (deduvave::ScriptHeapLimit::admit (size) && posix_memalign (&p, a, size == 0 ? 1 : size) == 0)
            return p;

        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size, std::align_val_t a)                                   { return countedAlignedNew (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)                                 { return countedAlignedNew (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept   { try { return countedAlignedNew (size, a); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { try { return countedAlignedNew (size, a); } catch (...) { return nullptr; } }
void operator delete (void* p, std::align_val_t) noexcept                                   { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                                 { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept                      { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept                    { std::free (p); }

namespace deduvave::test
{

ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : startCount (allocationsOnThisThread), startBytes (bytesOnThisThread), previouslyCounting (countingOnThisThread)
{
    countingOnThisThread = true;
}

// Puts the flag back as it was found, so the end of an inner counter leaves an outer one counting.
// Counters must therefore end in reverse order, on the thread that made them.
ScopedAllocationCounter::~ScopedAllocationCounter() noexcept
{
    countingOnThisThread = previouslyCounting;
}

// Reads the calling thread's tally, so call it on the thread that built the counter. A tally of 7
// at the start and 9 now gives 2.
std::size_t ScopedAllocationCounter::getCount() const noexcept
{
    return allocationsOnThisThread - startCount;
}

std::size_t ScopedAllocationCounter::getBytes() const noexcept
{
    return bytesOnThisThread - startBytes;
}

bool ScopedAllocationCounter::seesMalloc() noexcept
{
    return DEDUVAVE_COUNT_MALLOC != 0;
}

} // namespace deduvave::test
