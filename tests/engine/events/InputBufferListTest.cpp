#include <gtest/gtest.h>

#include <vector>

#include "engine/events/InputBufferList.h"
#include "engine/block/InternalPlugin.h"

using namespace deduvave;

namespace
{
    /** Counts how many exist, to see that the list destroys every buffer it made. */
    struct Counted
    {
        explicit Counted (int v = 0) : value (v)   { ++alive; }
        ~Counted()                                 { --alive; }
        int value;
        static inline int alive = 0;
    };

    bool lies (const void* p, const void* object, size_t size)
    {
        const auto* b = static_cast<const char*> (p);
        const auto* o = static_cast<const char*> (object);
        return b >= o && b < o + size;
    }
}

// The first buffers live in the list, the rest on the heap; none moves as the list grows, the
// range and the indexes see them in order, and the list destroys every one.
TEST (InputBufferList, KeepsItsFirstBuffersInsideAndTheRestOnTheHeap)
{
    {
        InputBufferList<Counted, 2> list;
        EXPECT_TRUE (list.isEmpty());
        EXPECT_EQ (list[0], nullptr);

        std::vector<Counted*> made;
        for (int i = 0; i < 9; ++i)
            made.push_back (list.addNew (i));

        EXPECT_EQ (Counted::alive, 9);
        ASSERT_EQ (list.size(), 9);
        EXPECT_EQ (list[-1], nullptr);
        EXPECT_EQ (list[9], nullptr);

        int i = 0;
        for (auto* b : list)
        {
            EXPECT_EQ (b, made[(size_t) i]);
            EXPECT_EQ (list.getUnchecked (i), b);
            EXPECT_EQ (b->value, i);
            EXPECT_EQ (lies (b, &list, sizeof (list)), i < 2) << i;
            ++i;
        }
    }

    EXPECT_EQ (Counted::alive, 0);
}

// A block's inputs of each kind: its first two buffers are part of the block.
TEST (InputBufferList, ABlocksFirstInputBuffersArePartOfTheBlock)
{
    struct Block : InternalPlugin
    {
        Block() : InternalPlugin ("Block", 3, 0, 3, 0, {}, {}, {}, {}, BusesProperties()) {}
    };

    Block block;
    ASSERT_EQ (block.getNumInternalMidiBuffers(), 3);
    ASSERT_EQ (block.getNumInternalValueBuffers(), 3);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (lies (block.getInternalMidiBuffer (i), &block, sizeof (block)), i < 2) << i;
        EXPECT_EQ (lies (block.getInternalValueBuffer (i), &block, sizeof (block)), i < 2) << i;
    }
}
