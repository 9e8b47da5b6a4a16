/*
 * Serves Lua's memory requests from preallocated chunks. allocate() sends each request to take(),
 * resize() or release(); these cut, merge and refile blocks, and the segregated lists with their
 * bitmaps are the index they share. A block's size picks its list, so a block leaves its list
 * before its size changes and enters one after its size is final. grow() never touches the lists:
 * it leaves a formatted chunk in handedOver, and the next take() or resize() links it in.
 */
#include "scripting/lua/ScriptHeap.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace deduvave
{

// Blocks lie end to end in their chunk, each behind a header that gives its size and its
// neighbour's before it, so a freed block finds both neighbours to merge with. A free block keeps
// its list links in its payload. An end mark (size 0, in use) closes each chunk.
struct ScriptHeap::Block
{
    std::size_t sizeAndUse;   // the whole block, header included; bit 0: in use
    // Lets release() step back to the neighbour, so whatever changes a block's size must also
    // write it into the block after.
    std::size_t prevSize;     // the block before it in its chunk, 0 for the first
    Block* nextFree;          // free blocks only
    Block* prevFree;
};

// The alignment pads the chunk header to a multiple of 16, so the first block, and with it every
// payload, stays 16-byte aligned.
struct alignas (16) ScriptHeap::Chunk
{
    Chunk* next;
    std::size_t usable;       // bytes of blocks, the end mark not counted

    Block* first() noexcept   { return reinterpret_cast<Block*> (reinterpret_cast<char*> (this) + sizeof (Chunk)); }
};

static_assert (alignof (std::max_align_t) >= 16, "chunks come from malloc 16-byte aligned");

// Sizes are multiples of 16, which leaves bit 0 free to carry the use mark.
std::size_t ScriptHeap::sizeOf (const Block* b) noexcept   { return b->sizeAndUse & ~inUse; }
bool ScriptHeap::isFree (const Block* b) noexcept          { return (b->sizeAndUse & inUse) == 0; }
// The value must not be 0, for which the builtin's result is undefined; the callers pass sizes of
// at least smallLimit.
int ScriptHeap::highestBit (std::size_t value) noexcept    { return 63 - __builtin_clzll ((unsigned long long) value); }

ScriptHeap::Block* ScriptHeap::at (Block* b, std::size_t offset) noexcept
{
    return reinterpret_cast<Block*> (reinterpret_cast<char*> (b) + offset);
}

std::size_t ScriptHeap::blockSizeFor (std::size_t bytes) noexcept
{
    if (bytes > maxBytes)
        return 0;
    // Adds the header and rounds up to 16: 100 bytes give 131, cut to 128. A request of 1 byte
    // still gets 32, since the block must hold two links once it is freed.
    return std::max (minBlock, (bytes + headerBytes + 15) & ~std::size_t (15));
}

ScriptHeap::ScriptHeap()
{
    static_assert (offsetof (Block, nextFree) == headerBytes && sizeof (Block) == minBlock, "a header, and a free block's links");
    // Without memory here the heap starts empty, and a later take() outside ScopedRealtime tries
    // again.
    if (auto* chunk = makeChunk (initialBytes))
    {
        chunksTaken.store (1, std::memory_order_relaxed);
        adopt (chunk);
    }
}

ScriptHeap::~ScriptHeap()
{
    // The exchange reads the next pointer before the chunk that holds it is freed.
    for (auto* chunk = chunks; chunk != nullptr;)
        std::free (std::exchange (chunk, chunk->next));
    // A chunk handed over but never adopted is not in the chain, so it is freed on its own; null
    // does nothing.
    std::free (handedOver.load());
}

// The old size goes unused, because the block's header already records it.
void* ScriptHeap::allocate (void* heap, void* block, std::size_t, std::size_t newSize) noexcept
{
    auto& h = *static_cast<ScriptHeap*> (heap);
    if (newSize == 0)
    {
        if (block != nullptr)
            h.release (block);
        return nullptr;
    }
    return block == nullptr ? h.take (newSize) : h.resize (block, newSize);
}

//==============================================================================
// The lists: 16 per power of two, and below 256 bytes one per 16 bytes.
void ScriptHeap::mapping (std::size_t size, int& fl, int& sl) noexcept
{
    if (size < smallLimit)
    {
        fl = 0;
        sl = (int) (size >> alignShift);
        return;
    }
    const int msb = highestBit (size);
    fl = msb - (slBits + alignShift - 1);
    // The shift leaves the top bit and the four below it, and the xor drops the top bit. For 400
    // bytes msb is 8, so fl is 1 and sl is 25 ^ 16 = 9, the list for 400 to 415.
    sl = (int) (size >> (msb - slBits)) ^ slCount;
}

// The block must already carry its final size with the use bit clear. It goes to the front, so the
// block freed last is reused first.
void ScriptHeap::insert (Block* b) noexcept
{
    int fl, sl;
    mapping (sizeOf (b), fl, sl);
    auto& head = lists[(size_t) fl][(size_t) sl];
    b->prevFree = nullptr;
    b->nextFree = head;
    if (head != nullptr)
        head->prevFree = b;
    head = b;
    flMap |= 1u << fl;
    slMap[(size_t) fl] |= 1u << sl;
}

// The size must still be the one the block was filed under, or the wrong head and bitmap bits
// would change. The use bit is left to the caller.
void ScriptHeap::remove (Block* b) noexcept
{
    int fl, sl;
    mapping (sizeOf (b), fl, sl);
    auto& head = lists[(size_t) fl][(size_t) sl];
    if (b->nextFree != nullptr)
        b->nextFree->prevFree = b->prevFree;
    if (b->prevFree != nullptr)
        b->prevFree->nextFree = b->nextFree;
    if (head == b)
    {
        head = b->nextFree;
        // The level's bit falls only with its last list, so a set bit in flMap promises a
        // non-empty slMap entry.
        if (head == nullptr && (slMap[(size_t) fl] &= ~(1u << sl)) == 0)
            flMap &= ~(1u << fl);
    }
}

ScriptHeap::Block* ScriptHeap::findFree (std::size_t blockSize) noexcept
{
    // Rounded up to the next list's start: any block of the list found is large enough.
    auto size = blockSize;
    // For 528 the lists are 32 bytes wide: 528 + 31 = 559 maps to the list starting at 544. The
    // list of 528 itself starts at 512 and could offer a block too small.
    if (size >= smallLimit)
        size += (std::size_t (1) << (highestBit (size) - slBits)) - 1;

    int fl, sl;
    mapping (size, fl, sl);
    if (fl >= flCount)
        return nullptr;

    // Keeps the bits of this list and the larger ones in the same level.
    auto found = slMap[(size_t) fl] & (~0u << sl);
    if (found == 0)
    {
        // The last level has none above it, and shifting a 32-bit value by 32 would be undefined.
        const auto larger = fl + 1 < flCount ? flMap & (~0u << (fl + 1)) : 0u;
        if (larger == 0)
            return nullptr;
        fl = __builtin_ctz (larger);
        found = slMap[(size_t) fl];
    }
    // The lowest set bit is the list with the smallest blocks that surely fit.
    return lists[(size_t) fl][(size_t) __builtin_ctz (found)];
}

//==============================================================================
void ScriptHeap::trim (Block* b, std::size_t blockSize) noexcept
{
    const auto size = sizeOf (b);
    // A remainder of 16 bytes could not hold a free block's links, so it stays in the block. The
    // header is then left as it was, so callers set the use bit beforehand.
    if (size - blockSize < minBlock)
        return;

    b->sizeAndUse = blockSize | inUse;
    auto* rest = at (b, blockSize);
    rest->prevSize = blockSize;
    auto restSize = size - blockSize;
    auto* after = at (rest, restSize);
    // Happens when a block shrinks in front of a free one: 128 cut to 64 before a free 96 leaves
    // one free block of 160, so no two free blocks touch.
    if (isFree (after))
    {
        remove (after);
        restSize += sizeOf (after);
        after = at (rest, restSize);
    }
    rest->sizeAndUse = restSize;
    // The block behind must know the new size, or a later release() of it would step back to the
    // wrong place.
    after->prevSize = restSize;
    insert (rest);
}

void ScriptHeap::count (std::size_t added, std::size_t removed) noexcept
{
    // One writer (the caller holding the interpreter): a plain store, no locked instruction.
    used.store (used.load (std::memory_order_relaxed) + added - removed, std::memory_order_relaxed);
}

void* ScriptHeap::take (std::size_t bytes) noexcept
{
    // Comes before the search, so that a waiting chunk can serve this request rather than see it
    // refused.
    adoptHandedOver();
    const auto need = blockSizeFor (bytes);
    if (need == 0)
        return nullptr;

    auto* b = findFree (need);
    if (b == nullptr && ! realtime)
    {
        // Off the audio thread a request that finds no room grows the heap there and then, by a
        // chunk whose block the search, which rounds up to the next list, finds.
        const auto have = getCapacity();
        // The search rounds up by less than a sixteenth of the need, which the second term covers;
        // minBlock covers makeChunk() rounding down to 16.
        const auto room = need + (need >> slBits) + minBlock;
        const auto bytesToTake = std::min (std::max (have, room), maxBytes - std::min (have, maxBytes));
        // Near maxBytes the remaining allowance can fall short of the request; then no chunk is
        // taken and the request fails.
        if (bytesToTake >= room)
        {
            if (auto* chunk = makeChunk (bytesToTake))
            {
                chunksTaken.fetch_add (1, std::memory_order_relaxed);
                adopt (chunk);
                b = findFree (need);
            }
        }
    }
    if (b == nullptr)
    {
        if (realtime)
        {
            refused.fetch_add (1, std::memory_order_relaxed);
            // Makes wantsGrowth() true even with over a quarter free, as when the free bytes lie
            // in pieces too small for the request.
            refusedRealtime.store (true, std::memory_order_relaxed);
        }
        return nullptr;
    }

    remove (b);
    b->sizeAndUse |= inUse;
    trim (b, need);
    // Counted after the trim, when the block has its final size, which may be 16 bytes over the
    // need.
    count (sizeOf (b), 0);
    return at (b, headerBytes);
}

void ScriptHeap::release (void* payload) noexcept
{
    auto* b = reinterpret_cast<Block*> (static_cast<char*> (payload) - headerBytes);
    auto size = sizeOf (b);
    // Counted before merging: the neighbours' bytes were free already.
    count (0, size);

    // The end mark reads as in use, so a merge never runs past the chunk.
    if (auto* after = at (b, size); isFree (after))
    {
        remove (after);
        size += sizeOf (after);
    }
    // 0 marks the chunk's first block, which has nothing before it to look at.
    if (b->prevSize != 0)
    {
        auto* before = reinterpret_cast<Block*> (reinterpret_cast<char*> (b) - b->prevSize);
        if (isFree (before))
        {
            remove (before);
            size += sizeOf (before);
            b = before;
        }
    }
    // The merged size has bit 0 clear, which is what marks the block free.
    b->sizeAndUse = size;
    at (b, size)->prevSize = size;
    insert (b);
}

void* ScriptHeap::resize (void* payload, std::size_t newSize) noexcept
{
    adoptHandedOver();
    const auto need = blockSizeFor (newSize);
    if (need == 0)
        return nullptr;

    auto* b = reinterpret_cast<Block*> (static_cast<char*> (payload) - headerBytes);
    const auto size = sizeOf (b);
    if (need <= size)
    {
        trim (b, need);
        // Counts what the block really holds now, since trim() may have left it as it was.
        count (sizeOf (b), size);
        return payload;
    }

    // Growing into a free block behind it saves the copy.
    if (auto* after = at (b, size); isFree (after) && size + sizeOf (after) >= need)
    {
        remove (after);
        const auto whole = size + sizeOf (after);
        b->sizeAndUse = whole | inUse;
        at (b, whole)->prevSize = whole;
        trim (b, need);
        count (sizeOf (b), size);
        return payload;
    }

    // The old block is released only after the copy, so a failed request leaves it and its
    // contents intact.
    auto* moved = take (newSize);
    if (moved == nullptr)
        return nullptr;
    // Copies the whole old payload; it fits, since this path is reached only when the new block
    // must be larger.
    std::memcpy (moved, payload, size - headerBytes);
    release (payload);
    return moved;
}

//==============================================================================
ScriptHeap::Chunk* ScriptHeap::makeChunk (std::size_t usableBytes) noexcept
{
    const auto usable = usableBytes & ~std::size_t (15);
    // Room for the chunk's header, its blocks and the end mark, which is a bare header without
    // links.
    const auto total = sizeof (Chunk) + usable + headerBytes;
    auto* memory = std::malloc (total);
    if (memory == nullptr)
        return nullptr;
    // Touched now, so that the audio thread never meets a page the system has yet to map.
    std::memset (memory, 0, total);
    auto* chunk = static_cast<Chunk*> (memory);
    chunk->next = nullptr;
    chunk->usable = usable;
    format (chunk);
    return chunk;
}

// Lays one free block over the whole chunk, without listing it: grow() may run beside the
// allocator, so the lists are left to adopt() and reset().
void ScriptHeap::format (Chunk* chunk) noexcept
{
    auto* b = chunk->first();
    b->sizeAndUse = chunk->usable;
    b->prevSize = 0;
    auto* end = at (b, chunk->usable);
    end->sizeAndUse = inUse;
    end->prevSize = chunk->usable;
}

void ScriptHeap::adopt (Chunk* chunk) noexcept
{
    chunk->next = chunks;
    chunks = chunk;
    insert (chunk->first());
    capacity.fetch_add (chunk->usable, std::memory_order_relaxed);
}

// The relaxed load is only a hint; the exchange's acquire is what makes the chunk's contents
// visible here.
void ScriptHeap::adoptHandedOver() noexcept
{
    // A load first: the exchange, a write, only when a chunk is there.
    if (handedOver.load (std::memory_order_relaxed) != nullptr)
        if (auto* chunk = handedOver.exchange (nullptr, std::memory_order_acquire))
            adopt (chunk);
}

// Keeps the chunks and their capacity, and a chunk still handed over waits for the next adoption.
// The lists are emptied first, as the links in them point to blocks that no longer exist.
void ScriptHeap::reset() noexcept
{
    for (auto& level : lists)
        level.fill (nullptr);
    flMap = 0;
    slMap.fill (0);
    used.store (0, std::memory_order_relaxed);
    for (auto* chunk = chunks; chunk != nullptr; chunk = chunk->next)
    {
        format (chunk);
        insert (chunk->first());
    }
}

bool ScriptHeap::isConsistent() const noexcept
{
    std::size_t usable = 0, inUseBytes = 0, freeBlocks = 0;
    for (auto* chunk = chunks; chunk != nullptr; chunk = chunk->next)
    {
        usable += chunk->usable;
        std::size_t before = 0;
        bool beforeFree = false;
        auto* b = chunk->first();
        // The checks inside keep the walk finite: a size under minBlock or past the chunk's end
        // returns before it is used as a step.
        for (std::size_t offset = 0; offset < chunk->usable; offset += sizeOf (b), b = at (b, sizeOf (b)))
        {
            const auto size = sizeOf (b);
            if (size < minBlock || size % 16 != 0 || size > chunk->usable - offset || b->prevSize != before
                || (beforeFree && isFree (b)))
                return false;
            before = size;
            beforeFree = isFree (b);
            if (beforeFree)
                ++freeBlocks;
            else
                inUseBytes += size;
        }
        if (b->sizeAndUse != inUse || b->prevSize != before)   // the end mark
            return false;
    }

    std::size_t listed = 0;
    for (int fl = 0; fl < flCount; ++fl)
    {
        if (((flMap >> fl) & 1) != (slMap[(size_t) fl] != 0 ? 1u : 0u))
            return false;
        for (int sl = 0; sl < slCount; ++sl)
        {
            const auto* head = lists[(size_t) fl][(size_t) sl];
            if (((slMap[(size_t) fl] >> sl) & 1) != (head != nullptr ? 1u : 0u) || (head != nullptr && head->prevFree != nullptr))
                return false;
            for (const auto* b = head; b != nullptr; b = b->nextFree, ++listed)
            {
                int blockFl, blockSl;
                mapping (sizeOf (b), blockFl, blockSl);
                if (! isFree (b) || blockFl != fl || blockSl != sl || (b->nextFree != nullptr && b->nextFree->prevFree != b))
                    return false;
            }
        }
    }
    // Equal counts catch a free block that no list holds, which the walk over the lists alone
    // would miss.
    return listed == freeBlocks && usable == getCapacity() && inUseBytes == getUsed();
}

bool ScriptHeap::wantsGrowth() const noexcept
{
    if (handedOver.load (std::memory_order_acquire) != nullptr)
        return false;
    const auto have = getCapacity();
    if (have >= maxBytes)
        return false;
    // With 1 MiB, growth is wanted once less than 256 KiB is free. The two figures are read
    // separately and may disagree for a moment; the inner min keeps the subtraction from wrapping.
    return refusedRealtime.load (std::memory_order_relaxed) || have - std::min (have, getUsed()) < have / 4;
}

bool ScriptHeap::grow()
{
    if (! wantsGrowth())
        return false;

    const auto have = getCapacity();
    // Doubles until the limit cuts it: 1 MiB takes 1 more, 200 MiB takes the last 56.
    // wantsGrowth() has ruled out a heap at its limit.
    auto* chunk = makeChunk (std::min (std::max (have, initialBytes), maxBytes - have));
    // The refusal flag stays up, so the next call tries again.
    if (chunk == nullptr)
        return false;

    chunksTaken.fetch_add (1, std::memory_order_relaxed);
    refusedRealtime.store (false, std::memory_order_relaxed);
    // Publishes the chunk's formatted headers to the allocator's acquire.
    handedOver.store (chunk, std::memory_order_release);
    return true;
}

} // namespace deduvave
