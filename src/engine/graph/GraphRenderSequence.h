#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/events/EventCapacity.h"
#include "engine/events/EventMerge.h"
#include "engine/graph/NodeHotFlags.h"
#include "engine/graph/PiecePlayHead.h"
#include "engine/graph/RenderPlan.h"
#include "engine/graph/SharedInputRoom.h"
#include "engine/events/ValueBuffer.h"

namespace deduvave
{

class AudioGraphIOProcessor;
class InternalPlugin;

/** The compiled graph: a flat list of operations over pools of audio channels, MIDI buffers and
    value buffers, each node's share ending with one call into its processor. One instance type per
    sample type; both are made from the same RenderPlan.

    Threads: made and prepared on the message thread; perform() runs on the audio thread under the
    graph's render lock and never allocates once prepareBuffers() has sized every pool, scratch
    buffer and pointer list: MIDI or value traffic beyond a buffer's capacity is refused and counted
    against the node being processed (EventCapacity).
    A retired sequence is deleted on the message thread; it holds its nodes alive (in one list
    with its twin of the other sample type). */
template <typename FloatType>
class GraphRenderSequence
{
public:
    /** Takes the plan's arrays: one sequence is made of a plan, and a copy of each was one more
        pass over every step at each rebuild. */
    explicit GraphRenderSequence (RenderPlan&& plan);
    ~GraphRenderSequence();

    /** Sizes the pools for blocks of up to blockSize samples and numChannels device channels. Message thread. */
    void prepareBuffers (int blockSize, int numDeviceChannels, double sampleRate);

    /** Frees the pools; perform() must not run until the next prepareBuffers(). Message thread. */
    void releaseBuffers();

    /** Renders one callback. A callback longer than the prepared block size is cut into pieces of
        that size, each with its own MIDI window and its own start on the play head. The MIDI
        argument is read (for the pieces) but never changed. Audio thread. */
    void perform (juce::AudioBuffer<FloatType>& buffer, juce::MidiBuffer& midi, PiecePlayHead* playHead) noexcept;

    int getBlockSize() const noexcept             { return blockSize; }
    int getNumAudioSlots() const noexcept         { return numAudioSlots; }
    int getNumMidiSlots() const noexcept          { return numMidiSlots; }
    int getNumValueSlots() const noexcept         { return numValueSlots; }
    /** The room a pool slot was made with: MIDI bytes, value doubles. */
    int getMidiRoom (int slot) const noexcept      { return midiRoom[(size_t) slot]; }
    int getValueRoom (int slot) const noexcept     { return valueRoom[(size_t) slot]; }
    const std::vector<RenderPlan::Op>& getOps() const noexcept   { return ops; }
    const std::vector<GraphNode*>& getOrder() const noexcept     { return order; }

    /** A text listing of the operations, one per line (for tests and debugging). */
    juce::String describe() const;

    /** Capacity given to every MIDI pool buffer and every value pool buffer at prepare time. */
    static constexpr int midiBytesPerBuffer = EventCapacity::midiBytes;
    static constexpr int valueDoublesPerBuffer = EventCapacity::valueDoubles;

private:
    struct DelayLine
    {
        int slot = 0;
        int delay = 0;
        std::vector<FloatType> ring;
        int readPos = 0, writePos = 0;
    };

    struct ProcessStep;
    struct StepDetails;
    struct OtherState;
    struct HookLists;

    /** One pointer's room in the slab of the steps' pin pointers. */
    struct PinEntry { alignas (void*) unsigned char bytes[sizeof (void*)]; };

    /** Makes an array of n null pointers of type T in a run of slab entries (a trivial type: no
        array cookie, so the array starts at the run). */
    template <typename T>
    static T* makeEntries (PinEntry* at, int n) noexcept
    {
        static_assert (std::is_trivially_destructible_v<T> && sizeof (T) == sizeof (PinEntry));
        return ::new (static_cast<void*> (at)) T[(size_t) n]();
    }

    /** How many steps ahead the render asks for a step's memory. */
    static constexpr size_t prefetchDistance = 4;
    void prefetchStep (size_t index) const noexcept;
    StepDetails& detailsOf (const ProcessStep& step) noexcept   { return details[(size_t) (&step - steps.data())]; }
    HookLists& hookListsOf (const ProcessStep& step) noexcept   { return hookLists[(size_t) (&step - steps.data())]; }
    juce::AudioBuffer<float>& scratchOf (const ProcessStep& step) noexcept
    {
        return step.numChannels == 0 ? noChannels : scratch[(size_t) detailsOf (step).scratchIndex];
    }

    void performBlock (juce::AudioBuffer<FloatType>& buffer, const juce::MidiBuffer& midi, PiecePlayHead* playHead) noexcept;
    void pointSharedViews (int numSamples) noexcept;
    std::vector<int> chooseTradingInputs();
    void prepareInputRoom();
    void handOnCarriedMasks();
    void foldValueClears();
    std::uint32_t process (ProcessStep&, int numSamples, const juce::MidiBuffer& hostMidi, std::uint32_t handed) noexcept;
    void processAny (ProcessStep&, int numSamples, const juce::MidiBuffer& hostMidi) noexcept;
    void processWith (ProcessStep&, juce::AudioBuffer<FloatType>& audio, const juce::MidiBuffer& hostMidi) noexcept;
    void processUnusual (ProcessStep&, NodeHotFlags&, juce::AudioBuffer<FloatType>& audio, const juce::MidiBuffer& hostMidi) noexcept;
    void processBlock (ProcessStep&, juce::AudioBuffer<FloatType>& audio, bool bypassed) noexcept;
    void processOther (ProcessStep&, juce::AudioBuffer<FloatType>& audio, bool bypassed, const juce::MidiBuffer& hostMidi) noexcept;
    void callOther (ProcessStep&, juce::AudioBuffer<FloatType>& audio, bool bypassed, const juce::MidiBuffer& hostMidi) noexcept;
    /** A node the sequence must not call this block: its audio and its event slots go silent. */
    void silence (ProcessStep&, juce::AudioBuffer<FloatType>& audio) noexcept;
    juce::AudioBuffer<float>& toSinglePrecision (ProcessStep&, juce::AudioBuffer<FloatType>& audio) noexcept;
    void fromSinglePrecision (ProcessStep&, juce::AudioBuffer<FloatType>& audio) noexcept;

    std::vector<RenderPlan::Op> ops;   // the plan's, but for a process op's `a`: a value slot to clear first (0 none)
    std::vector<RenderPlan::Merge> merges;
    std::vector<int> mergeSources;   // the merges' source slots, in runs
    std::vector<int> midiRoom, valueRoom;   // per pool slot: bytes, doubles
    std::vector<ProcessStep> steps;   // contiguous: the render walks them in order
    std::vector<StepDetails> details; // one per step, same order
    std::vector<HookLists> hookLists; // one per step, same order
    std::vector<std::uint8_t> rested; // one per step, same order: it may rest, and was not called last time (audio thread)
    std::vector<juce::AudioBuffer<float>> scratch;   // the double sequence's: per step with channels, a single-precision processor's copy
    size_t numScratch = 0;
    juce::AudioBuffer<float> noChannels;             // ... shared by the steps without audio (most blocks): it holds no samples
    std::unique_ptr<PinEntry[]> pinSlab;   // every step's pin pointers in step order, set at prepare time
    std::vector<int> pinSlots;             // the slot of each entry of the slab, laid out as it
    std::vector<std::unique_ptr<DelayLine>> delayLines;

    /*  The audio views blocks are handed: one per distinct set of channel slots (a chain's
        blocks all share one), pointed at the pool at prepare time and again only when the
        length of a block changes, rather than one made and freed per block per callback.
        Hosted plug-ins and device nodes get a view of their own each time. */
    std::unique_ptr<juce::AudioBuffer<FloatType>[]> sharedViews;
    std::vector<size_t> sharedViewStep;   // per view: a step whose channels it shows
    int sharedViewSamples = -1;           // the length they are pointed for; -1 none
    std::vector<GraphNode*> order;
    std::shared_ptr<const std::vector<GraphNode::Ptr>> heldNodes;

    int numAudioSlots = 1, numMidiSlots = 1, numValueSlots = 1;
    int blockSize = 0;
    double sampleRate = 0.0;
    float blockElapsedMs = 0.0f;   // the current block's length, for the blocks' pin activity

    juce::AudioBuffer<FloatType> renderingBuffer, currentOutput;
    juce::AudioBuffer<FloatType> pieceView;   // the pieces of a wide device buffer, made at prepare time
    const juce::AudioBuffer<FloatType>* currentInput = nullptr;
    PiecePlayHead* givenPlayHead = nullptr;   // what this sequence last gave its processors
    bool playHeadGiven = false;
    std::vector<juce::MidiBuffer> midiPool;
    std::vector<ValueBuffer> valuePool;
    juce::MidiBuffer splitMidi, mergeScratchMidi;
    ValueBuffer mergeScratchValues;
    std::vector<const juce::MidiBuffer*> mergeMidiSources;
    std::vector<const ValueBuffer*> mergeValueSources;
    EventMerge merger;
    SharedInputRoom inputRoom;   // lent to the blocks' inputs one pass at a time

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphRenderSequence)
};

} // namespace deduvave
