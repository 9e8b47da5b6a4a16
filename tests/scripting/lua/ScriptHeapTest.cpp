#include "scripting/lua/ScriptHeap.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace deduvave::test::script_heap_test
{
namespace
{

void* request (ScriptHeap& heap, void* block, std::size_t oldSize, std::size_t newSize)
{
    return ScriptHeap::allocate (&heap, block, oldSize, newSize);
}

/** A block the test holds, filled with its own byte so that any overlap shows. */
struct Held
{
    unsigned char* bytes = nullptr;
    std::size_t size = 0;
    unsigned char fill = 0;

    bool intact (std::size_t upTo = SIZE_MAX) const
    {
        return std::all_of (bytes, bytes + std::min (size, upTo), [this] (unsigned char b) { return b == fill; });
    }
};

// Lua's own mix: many small blocks, some middling ones, a few large, grown and shrunk in place
// or moved, freed in any order. Every block keeps its bytes, none overlaps another, and once all
// are freed the neighbours have merged back into one block as large as the chunks.
TEST (ScriptHeap, BlocksKeepTheirBytesThroughAllocationsResizesAndFreesAndMergeBackWhole)
{
    ScriptHeap heap;
    std::mt19937 random (20261215);
    std::vector<Held> held;
    const auto drawSize = [&]
    {
        const auto kind = random() % 100;
        if (kind < 70) return (std::size_t) 1 + random() % 96;
        if (kind < 97) return (std::size_t) 97 + random() % 4000;
        return (std::size_t) 4097 + random() % 200000;
    };
    const auto fillNew = [&] (Held& h) { h.fill = (unsigned char) (1 + random() % 255); std::memset (h.bytes, h.fill, h.size); };

    for (int step = 0; step < 40000; ++step)
    {
        if (step % 500 == 0)
        {
            ASSERT_TRUE (heap.isConsistent()) << step;
        }
        const auto action = random() % 10;
        if (action < 4 || held.empty())
        {
            Held h;
            h.size = drawSize();
            h.bytes = static_cast<unsigned char*> (request (heap, nullptr, 0, h.size));
            ASSERT_NE (h.bytes, nullptr) << step;
            ASSERT_EQ (reinterpret_cast<std::uintptr_t> (h.bytes) % 16, 0u);
            fillNew (h);
            held.push_back (h);
        }
        else if (action < 7)
        {
            auto& h = held[random() % held.size()];
            const auto newSize = drawSize();
            auto* moved = static_cast<unsigned char*> (request (heap, h.bytes, h.size, newSize));
            ASSERT_NE (moved, nullptr) << step;
            h.bytes = moved;
            ASSERT_TRUE (h.intact (newSize)) << "a block resized from " << h.size << " to " << newSize;
            h.size = newSize;
            std::memset (h.bytes, h.fill, h.size);
        }
        else
        {
            const auto k = random() % held.size();
            ASSERT_TRUE (held[k].intact()) << step;
            EXPECT_EQ (request (heap, held[k].bytes, held[k].size, 0), nullptr);
            held[k] = held.back();
            held.pop_back();
        }
    }

    for (const auto& h : held)
    {
        ASSERT_TRUE (h.intact());
        request (heap, h.bytes, h.size, 0);
    }
    EXPECT_EQ (heap.getUsed(), 0u);
    EXPECT_TRUE (heap.isConsistent());
    EXPECT_GT (heap.getChunksTaken(), 1);   // it grew off the audio thread when a request found no room

    // A chunk's whole room comes back as one block (the largest chunk: the last one taken).
    const auto largest = heap.getCapacity() / 2;
    void* whole = request (heap, nullptr, 0, largest - 64);
    EXPECT_NE (whole, nullptr);
    request (heap, whole, largest - 64, 0);
}

// The audio thread's requests take nothing from the system: past the room they fail, the block a
// failed resize was asked for keeps its bytes, and the heap asks for growth; the message thread's
// grow() hands a chunk over, which the next request adopts.
TEST (ScriptHeap, OnTheAudioThreadARequestPastTheRoomFailsUntilTheMessageThreadGrowsTheHeap)
{
    ScriptHeap heap;
    ASSERT_EQ (heap.getCapacity(), ScriptHeap::initialBytes);
    EXPECT_FALSE (heap.wantsGrowth());
    EXPECT_FALSE (heap.grow());

    constexpr std::size_t piece = 64 * 1024;
    std::vector<void*> pieces;
    pieces.reserve (ScriptHeap::initialBytes / piece);
    void* last = nullptr;
    std::size_t allocated = 0;
    {
        const ScopedAllocationCounter allocations;
        const ScriptHeap::ScopedRealtime realtime (heap);
        while (auto* p = request (heap, nullptr, 0, piece))
            pieces.push_back (p);
        last = pieces.back();
        std::memset (last, 7, piece);
        EXPECT_EQ (request (heap, last, piece, 4 * piece), nullptr);   // no room to grow into
        allocated = allocations.getCount();
    }
    EXPECT_EQ (allocated, 0u);
    EXPECT_EQ (pieces.size(), ScriptHeap::initialBytes / piece - 1);   // the headers take the last
    EXPECT_EQ (static_cast<unsigned char*> (last)[piece - 1], 7);
    EXPECT_EQ (heap.getRefusedRequests(), 2);
    EXPECT_EQ (heap.getChunksTaken(), 1);

    ASSERT_TRUE (heap.wantsGrowth());
    EXPECT_TRUE (heap.grow());
    EXPECT_FALSE (heap.wantsGrowth());   // one hand-over at a time
    EXPECT_EQ (heap.getChunksTaken(), 2);
    {
        const ScriptHeap::ScopedRealtime realtime (heap);
        last = request (heap, last, piece, 4 * piece);
        ASSERT_NE (last, nullptr);
    }
    EXPECT_EQ (static_cast<unsigned char*> (last)[piece - 1], 7);
    EXPECT_EQ (heap.getCapacity(), 2 * ScriptHeap::initialBytes);
    EXPECT_TRUE (heap.isConsistent());

    // Off the audio thread a request that does not fit grows the heap there and then; past the
    // ceiling it fails.
    void* large = request (heap, nullptr, 0, 3 * ScriptHeap::initialBytes);
    EXPECT_NE (large, nullptr);
    EXPECT_EQ (heap.getChunksTaken(), 3);
    EXPECT_EQ (request (heap, nullptr, 0, ScriptHeap::maxBytes), nullptr);

    // After reset (the interpreter closed) every byte is free and the chunks stay.
    const auto capacity = heap.getCapacity();
    heap.reset();
    EXPECT_EQ (heap.getUsed(), 0u);
    EXPECT_EQ (heap.getCapacity(), capacity);
    EXPECT_TRUE (heap.isConsistent());
    const ScriptHeap::ScopedRealtime realtime (heap);
    EXPECT_NE (request (heap, nullptr, 0, 3 * ScriptHeap::initialBytes), nullptr);
}

} // namespace
} // namespace deduvave::test::script_heap_test
