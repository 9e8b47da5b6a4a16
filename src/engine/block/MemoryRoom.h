#pragma once

#include <cstddef>

namespace deduvave
{

/** Whether the program still has room beside what it holds. Whatever takes the last of the
    address space, any allocation anywhere may fail next: another thread's, which ends the
    program, or the graphics library's, which does not check. What a project grows by (its
    blocks as they open, a script's large vector) is therefore taken only while this room is
    left after it, and the open stops short instead.

    The room is asked of the system and given back untouched: address space for a moment, no
    memory, a few microseconds. Any thread but the audio thread (it makes a system call). */
struct MemoryRoom
{
    /** The room the program keeps for everything but what a project's blocks hold. */
    static constexpr std::size_t keptBytes = std::size_t (256) << 20;

    /** True when `bytes` could be had now. */
    static bool isLeft (std::size_t bytes = keptBytes) noexcept;

    /** Throws std::bad_alloc unless isLeft (bytes): for an open, whose end catches it. */
    static void require (std::size_t bytes = keptBytes);

    /** Answers isLeft() in place of the system while it lives: for tests of what the program
        does when the room runs out at a given point, which no machine shows on demand. */
    class ScopedReading
    {
    public:
        explicit ScopedReading (bool (*isLeft) (std::size_t bytes) noexcept) noexcept;
        ~ScopedReading() noexcept;

    private:
        bool (*previous) (std::size_t) noexcept;
        ScopedReading (const ScopedReading&) = delete;
        ScopedReading& operator= (const ScopedReading&) = delete;
    };
};

} // namespace deduvave
