/*
 * Finds, files and drops graph nodes by ID in a power-of-two table with linear probing. Lookup,
 * filing and removal all start at the ID's home slot and step on until they meet the ID or a free
 * slot. Filing grows the table before it gets more than half full, which guarantees that free
 * slot.
 */
#include "engine/graph/NodeIdIndex.h"

#include <algorithm>
#include <random>

namespace deduvave
{

// Needs a table that has slots: set() grows it first, and find() and erase() return early when
// count is 0.
size_t NodeIdIndex::slotOf (juce::uint32 id) const noexcept
{
    auto i = home (id);
    while (slots[i].node != nullptr && slots[i].id != id)
        i = (i + 1) & mask;
    return i;
}

GraphNode* NodeIdIndex::find (juce::uint32 id) const noexcept
{
    if (count == 0)
        return nullptr;

    const auto& slot = slots[slotOf (id)];
    return slot.node;
}

void NodeIdIndex::set (juce::uint32 id, GraphNode* node)
{
    jassert (node != nullptr);

    // With 8 nodes in 16 slots, 2 * 9 exceeds 16, so the table doubles. This comes before the slot
    // lookup because growing moves entries.
    if (2 * (count + 1) > slots.size())
        grow();

    auto& slot = slots[slotOf (id)];
    if (slot.node == nullptr)
        ++count;
    slot = { id, node };
}

void NodeIdIndex::erase (juce::uint32 id) noexcept
{
    if (count == 0)
        return;

    auto gap = slotOf (id);
    if (slots[gap].node == nullptr)
        return;

    // Each later entry of the run moves into the gap unless its home lies cyclically after the
    // gap and up to the entry itself (it would then not be found from its home).
    for (auto next = (gap + 1) & mask; slots[next].node != nullptr; next = (next + 1) & mask)
    {
        // With 16 slots, gap 14 and next 1, an entry with home 15 stays, while one with home 14
        // moves.
        const auto from = home (slots[next].id);
        const bool staysReachable = gap < next ? (gap < from && from <= next)
                                               : (gap < from || from <= next);
        if (! staysReachable)
        {
            slots[gap] = slots[next];
            gap = next;
        }
    }

    slots[gap] = {};
    --count;
}

void NodeIdIndex::clear() noexcept
{
    std::fill (slots.begin(), slots.end(), Slot {});
    count = 0;
}

juce::uint64 NodeIdIndex::drawMultiplier()
{
    // Odd, as multiply-shift hashing needs; drawn once a process.
    static const juce::uint64 drawn = []
    {
        std::random_device source;
        return ((juce::uint64) source() << 32 | source()) | 1u;
    }();
    return drawn;
}

size_t NodeIdIndex::longestWalk() const noexcept
{
    size_t longest = 0;
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].node != nullptr)
            longest = std::max (longest, ((i - home (slots[i].id)) & mask) + 1);
    return longest;
}

void NodeIdIndex::grow()
{
    std::vector<Slot> old (juce::jmax ((size_t) 16, 2 * slots.size()));
    old.swap (slots);
    mask = slots.size() - 1;
    // 16 slots make 2 runs of 8, numbered by one bit, so the shift is 63; 32 slots give 62.
    runShift = 64 - (juce::findHighestSetBit ((juce::uint32) (slots.size() >> 3)));
    count = 0;

    for (const auto& slot : old)
        if (slot.node != nullptr)
            set (slot.id, slot.node);
}

} // namespace deduvave
