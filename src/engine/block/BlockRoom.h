#pragma once

#include <atomic>
#include <cstddef>

namespace deduvave
{

/** The one allocation a block is made in: the block object, then room for its custom actions,
    then room for the graph node that will hold it, in the order they are made.

    A project of many blocks made each of these a heap piece of its own, wherever the heap had
    a fitting gap, and freed them one by one: every piece was a line or more first written cold
    and a chunk header read and written again when it went. In one allocation they are written
    in one run and freed once.

    The room's record sits in the 32 bytes before the block. It is freed when both its tenants,
    the block and the node in its room, are gone (the node deletes its block inside its own
    destructor, so either may be the last). A block made any other way (on the stack, inside
    another object, through an allocator) has no room: its pieces take the heap as before.

    Threads: blocks and nodes are made on the message thread; a room is let go by whichever
    thread drops its last tenant. */
class BlockRoom
{
public:
    /** For InternalPlugin's operator new / delete: a block of this size (most derived), aligned
        to 64 bytes, with the room behind it; from the global operator new, so that whatever
        counts or checks allocations sees it. Throws std::bad_alloc as operator new does. */
    static void* allocateBlock (std::size_t size);
    static void freeBlock (void* block) noexcept;

    /** The room the block being constructed at this address (any of its parts) was made in,
        handed out once, to the first constructor that asks; null when it was not made in one. */
    static BlockRoom* claim (const void* blockPart) noexcept;

    /** Where the block's custom actions go (sized for InternalPlugin::CustomActions). */
    void* actionsSlot() noexcept;

    /** For GraphNode: where the node of the block goes, taken once (null when taken), and the
        node's own heap piece when it holds anything else; freed through freeNode() either way. */
    void* takeNodeSlot() noexcept;
    static void* allocateNode (std::size_t size);
    static void freeNode (void* node) noexcept;

    /** Asks the cache for the room's lines ahead of their use, for a block about to be freed:
        they come in while the one before goes, rather than one miss at a time as its parts'
        destructors reach them. */
    void prefetch() const noexcept;

    /** A walk over many nodes (a save) asks for each one's room in steps, each reading only
        lines the step before asked for, so that none waits for memory: the record in front of
        the node, then the room's record (through roomOfNode, which reads the node's), then the
        room (prefetch, which reads the room's). Any node made with new (every node of a graph),
        in a room or not. */
    static void prefetchNodeRecord (const void* node) noexcept;
    static const BlockRoom* roomOfNode (const void* node) noexcept;
    void prefetchRecord() const noexcept   { __builtin_prefetch (this); }

private:
    BlockRoom() = default;
    void leave() noexcept;

    void* allocation = nullptr;         // what malloc returned
    std::size_t blockBytes = 0;         // the block's size, rounded up
    std::atomic<int> tenants { 1 };     // the block, and the node once it is in the slot
    bool nodeSlotTaken = false;
};

} // namespace deduvave
