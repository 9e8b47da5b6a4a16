#include "engine/block/MemoryRoom.h"

#include <atomic>
#include <new>
#include <sys/mman.h>

namespace deduvave
{

namespace
{
    std::atomic<bool (*) (std::size_t) noexcept> reading { nullptr };
}

MemoryRoom::ScopedReading::ScopedReading (bool (*isLeft) (std::size_t) noexcept) noexcept
    : previous (reading.exchange (isLeft))
{
}

MemoryRoom::ScopedReading::~ScopedReading() noexcept
{
    reading.store (previous);
}

bool MemoryRoom::isLeft (std::size_t bytes) noexcept
{
    if (auto* answer = reading.load())
        return answer (bytes);

    // Straight from the system, not through malloc: malloc would write its header into the
    // room, and that first page (a huge page, where they are on) costs far more than the ask.
    void* room = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

    if (room == MAP_FAILED)
        return false;

    munmap (room, bytes);
    return true;
}

void MemoryRoom::require (std::size_t bytes)
{
    if (! isLeft (bytes))
        throw std::bad_alloc();
}

} // namespace deduvave
