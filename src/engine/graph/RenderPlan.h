#pragma once

#include <memory>
#include <vector>

#include "engine/graph/GraphNode.h"

namespace deduvave
{

class AudioGraphIOProcessor;
class InternalPlugin;

/** What the render-sequence builder makes of a graph: the node order, the pool sizes and a flat
    list of operations over pool slots. Sample-type free: the float and the double sequence are
    both instantiated from one plan. Slot 0 of every pool is read-only silence.

    Flat throughout: the steps in one array, their slots in another, the merges' sources in a
    third, so that a plan of many nodes is a few allocations however large it is. Its steps point
    at the nodes; one list holds them, shared by the sequences made from the plan. */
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

    /** Sources (a run of mergeSources) merged in time order into a destination that already
        holds the first source. */
    struct Merge
    {
        int destination = 0;
        int firstSource = 0, numSources = 0;
    };

    /** One node's call, with what the sequences and the room sizing need of the node, read once
        by the builder. Its slots are a run of `slots`: audio (one per channel), then MIDI, then
        values, in pin order (pin j in and out share slot j). */
    struct Process
    {
        GraphNode* node = nullptr;
        juce::AudioProcessor* processor = nullptr;
        InternalPlugin* block = nullptr;
        AudioGraphIOProcessor* io = nullptr;
        juce::AudioProcessorParameter* bypassParameter = nullptr;
        int firstSlot = 0;
        short numAudio = 0, numMidi = 0, numValues = 0;
        std::uint16_t pinLayout = 0;        // the node's pin layout the plan was made for
        short midiIns = 0, midiOuts = 0, valueIns = 0, valueOuts = 0;   // as GraphNode::getPinCounts()
        int eventRoomScale = 1;
        int inputMidiRoom = 0, inputValueRoom = 0;   // the most one input pin may bring in a block
        int heldMidiRoom = 0, heldValueRoom = 0;     // a block's input room when the plan was made
    };

    /** A run of slot numbers. */
    struct Slots
    {
        const int* first = nullptr;
        int count = 0;

        const int* begin() const noexcept        { return first; }
        const int* end() const noexcept          { return first + count; }
        int size() const noexcept                { return count; }
        bool empty() const noexcept              { return count == 0; }
        int operator[] (int i) const noexcept    { return first[i]; }
    };

    Slots audioSlotsOf (const Process& p) const noexcept  { return { slots.data() + p.firstSlot, p.numAudio }; }
    Slots midiSlotsOf (const Process& p) const noexcept   { return { slots.data() + p.firstSlot + p.numAudio, p.numMidi }; }
    Slots valueSlotsOf (const Process& p) const noexcept  { return { slots.data() + p.firstSlot + p.numAudio + p.numMidi, p.numValues }; }
    Slots sourcesOf (const Merge& m) const noexcept       { return { mergeSources.data() + m.firstSource, m.numSources }; }

    std::vector<Op> ops;
    std::vector<Merge> merges;
    std::vector<int> mergeSources;
    std::vector<Process> processes;     // in processing order
    std::vector<int> slots;             // every process's slots, in processing order
    std::vector<GraphNode*> order;      // the processing order, for inspection

    /** Holds every node of the plan while a sequence made from it may run them: one count a
        node for both sequences, taken as the builder reads the node. */
    std::shared_ptr<const std::vector<GraphNode::Ptr>> heldNodes;

    int numAudioSlots = 1, numMidiSlots = 1, numValueSlots = 1;

    /** The room each MIDI slot (bytes) and value slot (doubles) is made with: what can arrive in
        it, from the wires merging there and the blocks writing it (RenderSequenceBuilder::sizeRooms). */
    std::vector<int> midiRoom, valueRoom;
    int totalLatency = 0;
};

} // namespace deduvave
