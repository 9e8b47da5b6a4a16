#pragma once

#include <atomic>
#include <cstddef>

namespace deduvave
{

/** A bound on the heap memory the current thread takes while one lives. A script's compile and
    each of its evaluations run under one, so that what a script asks for (a vector of two
    billion numbers, a text that doubles in a loop) fails as a std::bad_alloc thrown from that
    very request, instead of taking the machine's memory or, on the audio thread, going on
    calling the system's allocator.

    The program's global operator new asks admit() before it takes memory and throws
    std::bad_alloc when it is refused: the application's operator new is in
    src/app/HeapLimitedNew.cpp, the test programs' in tests/support/AllocationCounter.cpp.

    The bound is on what is taken: memory given back under the limit does not make room again
    (a text that doubles takes its new size each time). Limits nest: an inner one never allows
    more than the outer one has left, and what it took is taken from the outer one too.

    A limit may also be given a stop: once another thread raises it, every request is refused.
    That is how a compile that runs too long is ended: the language's parser has no hook of its
    own, but it takes memory all along (its nodes, its symbols).

    While an exception unwinds the thread, nothing is refused (what it takes still counts): the
    clean-up that runs then is in destructors, where a second std::bad_alloc would end the
    program. Nor while the work is cleaning up after a failure of its own, which a limit may be
    told how to see (CleanUp): a parser that met an error frees what it built in destructors of
    its own, and takes memory to do it.

    Threads: each thread has its own limit; no lock, no allocation. */
class ScriptHeapLimit
{
public:
    /** How to see that the work under the limit is cleaning up after a failure it met (asked
        only when a request would be refused; must not allocate). */
    struct CleanUp
    {
        bool (*isUnderWay) (const void* context) noexcept;
        const void* context;
    };

    explicit ScriptHeapLimit (std::size_t bytes, const std::atomic<bool>* stop = nullptr,
                              const CleanUp* cleanUp = nullptr) noexcept;
    ~ScriptHeapLimit() noexcept;

    /** Whether a request was refused since this limit began (while it is the innermost). */
    bool wasExceeded() const noexcept;

    /** Whether a request was refused because the stop was raised. */
    bool wasStopped() const noexcept;

    /** For operator new: whether `bytes` fit the current thread's limit, which then counts
        them; always true on a thread without a limit. */
    static bool admit (std::size_t bytes) noexcept;

private:
    std::size_t start, outerRemaining;
    const std::atomic<bool>* outerStop;
    const CleanUp* outerCleanUp;
    bool outerActive, outerExceeded, outerStopped;

    ScriptHeapLimit (const ScriptHeapLimit&) = delete;
    ScriptHeapLimit& operator= (const ScriptHeapLimit&) = delete;
};

} // namespace deduvave
