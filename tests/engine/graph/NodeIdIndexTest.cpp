#include "engine/graph/NodeIdIndex.h"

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

/** IDs a file could choose to pile up in a table hashed by a known function (all of one home
    under the golden-ratio multiplier, or all a large power of two apart) and a
    project's consecutive IDs: no lookup walks far. */
TEST (NodeIdIndex, NoChoiceOfIdsMakesALongWalk)
{
    const auto piledUp = [] (juce::uint32 n)
    {
        std::vector<juce::uint32> ids;
        for (juce::uint32 id = 1; ids.size() < n; ++id)
            if ((((juce::uint64) id * 0x9E3779B97F4A7C15ull) >> 32 & 0xfff) == 0x234)
                ids.push_back (id);
        return ids;
    };
    struct Case { const char* what; std::vector<juce::uint32> ids; };
    std::vector<Case> cases { { "one home under a known hash", piledUp (2000) },
                              { "a large power of two apart", {} },
                              { "consecutive", {} } };
    for (juce::uint32 i = 0; i < 50000; ++i)
    {
        cases[1].ids.push_back (i << 15);
        cases[2].ids.push_back (i + 1);
    }

    // Fixed multipliers, as a process might draw them (the drawn one differs from run to run).
    for (const juce::uint64 multiplier : { 0x2545f4914f6cdd1dull, 0xd6e8feb86659fd93ull, 0xff51afd7ed558ccdull })
    {
        for (const auto& c : cases)
        {
            NodeIdIndex index (multiplier);
            for (auto id : c.ids)
                index.set (id, fakeNode (id));
            EXPECT_EQ (index.size(), c.ids.size()) << c.what;
            EXPECT_LT (index.longestWalk(), 64u) << c.what << ", multiplier " << multiplier;
            for (auto id : c.ids)
                ASSERT_EQ (index.find (id), fakeNode (id)) << c.what;
        }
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
