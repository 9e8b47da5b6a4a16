#include "engine/block/BlockRoom.h"

#include "engine/block/CustomActions.h"
#include "engine/graph/GraphNode.h"

#include <cstdint>
#include <new>

namespace deduvave
{

namespace
{
    constexpr std::size_t blockAlignment = 64;   // the block's frame state fills one line
    constexpr std::size_t roomRecordBytes = 32;

    constexpr std::size_t roundUp (std::size_t n, std::size_t to) noexcept   { return (n + to - 1) / to * to; }

    /** What every node carries in front of it: the room it lives in, or null for a heap piece. */
    struct alignas (16) NodeRecord
    {
        BlockRoom* room = nullptr;
    };

    constexpr std::size_t actionsBytes = roundUp (sizeof (InternalPlugin::CustomActions), 16);
    constexpr std::size_t nodeBytes = sizeof (NodeRecord) + roundUp (sizeof (GraphNode), 16);

    static_assert (sizeof (BlockRoom) <= roomRecordBytes, "the room's record fits in front of the block");
    static_assert (alignof (InternalPlugin::CustomActions) <= 16 && alignof (GraphNode) <= alignof (NodeRecord),
                   "the slots are 16-byte aligned");

    /** The room an allocation has just made, until the block's constructor claims it. A block is
        constructed on the thread that allocated it, right after, so one per thread suffices. */
    struct Pending
    {
        BlockRoom* room = nullptr;
        const char* begin = nullptr;
        std::size_t size = 0;
    };

    thread_local Pending pending;

    BlockRoom* roomOfBlock (void* block) noexcept
    {
        return reinterpret_cast<BlockRoom*> (static_cast<char*> (block) - roomRecordBytes);
    }

    NodeRecord* recordOfNode (void* node) noexcept
    {
        return static_cast<NodeRecord*> (node) - 1;
    }
}

void* BlockRoom::allocateBlock (std::size_t size)
{
    const auto blockBytes = roundUp (size, 16);

    // The heap's own alignment (16) rounded up by hand: an aligned allocation splits its chunk
    // and leaves the cut-off bytes in the heap as small free pieces between the blocks.
    auto* allocation = static_cast<char*> (::operator new (blockAlignment - 16 + roomRecordBytes + blockBytes + actionsBytes + nodeBytes));

    auto* block = reinterpret_cast<char*> (roundUp (reinterpret_cast<std::uintptr_t> (allocation) + roomRecordBytes, blockAlignment));
    auto* room = new (block - roomRecordBytes) BlockRoom();
    room->allocation = allocation;
    room->blockBytes = blockBytes;

    // Every line of the room is written soon (the block now, its actions and its node next):
    // asked for at once, they arrive together instead of one miss after another.
    for (auto* line = block - roomRecordBytes; line < block + blockBytes + actionsBytes + nodeBytes; line += blockAlignment)
        __builtin_prefetch (line, 1);

    pending = { room, block, size };
    return block;
}

void BlockRoom::prefetch() const noexcept
{
    const auto* room = reinterpret_cast<const char*> (this);

    for (const auto* line = room; line < room + roomRecordBytes + blockBytes + actionsBytes + nodeBytes; line += blockAlignment)
        __builtin_prefetch (line, 1);
}

void BlockRoom::prefetchNodeRecord (const void* node) noexcept
{
    __builtin_prefetch (static_cast<const NodeRecord*> (node) - 1);
}

const BlockRoom* BlockRoom::roomOfNode (const void* node) noexcept
{
    return (static_cast<const NodeRecord*> (node) - 1)->room;
}

void BlockRoom::freeBlock (void* block) noexcept
{
    if (block == nullptr)
        return;

    auto* room = roomOfBlock (block);

    if (pending.room == room)
        pending = {};   // its constructor threw

    room->leave();
}

void BlockRoom::leave() noexcept
{
    if (tenants.fetch_sub (1, std::memory_order_acq_rel) == 1)
    {
        auto* toFree = allocation;
        this->~BlockRoom();
        ::operator delete (toFree);
    }
}

BlockRoom* BlockRoom::claim (const void* blockPart) noexcept
{
    const auto* part = static_cast<const char*> (blockPart);

    if (pending.room == nullptr || part < pending.begin || part >= pending.begin + pending.size)
        return nullptr;

    auto* room = pending.room;
    pending = {};
    return room;
}

void* BlockRoom::actionsSlot() noexcept
{
    return reinterpret_cast<char*> (this) + roomRecordBytes + blockBytes;
}

void* BlockRoom::takeNodeSlot() noexcept
{
    if (nodeSlotTaken)
        return nullptr;

    nodeSlotTaken = true;
    tenants.fetch_add (1, std::memory_order_relaxed);

    auto* record = new (static_cast<char*> (actionsSlot()) + actionsBytes) NodeRecord();
    record->room = this;
    return record + 1;
}

void* BlockRoom::allocateNode (std::size_t size)
{
    auto* record = new (::operator new (sizeof (NodeRecord) + size)) NodeRecord();
    return record + 1;
}

void BlockRoom::freeNode (void* node) noexcept
{
    if (node == nullptr)
        return;

    auto* record = recordOfNode (node);

    if (auto* room = record->room)
        room->leave();
    else
        ::operator delete (record);
}

} // namespace deduvave
