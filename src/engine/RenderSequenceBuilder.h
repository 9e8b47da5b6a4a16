#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <queue>
#include <unordered_map>
#include <vector>

#include "engine/RenderPlan.h"

namespace deduvave
{

/** Compiles the node list and its wires into a RenderPlan.

    Orders the nodes so that every node comes after the nodes that feed it (each node goes just
    before the first already placed node it feeds, else at the end), then walks that order once,
    giving each pin a slot in the audio, MIDI or value pool, emitting the clear, copy, merge and
    delay operations that fill the slots, and ending each node with its process operation. A node's
    outputs overwrite its inputs in place unless another node still needs them; paths of different
    latency are aligned by delays.

    Cost: wires are indexed by node and by pin once and slots are freed by schedule, so a build is
    close to linear in nodes plus wires. Ordering walks upstream only through nodes whose first
    fed node changes; a long chain added in reverse order is its worst case (quadratic, with a
    few instructions per step). Message thread, with the node list stable during build(). */
class RenderSequenceBuilder
{
public:
    static RenderPlan build (const juce::ReferenceCountedArray<GraphNode>& nodes);

    /** Sizes the plan's event buffers from what can arrive in each, walking the operations in
        order: a slot starts with the usual room, a copy carries its source's, a merge of wires
        the sum of its sources', a block's outputs the sum of its inputs' when it joins them into
        fewer outputs, else the largest; each node's own room scale (raised where it refused events
        before) and the merges' scale multiply it. Capped at maxRoomScale times the usual room. */
    static void sizeRooms (RenderPlan& plan, int mergeRoomScale);
    static constexpr int maxRoomScale = 16;

private:
    explicit RenderSequenceBuilder (const juce::ReferenceCountedArray<GraphNode>& nodes);

    enum PoolKind { audioPool = 0, midiPool = 1, valuePool = 2 };

    // Record keys: a node output is (node index + 1) << 32 | channel; the rest are special.
    using Key = long long;
    static constexpr Key readOnlyKey = -2, freeKey = -1, mixKey = -3;
    static Key keyOf (int nodeIndex, int channel) noexcept   { return ((Key) (nodeIndex + 1) << 32) | (juce::uint32) channel; }

    struct Pool
    {
        std::vector<Key> slots { readOnlyKey };
        std::unordered_map<Key, int> holding;
        std::priority_queue<int, std::vector<int>, std::greater<int>> freeSlots;   // lowest first; each slot once
    };

    /** A slot to free after a step, unless it holds something else by then. */
    struct Due
    {
        int step, pool, slot;
        Key key;

        bool operator> (const Due& other) const noexcept   { return step > other.step; }
    };

    struct Source
    {
        int node;        // index in the node list
        int channel;
    };

    struct Consumer
    {
        int step;
        int pin;
    };

    /** The node indices in processing order (and plan.order filled alike). */
    std::vector<int> orderNodes();
    void indexWires();
    void createOpsForNode (int nodeIndex, int step);

    int getFreeSlot (PoolKind);
    int findSlot (PoolKind, const Source&) const;
    /** Puts the key in the slot, dropping what the slot held from the pool's holding map. */
    Pool& replaceSlotContents (PoolKind, int slot, Key key);
    void markHolding (PoolKind, int slot, Key key, int step);
    void markMix (PoolKind, int slot, int step);
    void freeSlotsDueAt (int step);

    bool isNeededLater (int step, int ignorePin, const Source&) const;
    std::vector<Source> getSources (int nodeIndex, int channel) const;
    int lastConsumerStep (Key key) const;

    int findAudioInput (int nodeIndex, int step, int channel, int numOuts, int maxLatency);
    int findEventInput (PoolKind, int nodeIndex, int step, int channel);
    /** The slot of the first source, in order, whose contents nobody needs afterwards (-1 if none), and its index. */
    std::pair<int, size_t> findReusableSource (PoolKind, int step, int channel, const std::vector<Source>& sources) const;
    void emit (RenderPlan::OpKind kind, int a, int b = 0)   { plan.ops.push_back ({ kind, a, b }); }

    static PoolKind poolFor (int channel) noexcept;
    bool isValidInputPin (int nodeIndex, int pin) const;

    const juce::ReferenceCountedArray<GraphNode>& nodes;
    RenderPlan plan;

    std::unordered_map<const GraphNode*, int> indexOf;
    std::vector<int> stepOf;
    std::vector<int> delays;                              // total latency of each processed node
    std::vector<std::vector<std::pair<int, Source>>> inputsByPin;   // per node, (pin, source) sorted
    std::unordered_map<Key, std::vector<Consumer>> consumers;       // per node output, latest step first
    Pool pools[3];
    // In one heap, earliest step first, rather than a list per step: most steps schedule a
    // free, and thousands of lists would each be allocated and freed.
    std::priority_queue<Due, std::vector<Due>, std::greater<Due>> freesDue;
};

} // namespace deduvave
