#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <vector>

#include "engine/graph/RenderPlan.h"

namespace deduvave
{

/** Compiles the node list and its wires into a RenderPlan.

    Orders the nodes so that every node comes after the nodes that feed it (each node goes just
    before the first already placed node it feeds, else at the end), then walks that order once,
    giving each pin a slot in the audio, MIDI or value pool, emitting the clear, copy, merge and
    delay operations that fill the slots, and ending each node with its process operation. A node's
    outputs overwrite its inputs in place unless another node still needs them; paths of different
    latency are aligned by delays. A block whose pins only stand for other blocks' pins (a Macro)
    computes nothing: it gets no slots and no step.

    Cost: each node is read once (its processor's pins and latency, its wire records) into flat
    tables indexed by list position; the wires are bucketed by destination and by source in flat
    arrays; slots come from a flat free list and are freed by schedule. A build is close to linear
    in nodes plus wires, and a node without wires costs its one read and a few table entries.
    Ordering walks upstream only through nodes whose first fed node changes; a long chain added in
    reverse order is its worst case (quadratic, with a few instructions per step). Message thread,
    with the node list stable during build(). */
class RenderSequenceBuilder
{
public:
    /** `beforeReading`, when given, sees each node just before the build reads it (the graph
        prepares a new node there, which fixes a device node's channels): one visit of each node
        while it is in the cache, where a pass of its own would fetch every node again. */
    static RenderPlan build (const juce::ReferenceCountedArray<GraphNode>& nodes,
                             const std::function<void (GraphNode&)>& beforeReading = {});

    /** Sizes the plan's event buffers from what can arrive in each, walking the operations in
        order: a slot starts with the usual room, a copy carries its source's, a merge of wires
        the sum of its sources', a block's outputs the sum of its inputs' when it joins them into
        fewer outputs, else the largest; each node's own room scale (raised where it refused events
        before) and the merges' scale multiply it. Capped at maxRoomScale times the usual room. */
    static void sizeRooms (RenderPlan& plan, int mergeRoomScale);
    static constexpr int maxRoomScale = 16;

private:
    RenderSequenceBuilder (const juce::ReferenceCountedArray<GraphNode>& nodes, const std::function<void (GraphNode&)>& beforeReading);

    enum PoolKind { audioPool = 0, midiPool = 1, valuePool = 2 };

    /** What a pool slot holds: an output that nodes read (its number), or one of these. An output
        nobody reads is held as a mix is: both are freed after their own step. */
    static constexpr int freeKey = -1, readOnlyKey = -2, mixKey = -3;

    /** What the build reads of a node once, by list position. */
    struct Facts
    {
        juce::uint32 uid = 0;
        int numIns = 0, numOuts = 0, latency = 0;
        short midiIns = 0, midiOuts = 0, valueIns = 0, valueOuts = 0;   // the slots it gets, as ins and outs
        bool isBlock = false;
        bool rendered = true;    // false: a block that only stands in for other pins gets no step
        bool midiHeld = false;   // a processor that is no block: whether its one MIDI slot carries its output
    };

    /** A wire record as read from a node, before its far node is found. */
    struct Record
    {
        const GraphNode* otherNode;
        int otherChannel, thisChannel;
    };

    /** A wire into a pin that carries (same pool, valid pin): a source of that pin. */
    struct Input
    {
        int pin, node, channel;
        int output;   // the source's number among the outputs that nodes read
    };

    /** A pin's sources: a run of `inputs`. */
    struct InputRun
    {
        const Input* first = nullptr;
        int count = 0;
    };

    struct Reader
    {
        int step, pin;
    };

    struct Pool
    {
        std::vector<int> slots { readOnlyKey };
        std::vector<int> freeSlots;   // a heap, lowest first; each slot once
    };

    /** A slot to free after a step, unless it holds something else by then; the frees of a step
        are a list through `next`, starting at dueFirst[step]. */
    struct Due
    {
        int pool, slot, key, next;
    };

    void readNodes();
    void findWires();
    std::vector<int> orderNodes();
    void indexInputs();
    void createOpsForNode (int nodeIndex, int step);

    int getFreeSlot (PoolKind);
    int findSlot (const Input& source) const noexcept;
    void replaceSlotContents (PoolKind, int slot, int key);
    void markHolding (PoolKind, int slot, int nodeIndex, int channel, int step);
    void markMix (PoolKind, int slot, int step);
    void scheduleFree (int step, PoolKind, int slot, int key);
    void freeSlotsDueAt (int step);

    /** The number of a node's output that nodes read, or -1. */
    int outputOf (int nodeIndex, int channel) const noexcept;
    bool isNeededLater (int step, int ignorePin, const Input& source) const noexcept;
    InputRun sourcesOf (int nodeIndex, int pin) const noexcept;

    int findAudioInput (int nodeIndex, int step, int channel, int numOuts, int maxLatency);
    int findEventInput (PoolKind, int nodeIndex, int step, int channel);
    /** The slot of the first source, in order, whose contents nobody needs afterwards (-1 if none), and its index. */
    std::pair<int, int> findReusableSource (int step, int channel, const Input* sources, int numSources) const;
    void emit (RenderPlan::OpKind kind, int a, int b = 0)   { plan.ops.push_back ({ kind, a, b }); }

    static PoolKind poolFor (int channel) noexcept;
    bool isValidInputPin (int nodeIndex, int pin) const noexcept;

    const juce::ReferenceCountedArray<GraphNode>& nodes;
    const std::function<void (GraphNode&)>& beforeReading;
    RenderPlan plan;

    std::vector<Facts> facts;
    std::vector<RenderPlan::Process> processOf;   // by list position, moved into the plan in order
    std::vector<Record> records;                  // every node's input records, by list position
    std::vector<int> recordStart;                 // node i's records: [recordStart[i], recordStart[i + 1])
    std::vector<int> wireSource;                  // per record: the far node's list position, or -1

    std::vector<int> stepOf;
    std::vector<int> delays;                      // total latency of each processed node

    std::vector<Input> inputs;                    // by destination node, then pin, source ID and channel
    std::vector<int> inputStart;                  // node i's inputs: [inputStart[i], inputStart[i + 1])
    std::vector<int> outputStart;                 // node i's read outputs: [outputStart[i], outputStart[i + 1])
    std::vector<int> outputChannel;               // per read output: its channel
    std::vector<int> readerStart;                 // output k's readers: [readerStart[k], readerStart[k + 1])
    std::vector<Reader> readers;                  // per output, latest step first
    std::vector<int> holding;                     // per read output: the slot holding it, or -1

    Pool pools[3];
    std::vector<int> dueFirst;
    std::vector<Due> dues;
};

} // namespace deduvave
