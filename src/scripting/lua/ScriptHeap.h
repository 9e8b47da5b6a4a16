#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace deduvave
{

/** The memory of one script's interpreter: Lua's allocator (lua_Alloc) over chunks taken from the
    system ahead of time, so that a script making tables, strings and closures in
    plugin_processBlock never reaches the system's allocator (LuaJIT's own one maps pages with
    mmap) on the audio thread.

    Inside the chunks the blocks are kept as a two-level segregated fit: a free block sits in one
    of 16 lists per power of two, bitmaps find the first list large enough, and a freed block
    merges with its free neighbours. Every call is O(1) but for the copy a growing realloc may
    need; none takes a lock or makes a system call.

    How it grows: it starts with `initialBytes`. Whenever less than a quarter of it is free, the
    message thread takes a chunk as large as the heap so far (it doubles), up to `maxBytes`, and
    hands it over through one atomic slot; the allocator adopts it at its next call. A call made
    on the message thread that finds no room grows the heap there and then. A call within
    ScopedRealtime (plugin_processBlock) takes nothing: a request the heap cannot serve fails,
    and Lua raises its memory error.

    Threads: allocate() and reset() by one caller at a time (the link's lock); grow(),
    wantsGrowth() and the figures on the message thread beside it, never waiting. */
class ScriptHeap
{
public:
    static constexpr std::size_t initialBytes = std::size_t (1) << 20;
    static constexpr std::size_t maxBytes = std::size_t (256) << 20;

    ScriptHeap();
    ~ScriptHeap();

    /** Lua's allocator: `heap` is the ScriptHeap. Frees when newSize is 0; a null result for a
        request it cannot serve, with the old block untouched. */
    static void* allocate (void* heap, void* block, std::size_t oldSize, std::size_t newSize) noexcept;

    /** While it lives, the heap takes nothing from the system (the audio thread's call). */
    class ScopedRealtime
    {
    public:
        explicit ScopedRealtime (ScriptHeap& h) noexcept : heap (h)   { heap.realtime = true; }
        ~ScopedRealtime() noexcept                                     { heap.realtime = false; }

    private:
        ScriptHeap& heap;
        JUCE_DECLARE_NON_COPYABLE (ScopedRealtime)
    };

    /** Whether the heap asks the message thread for a chunk: less than a quarter of it free, or a
        request refused on the audio thread, with none handed over yet and room below maxBytes.
        Any thread. */
    bool wantsGrowth() const noexcept;

    /** Takes a chunk from the system when the heap wants one (see the class), touches its pages
        and hands it over. Message thread; returns whether it did. */
    bool grow();

    /** Every block free again: call only once the interpreter is closed. */
    void reset() noexcept;

    /** Bytes of the chunks adopted (a chunk handed over and not yet adopted is not counted). */
    std::size_t getCapacity() const noexcept    { return capacity.load (std::memory_order_relaxed); }
    /** Bytes in blocks in use, their headers included. */
    std::size_t getUsed() const noexcept        { return used.load (std::memory_order_relaxed); }
    /** Chunks taken from the system so far, the first one included. */
    int getChunksTaken() const noexcept         { return chunksTaken.load (std::memory_order_relaxed); }
    /** Requests refused within ScopedRealtime. */
    int getRefusedRequests() const noexcept     { return refused.load (std::memory_order_relaxed); }

    /** Walks every chunk and list: each block's size agrees with its neighbour's record of it, no
        two free blocks touch, each free block is in the one list its size names and the bitmaps
        say which lists hold any, and the figures add up. By the allocator's caller (tests). */
    bool isConsistent() const noexcept;

private:
    struct Block;
    struct Chunk;

    static constexpr int alignShift = 4;                 // 16-byte blocks and payloads
    static constexpr int slBits = 4;                     // 16 lists per power of two
    static constexpr int slCount = 1 << slBits;
    static constexpr int flCount = 32;
    static constexpr std::size_t smallLimit = std::size_t (1) << (slBits + alignShift);
    static constexpr std::size_t inUse = 1;              // the low bit of a block's size
    static constexpr std::size_t headerBytes = 16;       // a block's size and its neighbour's before it
    static constexpr std::size_t minBlock = 32;          // a header and a free block's two links

    static std::size_t sizeOf (const Block*) noexcept;
    static bool isFree (const Block*) noexcept;
    static Block* at (Block*, std::size_t offset) noexcept;
    static int highestBit (std::size_t) noexcept;
    /** The block a request of `bytes` needs, header included; 0 past maxBytes. */
    static std::size_t blockSizeFor (std::size_t bytes) noexcept;

    /** The list a free block of `size` bytes sits in. */
    static void mapping (std::size_t size, int& fl, int& sl) noexcept;

    void* take (std::size_t bytes) noexcept;
    void* resize (void* payload, std::size_t newSize) noexcept;
    void release (void* payload) noexcept;

    Block* findFree (std::size_t blockSize) noexcept;
    void insert (Block*) noexcept;
    void remove (Block*) noexcept;
    /** Gives back what `block` holds past `blockSize` as a free block, merged with a free next one. */
    void trim (Block*, std::size_t blockSize) noexcept;
    void adoptHandedOver() noexcept;
    /** Moves `used` by the bytes a block took and gave back. */
    void count (std::size_t added, std::size_t removed) noexcept;
    void adopt (Chunk*) noexcept;
    /** A chunk from the system, formatted and its pages touched; null when the system has none. */
    static Chunk* makeChunk (std::size_t usableBytes) noexcept;
    static void format (Chunk*) noexcept;

    std::array<std::array<Block*, slCount>, flCount> lists {};
    std::uint32_t flMap = 0;
    std::array<std::uint32_t, flCount> slMap {};
    Chunk* chunks = nullptr;
    bool realtime = false;

    std::atomic<Chunk*> handedOver { nullptr };
    std::atomic<std::size_t> capacity { 0 }, used { 0 };
    std::atomic<int> chunksTaken { 0 }, refused { 0 };
    std::atomic<bool> refusedRealtime { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptHeap)
};

} // namespace deduvave
