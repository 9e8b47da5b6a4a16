#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace deduvave
{

class GraphNode;

/** The live nodes of a graph by ID, in one table: a lookup in constant time and no heap piece
    per node (a node-based map made one for every node of a project, reached and freed one by
    one). Open addressing with linear probing, at most half full; a removal moves the entries
    after it back, so no lookup walks over removed places. Message thread. */
class NodeIdIndex
{
public:
    /** Spread by a multiplier this process drew. */
    NodeIdIndex() : NodeIdIndex (drawMultiplier()) {}

    /** Spread by the given multiplier (made odd): a table laid out the same way every run. */
    explicit NodeIdIndex (juce::uint64 hashMultiplier) noexcept : multiplier (hashMultiplier | 1u) {}

    /** The node of that ID, or null. */
    GraphNode* find (juce::uint32 id) const noexcept;

    /** Files the node under the ID, replacing what was there. The node is not null. */
    void set (juce::uint32 id, GraphNode* node);

    void erase (juce::uint32 id) noexcept;

    /** Forgets every node; the table keeps its room for the next project. */
    void clear() noexcept;

    size_t size() const noexcept   { return count; }

    /** The most slots a lookup of a filed ID walks (a measure of how the IDs spread). */
    size_t longestWalk() const noexcept;

private:
    struct Slot
    {
        juce::uint32 id = 0;
        GraphNode* node = nullptr;   // null: the slot is free
    };

    size_t home (juce::uint32 id) const noexcept
    {
        // Eight consecutive IDs (a project's are mostly consecutive) share one run of slots, two
        // cache lines, so an open filing or finding its nodes in order touches a line per eight,
        // not one per node; the runs are spread by a multiply-shift hash whose multiplier each
        // process draws anew, so no file can choose IDs that pile up in one place.
        const auto run = (size_t) ((multiplier * (juce::uint64) (id >> 3)) >> runShift);
        return ((run << 3) | (id & 7)) & mask;
    }
    /** The slot holding the ID, or the free slot where it would go. */
    size_t slotOf (juce::uint32 id) const noexcept;
    void grow();

    static juce::uint64 drawMultiplier();

    std::vector<Slot> slots;
    size_t mask = 0, count = 0;
    int runShift = 63;   // 64 minus the bits of a run's number
    const juce::uint64 multiplier;
};

} // namespace deduvave
