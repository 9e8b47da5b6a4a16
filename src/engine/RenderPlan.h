#pragma once

#include <vector>

#include "engine/GraphNode.h"

namespace deduvave
{

/** What the render-sequence builder makes of a graph: the node order, the pool sizes and a flat
    list of operations over pool slots. Sample-type free: the float and the double sequence are
    both instantiated from one plan. Slot 0 of every pool is read-only silence. */
struct RenderPlan
{
    enum class OpKind : unsigned char
    {
        clearAudio, copyAudio, addAudio, delayAudio,
        clearMidi, copyMidi, mergeMidi,
        clearValue, copyValue, mergeValue,
        process
    };

    struct Op
    {
        OpKind kind;
        int a = 0;      // slot (clear, delay) or source slot (copy, add)
        int b = 0;      // destination slot (copy, add), delay in samples, or index into merges / processes
    };

    /** Sources merged in time order into a destination that already holds the first source. */
    struct Merge
    {
        int destination = 0;
        std::vector<int> sources;
    };

    /** One node's call: its slots in each pool, in pin order (pin j in and out share slot j). */
    struct Process
    {
        GraphNode::Ptr node;
        std::vector<int> audioSlots;     // one per channel, numChannels long
        std::vector<int> midiSlots, valueSlots;
        int inputMidiRoom = 0, inputValueRoom = 0;   // the most one input pin may bring in a block
    };

    std::vector<Op> ops;
    std::vector<Merge> merges;
    std::vector<Process> processes;
    std::vector<GraphNode*> order;      // the processing order, for inspection

    int numAudioSlots = 1, numMidiSlots = 1, numValueSlots = 1;

    /** The room each MIDI slot (bytes) and value slot (doubles) is made with: what can arrive in
        it, from the wires merging there and the blocks writing it (RenderSequenceBuilder::sizeRooms). */
    std::vector<int> midiRoom, valueRoom;
    int totalLatency = 0;
};

} // namespace deduvave
