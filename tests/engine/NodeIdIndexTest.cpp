#include "engine/NodeIdIndex.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

using namespace deduvave;

namespace node_id_index_test
{

// Stand-ins for nodes: the index only files the pointers.
GraphNode* fakeNode (juce::uint32 n)   { return reinterpret_cast<GraphNode*> ((std::uintptr_t) (n + 1) * 16); }

/** Random adds, replaces and removals over a small range of IDs (so that runs of collisions
    form, wrap round the table's end and are cut by removals), checked after each step against
    a plain map: every ID is found as the map has it, absent ones not at all. */
TEST (NodeIdIndex, FindsWhatAPlainMapFindsThroughAddsRemovalsAndGrowth)
{
    struct Case { const char* what; juce::uint32 range; juce::uint32 stride; };
    const Case cases[] = { { "consecutive IDs, as a project's", 300, 1 },
                           { "IDs a multiple of a power of two apart", 300, 1024 },
                           { "IDs near the top of the range", 300, 0xfffffeffu / 300 } };

    for (const auto& c : cases)
    {
        NodeIdIndex index;
        std::map<juce::uint32, GraphNode*> expected;
        std::mt19937 random (7);

        for (int step = 0; step < 20000; ++step)
        {
            const auto id = 1 + (juce::uint32) (random() % c.range) * c.stride;
            if (random() % 3 == 0)
            {
                index.erase (id);
                expected.erase (id);
            }
            else
            {
                index.set (id, fakeNode ((juce::uint32) step));
                expected[id] = fakeNode ((juce::uint32) step);
            }

            if (step % 97 == 0 || step > 19900)
            {
                ASSERT_EQ (index.size(), expected.size()) << c.what << ", step " << step;
                for (juce::uint32 i = 0; i < c.range; ++i)
                {
                    const auto probe = 1 + i * c.stride;
                    const auto found = expected.find (probe);
                    ASSERT_EQ (index.find (probe), found != expected.end() ? found->second : nullptr)
                        << c.what << ", step " << step << ", id " << probe;
                }
            }
        }

        // Emptied, it finds nothing, and fills again.
        index.clear();
        EXPECT_EQ (index.size(), 0u);
        EXPECT_EQ (index.find (1), nullptr);
        index.set (1, fakeNode (1));
        EXPECT_EQ (index.find (1), fakeNode (1));
    }
}

TEST (NodeIdIndex, AnEmptyIndexFindsNothingAndRemovesNothing)
{
    NodeIdIndex index;
    EXPECT_EQ (index.find (0), nullptr);
    EXPECT_EQ (index.find (42), nullptr);
    index.erase (42);
    EXPECT_EQ (index.size(), 0u);
}

} // namespace node_id_index_test
