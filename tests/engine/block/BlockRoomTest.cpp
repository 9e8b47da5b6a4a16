#include <gtest/gtest.h>

#include "support/GraphTestProcessors.h"
#include "engine/block/BlockRoom.h"
#include "engine/block/CustomActions.h"
#include "engine/graph/GraphNode.h"

using namespace deduvave;
using namespace deduvave::test;

namespace
{
    /** Whether the address lies in the allocation of the block, behind the block itself. */
    bool behind (const InternalPlugin& block, const void* address)
    {
        const auto* begin = reinterpret_cast<const char*> (&block) + sizeof (PassBlock);
        const auto* at = static_cast<const char*> (address);
        return at >= begin && at < begin + sizeof (InternalPlugin::CustomActions) + sizeof (GraphNode) + 64;
    }
}

// A block made with new carries its actions and its node behind it; the node made apart (as an
// offline node is), actions a block type replaces and a block made in a shared pointer's piece
// take the heap; each is freed whole, whichever of block and node goes last.
TEST (BlockRoom, ABlockMadeWithNewHoldsItsActionsAndItsNodeAndAnyOtherWayItsOwnPieces)
{
    {
        auto block = std::make_unique<PassBlock>();
        auto* raw = block.get();
        ASSERT_NE (raw->getRoom(), nullptr);
        EXPECT_TRUE (behind (*raw, &raw->getCustomActions()));

        auto node = GraphNode::make (NodeID (1), {}, std::move (block));
        EXPECT_TRUE (behind (*raw, node.get()));
        EXPECT_EQ (node->getInternalPlugin(), raw);
        EXPECT_EQ (&node->getPropertyStore(), raw);

        // Another reference keeps both alive after the first goes; the last frees them together.
        GraphNode::Ptr other (node.get());
        node = nullptr;
        other->setProperty ("Value", 3);
        EXPECT_EQ ((int) raw->getProperty ("Value"), 3);
    }
    {
        auto block = std::make_unique<PassBlock>();
        auto* raw = block.get();
        raw->replaceCustomActions (std::make_unique<InternalPlugin::CustomActions> (*raw));
        EXPECT_FALSE (behind (*raw, &raw->getCustomActions()));

        GraphNode::Ptr node (new GraphNode (NodeID (2), {}, std::move (block)));
        EXPECT_FALSE (behind (*raw, node.get()));
        EXPECT_EQ (node->getInternalPlugin(), raw);
    }
    {
        const auto shared = std::make_shared<PassBlock>();
        EXPECT_EQ (shared->getRoom(), nullptr);
        shared->getCustomActions().labelHook = [] { return juce::String ("label"); };
        EXPECT_EQ (shared->getCustomActions().labelHook(), "label");
    }
}
