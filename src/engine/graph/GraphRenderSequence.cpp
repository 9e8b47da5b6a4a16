#include "engine/graph/GraphRenderSequence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <type_traits>

#include "engine/graph/AudioGraphIOProcessor.h"
#include "engine/block/InternalPlugin.h"
#include "engine/events/MidiBufferWriter.h"
#include "engine/block/PassesDataThrough.h"
#include "engine/block/RestsWithoutEvents.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

using OpKind = RenderPlan::OpKind;

namespace
{
    // Made when the library loads: a function static would be made, and its destructor
    // registered (which may allocate), on the audio thread at first use.
    juce::MidiBuffer noMidi;   // only for a processor without MIDI slots, which the builder never makes

    /*  The library's view keeps its table of channel pointers inline below 32 channels and
        allocates it from there on, each time it is made or pointed elsewhere. So wide views are
        made once at prepare time, owning room for the prepared size, and only their pointers are
        rewritten per block: their own samples go unused. */
    constexpr int wideChannels = 32;

    template <typename T>
    juce::AudioBuffer<T>& pointView (juce::AudioBuffer<T>& view, T* const* channels, int numChannels,
                                     int offset, int numSamples) noexcept
    {
        if (view.getNumChannels() != numChannels || view.getNumSamples() != numSamples)
        {
            view.setNotClear();   // no clearing of samples nobody reads
            view.setSize (numChannels, numSamples, false, false, true);
        }

        auto** table = const_cast<T**> (view.getArrayOfWritePointers());
        for (int c = 0; c < numChannels; ++c)
            table[c] = channels[c] + offset;

        return view;
    }

    /** True when none of a block's event pins holds an event. carriedIn: what the step before told
        of them (a carried-pins mask), or 0 to read them. */
    bool carriesNothing (const FramePins& pins, std::uint32_t carriedIn) noexcept
    {
        if (carriedIn != 0)
            return (carriedIn & InternalPluginFrame::carriedPinBits) == 0;

        for (int i = 0; i < pins.numMidi; ++i)
            if (! pins.midi[i]->data.isEmpty())
                return false;

        for (int i = 0; i < pins.numValues; ++i)
            if (pins.values[i]->getNumEvents() != 0)
                return false;

        return true;
    }
}

/*  What the render reads for a node every block: one cache line per step, the steps contiguous, so
    that a long chain walks them in order and touches little else. Its pins' buffer pointers lie in
    the sequence's slab, also in step order. The rest of a node's share lives in its StepDetails
    (same index); the views of its pointers handed to a block's hook in `hookLists` (same index). */
template <typename FloatType>
struct alignas (64) GraphRenderSequence<FloatType>::ProcessStep
{
    juce::AudioProcessor* processor = nullptr;   // an InternalPlugin when isBlock
    juce::AudioBuffer<FloatType>* view = nullptr;   // a block's view in sharedViews; null: a view made per block
    BlockPass<FloatType> pass = nullptr;         // a block's hook (InternalPlugin::getPasses)
    FramePins pins;                              // its MIDI and value buffers' run in the slab
    GraphNode* node = nullptr;
    std::int16_t numChannels = 0;
    std::uint16_t pinLayout = 0;                 // the node's pin layout this sequence was built for
    std::uint16_t tradingMidiIns = 0;            // bit i: MIDI input i may trade storage with the block's buffer
    bool isBlock : 1;
    bool hasBypassParameter : 1;                 // then it decides, not the node's flag
    bool mayRunUsually : 1;                      // a block with a shared view and no bypass parameter
    bool passesThrough : 1;                      // ... without channels whose hook does nothing (PassesDataThrough)
    bool mayRest : 1;                            // passesThrough, or without channels and its hook does nothing while its pins are empty (RestsWithoutEvents)
    std::uint8_t handOn = 0;                     // 0, or what its pins carry follows from the step before (handOnCarriedMasks)

    /*  handOn: handedOn, and bit i (i < 7) where event pin i holds what pin i of the step before
        was left with; every other pin holds nothing. */
    static constexpr std::uint8_t handedOn = 0x80, handedPins = 0x7f;

    ProcessStep() noexcept : isBlock (false), hasBypassParameter (false), mayRunUsually (false), passesThrough (false),
                             mayRest (false) {}

    InternalPlugin& block() const noexcept       { return *static_cast<InternalPlugin*> (processor); }
};

/*  The lists a block's hook (and a hosted plug-in's call) gets: views of the step's run of the slab,
    made with the step. Lists of their own were two more heap pieces a block, scattered wherever the
    allocator had room, and read every callback; views made per call were a dozen more instructions
    a block. */
template <typename FloatType>
struct GraphRenderSequence<FloatType>::HookLists
{
    MidiBuffers midi;
    ValueBuffers values;
};

/*  What a processor that is no block carries from block to block (hosted plug-ins): what the value
    pins last reported, and this block's changes. Out of line: most steps are blocks. */
template <typename FloatType>
struct GraphRenderSequence<FloatType>::OtherState
{
    std::vector<float> lastParameterValues;
    int lastProgram = -1;
    int lastParameterIndex = 0;
    std::vector<std::pair<int, double>> pendingChanges;
};

template <typename FloatType>
struct GraphRenderSequence<FloatType>::StepDetails
{
    AudioGraphIOProcessor* io = nullptr;
    juce::AudioProcessorParameter* bypassParameter = nullptr;   // looked up once: it is made with the processor
    size_t firstPin = 0;                 // the step's first entry in the slab (and pinSlots): channels, then MIDI, then values
    FloatType* const* channelData = nullptr;   // the step's channels in the slab
    // Only from wideChannels up, made at prepare time. Out of line, as the double sequence's
    // scratch buffers are: a buffer keeps a table of 32 channels inline, and a project of many
    // blocks would write and free two of them for every step of both sequences at each rebuild.
    std::unique_ptr<juce::AudioBuffer<FloatType>> wideView;
    std::unique_ptr<OtherState> other;   // only where the processor is no block
    int scratchIndex = -1;               // the double sequence's: its single-precision copy, for a step with channels
};

template <typename FloatType>
GraphRenderSequence<FloatType>::GraphRenderSequence (RenderPlan&& plan)
    : ops (std::move (plan.ops)), merges (std::move (plan.merges)), mergeSources (std::move (plan.mergeSources)),
      midiRoom (std::move (plan.midiRoom)), valueRoom (std::move (plan.valueRoom)),
      pinSlots (std::move (plan.slots)), order (std::move (plan.order)), heldNodes (std::move (plan.heldNodes)),
      numAudioSlots (plan.numAudioSlots), numMidiSlots (plan.numMidiSlots), numValueSlots (plan.numValueSlots),
      merger ([this]
      {
          int widest = 1;
          for (auto& m : merges)
              widest = std::max (widest, m.numSources);
          return widest + 1;
      }())
{
    for (auto& op : ops)
    {
        if (op.kind == OpKind::delayAudio)
        {
            auto line = std::make_unique<DelayLine>();
            line->slot = op.a;
            line->delay = op.b;
            line->ring.assign ((size_t) op.b + 1, FloatType());
            line->writePos = op.b;
            op.b = (int) delayLines.size();
            delayLines.push_back (std::move (line));
        }
    }

    static_assert (sizeof (ProcessStep) == 64, "a step is meant to fill one cache line");

    // Everything a step needs of its node was read by the builder: made from the plan alone,
    // a sequence touches no node but to hold it.
    steps.reserve (plan.processes.size());
    details.reserve (plan.processes.size());
    hookLists.reserve (plan.processes.size());
    std::map<std::vector<int>, int> viewOfChannels;
    int viewWithoutChannels = -1;
    std::vector<int> viewOfStep;   // per step: its index in sharedViews, or -1
    viewOfStep.reserve (plan.processes.size());

    // One slab for every step's pointers, laid out in step order; each entry is made as the type
    // it holds (all three are plain pointers of one size). Never empty: a buffer always gets a real array.
    static_assert (sizeof (FloatType*) == sizeof (PinEntry) && sizeof (juce::MidiBuffer*) == sizeof (PinEntry)
                   && sizeof (ValueBuffer*) == sizeof (PinEntry));
    pinSlab = std::make_unique<PinEntry[]> (pinSlots.size() + 1);

    // Each step is written whole as it is made: a pass of its own over the steps of a large
    // graph would fetch them all again.
    for (auto& p : plan.processes)
    {
        auto& d = details.emplace_back();
        d.io = p.io;
        d.bypassParameter = p.bypassParameter;
        d.firstPin = (size_t) p.firstSlot;

        if (p.block == nullptr)
            d.other = std::make_unique<OtherState>();

        auto& step = steps.emplace_back();
        step.node = p.node;
        step.processor = p.processor;
        step.isBlock = p.block != nullptr;
        step.hasBypassParameter = d.bypassParameter != nullptr;
        step.numChannels = (std::int16_t) p.numAudio;
        step.pins.numMidi = (std::int16_t) p.numMidi;
        step.pins.numValues = (std::int16_t) p.numValues;
        step.pins.maskHeader = InternalPluginFrame::maskHeaderFor (step.pins.numMidi, step.pins.numValues);
        step.pinLayout = p.pinLayout;
        // Asked only of the shape such a block has (one event pin each way, no channels).
        step.passesThrough = step.isBlock && p.numAudio == 0 && p.midiIns + p.valueIns == 1 && p.midiOuts + p.valueOuts == 1
                             && dynamic_cast<const PassesDataThrough*> (p.processor) != nullptr;
        step.mayRest = step.passesThrough
                       || (step.isBlock && p.numAudio == 0 && dynamic_cast<const RestsWithoutEvents*> (p.processor) != nullptr);
        jassert (! step.isBlock || &step.block() == p.block);

        auto* pinsAt = pinSlab.get() + d.firstPin;
        d.channelData = makeEntries<FloatType*> (pinsAt, step.numChannels);
        step.pins.midi = makeEntries<juce::MidiBuffer*> (pinsAt + step.numChannels, step.pins.numMidi);
        step.pins.values = makeEntries<ValueBuffer*> (pinsAt + step.numChannels + step.pins.numMidi, step.pins.numValues);
        auto& lists = hookLists.emplace_back();
        lists.midi = MidiBuffers (step.pins.midi, step.pins.numMidi);
        lists.values = ValueBuffers (step.pins.values, step.pins.numValues);

        if (step.isBlock)
            step.pass = p.block->getPasses().template get<FloatType>();

        // Wide views would allocate when pointed elsewhere: those keep one per step. The many
        // blocks without audio share one view without channels, found without a look-up.
        if (step.isBlock && step.numChannels == 0)
        {
            if (viewWithoutChannels < 0)
            {
                viewWithoutChannels = (int) sharedViewStep.size();
                sharedViewStep.push_back (steps.size() - 1);
            }
            viewOfStep.push_back (viewWithoutChannels);
        }
        else if (step.isBlock && step.numChannels < wideChannels)
        {
            const auto* audio = pinSlots.data() + p.firstSlot;   // the plan's slots are ours now
            const auto [at, isNew] = viewOfChannels.try_emplace (std::vector<int> (audio, audio + p.numAudio), (int) sharedViewStep.size());
            if (isNew)
                sharedViewStep.push_back (steps.size() - 1);
            viewOfStep.push_back (at->second);
        }
        else
        {
            viewOfStep.push_back (-1);
        }
    }

    sharedViews = std::make_unique<juce::AudioBuffer<FloatType>[]> (sharedViewStep.size());
    rested.resize (steps.size());

    for (size_t index = 0; index < steps.size(); ++index)
    {
        auto& step = steps[index];
        step.view = viewOfStep[index] >= 0 ? &sharedViews[(size_t) viewOfStep[index]] : nullptr;
        step.mayRunUsually = step.view != nullptr && ! step.hasBypassParameter;
        step.passesThrough = step.passesThrough && step.mayRunUsually;
        step.mayRest = step.mayRest && step.mayRunUsually;

        // A block that passes its data through rests from the start: its hook is never called.
        rested[index] = step.passesThrough ? 1 : 0;
    }

    handOnCarriedMasks();
    foldValueClears();

    // A plan that was not sized gives every buffer the usual room.
    midiRoom.resize ((size_t) numMidiSlots, midiBytesPerBuffer);
    valueRoom.resize ((size_t) numValueSlots, valueDoublesPerBuffer);

    for (auto& m : merges)
    {
        mergeMidiSources.reserve (std::max (mergeMidiSources.capacity(), (size_t) m.numSources));
        mergeValueSources.reserve (std::max (mergeValueSources.capacity(), (size_t) m.numSources));
    }
}

template <typename FloatType>
GraphRenderSequence<FloatType>::~GraphRenderSequence() = default;

/*  Most blocks have a value input without a wire, whose slot is cleared just before the block
    runs: that clear goes with the block's call (in its op's `a`, unused by a process op) rather
    than taking a turn of the render's loop of its own. Slot 0, the silence, stands for none. */
template <typename FloatType>
void GraphRenderSequence<FloatType>::foldValueClears()
{
    size_t kept = 0;

    for (size_t i = 0; i < ops.size(); ++i)
    {
        auto op = ops[i];

        if (op.kind == OpKind::clearValue && op.a > 0 && i + 1 < ops.size()
            && ops[i + 1].kind == OpKind::process && ops[i + 1].a == 0)
        {
            const auto slot = op.a;
            op = ops[++i];
            op.a = slot;
        }

        ops[kept++] = op;
    }

    ops.resize (kept);
}

/*  In a chain a block's outputs are the next block's inputs: what they carry was read after the
    first block's hook, and reading it again before the next one's is a second pass over the same
    buffers. Walking the operations in order, this finds the steps whose every event pin holds
    either what the step just before left in it (the same pin bit, the slot untouched since) or
    what a clear left (nothing); the render hands such a step the mask the step before returned.
    Anything else written in between (a copy, a merge, another step) is read as before. */
template <typename FloatType>
void GraphRenderSequence<FloatType>::handOnCarriedMasks()
{
    // Per pool slot: what it holds at this point of the operations.
    constexpr long long unknown = -2, empty = -1;   // else: step index * 32 + pin bit
    std::vector<long long> midiHeld ((size_t) numMidiSlots, unknown), valueHeld ((size_t) numValueSlots, unknown);
    long long previousStep = -1;

    auto held = [&] (std::vector<long long>& pool, int slot) -> long long&
    {
        jassert (slot >= 0 && (size_t) slot < pool.size());
        return pool[(size_t) slot];
    };

    for (const auto& op : ops)
    {
        switch (op.kind)
        {
            case OpKind::clearMidi:   held (midiHeld, op.a) = empty; break;
            case OpKind::clearValue:  held (valueHeld, op.a) = empty; break;
            // A copy of nothing is nothing; of anything else, read.
            case OpKind::copyMidi:    held (midiHeld, op.b) = held (midiHeld, op.a) == empty ? empty : unknown; break;
            case OpKind::copyValue:   held (valueHeld, op.b) = held (valueHeld, op.a) == empty ? empty : unknown; break;
            case OpKind::mergeMidi:   held (midiHeld, merges[(size_t) op.b].destination) = unknown; break;
            case OpKind::mergeValue:  held (valueHeld, merges[(size_t) op.b].destination) = unknown; break;

            case OpKind::process:
            {
                auto& step = steps[(size_t) op.b];
                const auto* midiSlots = pinSlots.data() + details[(size_t) op.b].firstPin + (size_t) step.numChannels;
                const auto* valueSlots = midiSlots + step.pins.numMidi;
                const int numBits = step.pins.numMidi + step.pins.numValues;
                auto pinHeld = [&] (int bit) -> long long&
                {
                    return bit < step.pins.numMidi ? held (midiHeld, midiSlots[bit])
                                                   : held (valueHeld, valueSlots[bit - step.pins.numMidi]);
                };
                bool known = step.pins.maskHeader != 0 && numBits <= 7;
                unsigned handed = 0;

                for (int bit = 0; known && bit < numBits; ++bit)
                {
                    const auto state = pinHeld (bit);
                    if (state == previousStep * 32 + bit && previousStep >= 0)
                        handed |= 1u << bit;
                    else
                        known = state == empty;
                }

                step.handOn = (std::uint8_t) (known ? ProcessStep::handedOn | handed : 0u);

                // Its pins now hold what it leaves in them.
                for (int bit = 0; bit < numBits; ++bit)
                    pinHeld (bit) = (long long) op.b * 32 + bit;

                previousStep = op.b;
                break;
            }

            case OpKind::clearAudio:
            case OpKind::copyAudio:
            case OpKind::addAudio:
            case OpKind::delayAudio:
                break;
        }
    }
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::prepareBuffers (int newBlockSize, int numDeviceChannels, double newSampleRate)
{
    blockSize = std::max (1, newBlockSize);
    sampleRate = newSampleRate;

    renderingBuffer.setSize (numAudioSlots, blockSize);
    renderingBuffer.clear();
    currentOutput.setSize (std::max (8, numDeviceChannels), blockSize);
    currentOutput.clear();
    currentInput = nullptr;
    pieceView.setSize (numDeviceChannels >= wideChannels ? numDeviceChannels : 0, blockSize);

    midiPool.clear();
    midiPool.resize ((size_t) numMidiSlots);
    const auto reserved = chooseTradingInputs();
    for (size_t i = 0; i < midiPool.size(); ++i)
        midiPool[i].ensureSize ((size_t) reserved[i]);

    valuePool.clear();
    valuePool.resize ((size_t) numValueSlots);
    for (size_t i = 0; i < valuePool.size(); ++i)
        valuePool[i].ensureCapacity (valueRoom[i]);

    prepareInputRoom();
    splitMidi.ensureSize (midiBytesPerBuffer);
    mergeScratchMidi.ensureSize ((size_t) *std::max_element (midiRoom.begin(), midiRoom.end()));
    mergeScratchValues.ensureCapacity (*std::max_element (valueRoom.begin(), valueRoom.end()));

    for (auto& line : delayLines)
    {
        std::fill (line->ring.begin(), line->ring.end(), FloatType());
        line->readPos = 0;
        line->writePos = line->delay;
    }

    auto* const* pool = renderingBuffer.getArrayOfWritePointers();

    if constexpr (std::is_same_v<FloatType, double>)
    {
        // Only the steps with channels have one: most blocks have none.
        if (scratch.empty())
        {
            for (size_t index = 0; index < steps.size(); ++index)
                if (steps[index].numChannels > 0)
                    details[index].scratchIndex = (int) numScratch++;

            scratch = std::vector<juce::AudioBuffer<float>> (numScratch);
        }
        noChannels.setSize (0, blockSize);
    }

    for (size_t index = 0; index < steps.size(); ++index)
    {
        auto& step = steps[index];
        auto& d = details[index];

        auto* channelData = const_cast<FloatType**> (d.channelData);
        auto* midiData = const_cast<juce::MidiBuffer**> (step.pins.midi);
        auto* valueData = const_cast<ValueBuffer**> (step.pins.values);
        const auto* audioSlots = pinSlots.data() + d.firstPin;
        const auto* midiSlots = audioSlots + step.numChannels;
        const auto* valueSlots = midiSlots + step.pins.numMidi;

        for (int i = 0; i < step.numChannels; ++i)
            channelData[i] = pool[audioSlots[i]];

        // The hook's lists are views of these entries: pointing the entries points them.
        for (int i = 0; i < step.pins.numMidi; ++i)
            midiData[i] = &midiPool[(size_t) midiSlots[i]];

        for (int i = 0; i < step.pins.numValues; ++i)
            valueData[i] = &valuePool[(size_t) valueSlots[i]];

        if constexpr (std::is_same_v<FloatType, double>)
            if (step.numChannels > 0)
                scratch[(size_t) d.scratchIndex].setSize (step.numChannels, blockSize);

        if (step.numChannels >= wideChannels)
        {
            if (d.wideView == nullptr)
                d.wideView = std::make_unique<juce::AudioBuffer<FloatType>>();

            d.wideView->setSize (step.numChannels, blockSize);
        }

        if (d.other != nullptr)
        {
            // Only a node with parameters reports changes: a block keeps no room for them.
            const auto numParameters = d.io == nullptr ? step.processor->getParameters().size() : 0;
            d.other->lastParameterValues.resize ((size_t) numParameters, 0.0f);

            if (numParameters > 0)
                d.other->pendingChanges.reserve ((size_t) numParameters + 1);
        }
    }

    pointSharedViews (blockSize);
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::prepareInputRoom()
{
    // Input i's storage holds the largest room of the blocks that have an input i.
    int midiBytes[SharedInputRoom::numMidiInputs] {}, valueDoubles[SharedInputRoom::numValueInputs] {};
    int numMidi = 0, numValues = 0;

    for (const auto& step : steps)
    {
        if (! step.isBlock)
            continue;

        const auto& block = step.block();
        const int midiInputs = std::min (block.getNumInternalMidiBuffers(), SharedInputRoom::numMidiInputs);
        const int valueInputs = std::min (block.getNumInternalValueBuffers(), SharedInputRoom::numValueInputs);

        for (int i = 0; i < midiInputs; ++i)
            midiBytes[i] = std::max (midiBytes[i], block.getInputMidiRoom());
        for (int i = 0; i < valueInputs; ++i)
            valueDoubles[i] = std::max (valueDoubles[i], block.getInputValueRoom());

        numMidi = std::max (numMidi, midiInputs);
        numValues = std::max (numValues, valueInputs);
    }

    inputRoom.prepare (midiBytes, numMidi, valueDoubles, numValues);
}

/*  A block's MIDI input may trade storage with the pool buffer feeding it (the whole block's
    window handed over, not copied) only while every storage either of them can hold keeps the
    room of both: storage moves on with each trade and never shrinks on the audio thread. A
    block's buffers can be grown only while it is held, never from here: another sequence may be
    running it. So a pool buffer trades only with inputs of one room, at least its own, and is
    made with that room: every storage passed around among them then holds it. An input's
    storage holds its room (the block keeps it so) and the pool's theirs, in every sequence.
    Returns the bytes to reserve per pool buffer. Message thread. */
template <typename FloatType>
std::vector<int> GraphRenderSequence<FloatType>::chooseTradingInputs()
{
    struct Input { int slot, room; size_t step; int index; };
    std::vector<Input> inputs;

    for (size_t index = 0; index < steps.size(); ++index)
    {
        auto& step = steps[index];
        step.tradingMidiIns = 0;

        if (! step.isBlock)
            continue;

        const auto& block = step.block();
        const int room = block.getInputMidiRoom();
        const int count = std::min ({ (int) step.pins.numMidi, block.getNumMidiIns(), 16 });
        const auto* midiSlots = pinSlots.data() + details[index].firstPin + (size_t) step.numChannels;

        for (int i = 0; i < count; ++i)
            if (room >= midiRoom[(size_t) midiSlots[i]])
                inputs.push_back ({ midiSlots[i], room, index, i });
    }

    // Per pool buffer, the room most of its inputs have (the larger on a tie).
    std::sort (inputs.begin(), inputs.end(), [] (const Input& a, const Input& b)
               { return a.slot != b.slot ? a.slot < b.slot : a.room < b.room; });

    std::vector<int> reserved (midiRoom);

    for (size_t first = 0; first < inputs.size();)
    {
        const int slot = inputs[first].slot;
        size_t end = first, best = first, bestCount = 0;

        for (size_t run = first; run < inputs.size() && inputs[run].slot == slot;)
        {
            size_t next = run;
            while (next < inputs.size() && inputs[next].slot == slot && inputs[next].room == inputs[run].room)
                ++next;
            if (next - run >= bestCount)
            {
                best = run;
                bestCount = next - run;
            }
            end = run = next;
        }

        for (size_t k = best; k < best + bestCount; ++k)
            steps[inputs[k].step].tradingMidiIns |= (std::uint16_t) (1u << inputs[k].index);

        reserved[(size_t) slot] = std::max (reserved[(size_t) slot], inputs[best].room);
        first = end;
    }

    return reserved;
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::pointSharedViews (int numSamples) noexcept
{
    // Below wideChannels a view keeps its channel table inline: pointing it never allocates.
    for (size_t v = 0; v < sharedViewStep.size(); ++v)
    {
        const auto& step = steps[sharedViewStep[v]];
        sharedViews[v].setDataToReferTo (const_cast<FloatType**> (details[sharedViewStep[v]].channelData), step.numChannels, numSamples);
    }

    sharedViewSamples = numSamples;
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::releaseBuffers()
{
    renderingBuffer.setSize (1, 1);
    currentOutput.setSize (1, 1);
    currentInput = nullptr;
    midiPool.clear();
    valuePool.clear();
    blockSize = 0;
    sharedViewSamples = -1;   // they show freed channels until the next prepare points them again

    for (size_t index = 0; index < steps.size(); ++index)
    {
        auto& step = steps[index];
        std::fill_n (const_cast<FloatType**> (details[index].channelData), step.numChannels, nullptr);
        std::fill_n (const_cast<juce::MidiBuffer**> (step.pins.midi), step.pins.numMidi, nullptr);
        std::fill_n (const_cast<ValueBuffer**> (step.pins.values), step.pins.numValues, nullptr);
    }
}

//==============================================================================
template <typename FloatType>
void GraphRenderSequence<FloatType>::perform (juce::AudioBuffer<FloatType>& buffer, juce::MidiBuffer& midi,
                                              PiecePlayHead* playHead) noexcept
{
    DEDUVAVE_ASSERT_AUDIO_THREAD;
    const auto numSamples = buffer.getNumSamples();

    // Never cut into empty pieces: a sequence without a usable size renders nothing.
    if (blockSize <= 0 || numSamples <= 0)
        return;

    // Blocks writing into the pool find each buffer's room here, and take their inputs into a
    // storage they share.
    const EventCapacity::PoolRooms rooms (midiPool.data(), (int) midiPool.size(), midiRoom.data());
    const SharedInputRoom::Use sharedInputs (inputRoom);

    if (numSamples <= blockSize)
    {
        performBlock (buffer, midi, playHead);
        return;
    }

    const auto numChannels = buffer.getNumChannels();
    const auto wide = numChannels >= wideChannels && numChannels <= pieceView.getNumChannels();

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto length = std::min (blockSize, numSamples - start);
        EventMerge::copyWindow (splitMidi, midi, start, length);

        if (playHead != nullptr)
            playHead->setPieceOffset (start, sampleRate);

        if (wide)
        {
            performBlock (pointView (pieceView, buffer.getArrayOfWritePointers(), numChannels, start, length), splitMidi, playHead);
        }
        else
        {
            juce::AudioBuffer<FloatType> piece (buffer.getArrayOfWritePointers(), numChannels, start, length);
            performBlock (piece, splitMidi, playHead);
        }
    }

    if (playHead != nullptr)
        playHead->setPieceOffset (0, sampleRate);
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::performBlock (juce::AudioBuffer<FloatType>& buffer, const juce::MidiBuffer& midi,
                                                   PiecePlayHead* playHead) noexcept
{
    const auto n = buffer.getNumSamples();
    currentInput = &buffer;
    blockElapsedMs = sampleRate > 0.0 ? (float) (n * 1000.0 / sampleRate) : 0.0f;

    // Given once to every processor rather than checked per step: one field less in each step.
    if (! playHeadGiven || givenPlayHead != playHead)
    {
        for (auto& step : steps)
            step.processor->setPlayHead (playHead);
        givenPlayHead = playHead;
        playHeadGiven = true;
    }
    currentOutput.setSize (std::max (1, buffer.getNumChannels()), n, false, false, true);
    currentOutput.clear();

    if (n != sharedViewSamples)
        pointSharedViews (n);

    auto* const* channels = renderingBuffer.getArrayOfWritePointers();
    std::uint32_t handed = 0;   // what the last step's event pins carry after it ran; 0 not known

    for (auto& op : ops)
    {
        // Most operations are a node's call: tested before the switch's jump.
        if (op.kind == OpKind::process)
        {
            prefetchStep ((size_t) op.b + prefetchDistance);

            if (op.a != 0)
                valuePool[(size_t) op.a].clearQuick();

            handed = process (steps[(size_t) op.b], n, midi, handed);
            continue;
        }

        switch (op.kind)
        {
            case OpKind::clearAudio:  juce::FloatVectorOperations::clear (channels[op.a], n); break;
            case OpKind::copyAudio:   juce::FloatVectorOperations::copy (channels[op.b], channels[op.a], n); break;
            case OpKind::addAudio:    juce::FloatVectorOperations::add (channels[op.b], channels[op.a], n); break;

            case OpKind::delayAudio:
            {
                auto& line = *delayLines[(size_t) op.b];
                auto* data = channels[line.slot];
                const auto ringSize = (int) line.ring.size();

                for (int i = 0; i < n; ++i)
                {
                    line.ring[(size_t) line.writePos] = data[i];
                    data[i] = line.ring[(size_t) line.readPos];
                    if (++line.readPos == ringSize)  line.readPos = 0;
                    if (++line.writePos == ringSize) line.writePos = 0;
                }
                break;
            }

            case OpKind::clearMidi:   midiPool[(size_t) op.a].clear(); break;
            case OpKind::copyMidi:    EventMerge::copy (midiPool[(size_t) op.b], midiPool[(size_t) op.a]); break;

            case OpKind::mergeMidi:
            {
                auto& m = merges[(size_t) op.b];
                mergeMidiSources.clear();
                for (int i = 0; i < m.numSources; ++i)
                    mergeMidiSources.push_back (&midiPool[(size_t) mergeSources[(size_t) (m.firstSource + i)]]);
                merger.merge (midiPool[(size_t) m.destination], mergeScratchMidi, mergeMidiSources.data(),
                              (int) mergeMidiSources.size(), n);
                break;
            }

            case OpKind::clearValue:  valuePool[(size_t) op.a].clearQuick(); break;
            case OpKind::copyValue:
                // Most value wires carry nothing in most blocks: their copy only empties its buffer.
                if (valuePool[(size_t) op.a].getUsed() == 0)
                    valuePool[(size_t) op.b].clearQuick();
                else if (op.a != op.b)
                    valuePool[(size_t) op.b].copyFrom (valuePool[(size_t) op.a]);
                break;

            case OpKind::mergeValue:
            {
                auto& m = merges[(size_t) op.b];
                mergeValueSources.clear();
                for (int i = 0; i < m.numSources; ++i)
                    mergeValueSources.push_back (&valuePool[(size_t) mergeSources[(size_t) (m.firstSource + i)]]);
                merger.merge (valuePool[(size_t) m.destination], mergeScratchValues, mergeValueSources.data(),
                              (int) mergeValueSources.size(), n);
                break;
            }

            case OpKind::process:
                break;
        }
    }

    for (int i = 0; i < buffer.getNumChannels(); ++i)
    {
        if (currentOutput.hasBeenCleared())
            buffer.clear (i, 0, n);
        else if (i < currentOutput.getNumChannels())
            buffer.copyFrom (i, 0, currentOutput, i, 0, n);
    }

    currentInput = nullptr;
}

/*  The steps run in order, but each one's node and processor sit wherever they were allocated. Asking
    for a later step's lines now lets the memory system fetch them while this step runs, instead of
    every step waiting on its own. Inline: out of line, the compiler finds that a call whose only
    work is prefetching changes nothing it can see, and drops the call. */
template <typename FloatType>
forcedinline void GraphRenderSequence<FloatType>::prefetchStep (size_t index) const noexcept
{
    if (index >= steps.size())
        return;

    const auto& step = steps[index];

    // A block that passes its data through is neither asked whether it is suspended nor called:
    // the render reads only its frame's line. Nor, most likely, is one that rested last time
    // (most blocks of a large setup get no event in most callbacks).
    if (rested[index] != 0)
    {
        __builtin_prefetch (step.block().getFrameStateAddress());
        return;
    }

    const auto* processor = reinterpret_cast<const char*> (step.processor);

    // A block's node flags and suspension share its frame's line, and the block type's own first
    // members follow it; another node keeps its flags itself, and is asked whether it is
    // suspended in a line of its processor's. A block type's own pass reads no vtable.
    if (step.isBlock)
    {
        if (InternalPlugin::readsVtable (step.pass))
            __builtin_prefetch (processor);

        const auto* frameLine = static_cast<const char*> (step.block().getFrameStateAddress());
        __builtin_prefetch (frameLine);
        __builtin_prefetch (frameLine + 64);

        // A value block reads its inputs' last values and staged bits every pass.
        if (step.pins.numValues > 0)
            __builtin_prefetch (step.block().getPassStateAddress());
    }
    else
    {
        __builtin_prefetch (processor);            // the vtable pointer
        __builtin_prefetch (processor + 64);       // the suspended flag
        __builtin_prefetch (step.node->getOwnHotFlagsAddress());
    }
}

//==============================================================================
/*  The usual block in one straight line: its own view, the layout this sequence was built for,
    not bypassed, no inbound MIDI waiting, not suspended, in the sequence's precision. `handed`:
    what the step before left its pins carrying (0 not known); returns the same of this step. */
template <typename FloatType>
forcedinline std::uint32_t GraphRenderSequence<FloatType>::process (ProcessStep& step, int numSamples, const juce::MidiBuffer& hostMidi,
                                                                    std::uint32_t handed) noexcept
{
    if (step.mayRunUsually)
    {
        auto& block = step.block();
        const auto flags = block.getNodeFlags().load();   // the node's flags and the frame's, in one word

        // What the pins carry before the hook, when the step before told it (0: the frame reads them).
        std::uint32_t carriedIn = 0;
        if (const std::uint32_t handOn = step.handOn; handOn != 0 && (handed != 0 || handOn == ProcessStep::handedOn))
            carriedIn = step.pins.maskHeader | (handed & handOn & ProcessStep::handedPins);

        // A block that passes its data through passes the same suspended or not, in either
        // precision, and its hook does nothing: none of that is asked of its own lines, nor is it
        // called (no events of its own to refuse). The same holds for a block that does nothing
        // without events, while its pins carry none. One test of the step for both.
        if (step.mayRest)
        {
            auto& restedLast = rested[(size_t) (&step - steps.data())];
            restedLast = InternalPluginFrame::isUsual (flags, step.pinLayout) && (step.passesThrough || carriesNothing (step.pins, carriedIn));

            if (restedLast)
                return block.passUsualBlockInGraph (step.pins, blockElapsedMs, flags, carriedIn);
        }

        // Suspended: the frame's copy of the library's flag, in the word just read.
        if (InternalPluginFrame::isUsualAndRunning (flags, step.pinLayout)
            && (std::is_same_v<FloatType, float> || block.isUsingDoublePrecision()))
        {
            jassert (! block.isSuspended());   // suspended around InternalPlugin::suspendProcessing()

            const EventCapacity::Target refusals (step.node->getRefusalCounter());

            // What the step before left in it: the channels may have been written since, through
            // the pool, and a view that says it is clear would be believed.
            auto& audio = *step.view;
            audio.setNotClear();

            auto& lists = hookListsOf (step);
            const auto carriedOut = block.processUsualBlockInGraph (step.pass, audio, lists.midi, lists.values, step.pins, blockElapsedMs,
                                                                    flags, step.tradingMidiIns, carriedIn);

            // What the block's inputs borrowed for its pass goes back before the next block's.
            if (inputRoom.isLent())
                block.takeBackLentInputs (inputRoom);

            return carriedOut;
        }
    }

    processAny (step, numSamples, hostMidi);
    return 0;
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::processAny (ProcessStep& step, int numSamples, const juce::MidiBuffer& hostMidi) noexcept
{
    const EventCapacity::Target refusals (step.node->getRefusalCounter());

    // The channel pointers were taken from the pool at prepare time (it is not resized after).
    if (step.view != nullptr)
    {
        // What the step before left in it: the channels may have been written since, through
        // the pool, and a view that says it is clear would be believed.
        auto& audio = *step.view;
        audio.setNotClear();
        processWith (step, audio, hostMidi);
    }
    else if (step.numChannels < wideChannels)
    {
        juce::AudioBuffer<FloatType> audio (detailsOf (step).channelData, step.numChannels, numSamples);
        processWith (step, audio, hostMidi);
    }
    else
    {
        processWith (step, pointView (*detailsOf (step).wideView, detailsOf (step).channelData, step.numChannels, 0, numSamples), hostMidi);
    }
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::processWith (ProcessStep& step, juce::AudioBuffer<FloatType>& audio,
                                                  const juce::MidiBuffer& hostMidi) noexcept
{
    auto& processor = *step.processor;

    // Found without reading the node: for a block, an address in its frame's line.
    auto& flags = step.isBlock ? step.block().getNodeFlags() : step.node->getHotFlags();

    // The usual case in one comparison: the layout this sequence was built for, not bypassed,
    // no inbound MIDI waiting (the frame's own flags are its business).
    if ((flags.load() & NodeHotFlags::nodeMask) != NodeHotFlags::usualFor (step.pinLayout))
    {
        processUnusual (step, flags, audio, hostMidi);
        return;
    }

    if (processor.isSuspended())
    {
        audio.clear();
        return;
    }

    const auto bypassed = step.hasBypassParameter && detailsOf (step).bypassParameter->getValue() != 0.0f;   // NaN counts as bypassed too

    if (step.isBlock)
        processBlock (step, audio, bypassed);
    else
        processOther (step, audio, bypassed, hostMidi);
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::processUnusual (ProcessStep& step, NodeHotFlags& flags, juce::AudioBuffer<FloatType>& audio,
                                                     const juce::MidiBuffer& hostMidi) noexcept
{
    auto& processor = *step.processor;

    if (flags.hasInboundMidi())
        step.node->takeInboundMidi (step.pins.midi, step.pins.numMidi);

    if (processor.isSuspended())
    {
        audio.clear();
        return;
    }

    // Pins changed since this sequence was built: the block stays silent until the next one.
    if (flags.getPinLayout() != step.pinLayout)
    {
        silence (step, audio);
        return;
    }

    const auto bypassed = step.hasBypassParameter ? detailsOf (step).bypassParameter->getValue() != 0.0f   // NaN counts as bypassed too
                                                  : flags.isBypassed();

    if (step.isBlock)
        processBlock (step, audio, bypassed);
    else
        processOther (step, audio, bypassed, hostMidi);
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::silence (ProcessStep& step, juce::AudioBuffer<FloatType>& audio) noexcept
{
    // Output pin j shares slot j with input pin j: what arrived must not pass as output.
    const auto n = audio.getNumSamples();
    audio.clear();

    for (int i = 0; i < step.pins.numMidi; ++i)
        MidiBufferWriter::removeWindow (*step.pins.midi[i], 0, n);

    for (int i = 0; i < step.pins.numValues; ++i)
        step.pins.values[i]->removeWindow (0.0, n);
}

template <typename FloatType>
juce::AudioBuffer<float>& GraphRenderSequence<FloatType>::toSinglePrecision (ProcessStep& step, juce::AudioBuffer<FloatType>& audio) noexcept
{
    const auto n = audio.getNumSamples();
    auto& scratch = scratchOf (step);

    // Handed over whole rather than through a view, which from 32 channels up would allocate.
    if (scratch.getNumSamples() != n)
    {
        scratch.setNotClear();
        scratch.setSize (audio.getNumChannels(), n, false, false, true);
    }

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        auto* dest = scratch.getWritePointer (c);
        const auto* src = audio.getReadPointer (c);
        for (int i = 0; i < n; ++i)
            dest[i] = (float) src[i];
    }

    return scratch;
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::fromSinglePrecision (ProcessStep& step, juce::AudioBuffer<FloatType>& audio) noexcept
{
    const auto n = audio.getNumSamples();

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        auto* dest = audio.getWritePointer (c);
        const auto* src = scratchOf (step).getReadPointer (c);
        for (int i = 0; i < n; ++i)
            dest[i] = (FloatType) src[i];
    }
}

/*  A block that works in single precision gets a single-precision copy of its audio in the double
    sequence; its MIDI and value pins are the same buffers either way, so they always flow. */
template <typename FloatType>
void GraphRenderSequence<FloatType>::processBlock (ProcessStep& step, juce::AudioBuffer<FloatType>& audio, bool bypassed) noexcept
{
    auto& block = step.block();
    auto& lists = hookListsOf (step);

    const auto run = [&] (auto& buffer)
    {
        if (bypassed)
            block.processBlockBypassed (buffer, lists.midi, lists.values);
        else
            block.processBlockInGraph (buffer, lists.midi, lists.values, step.pins, blockElapsedMs, step.tradingMidiIns);
    };

    if constexpr (std::is_same_v<FloatType, double>)
    {
        if (! block.isUsingDoublePrecision())
        {
            run (toSinglePrecision (step, audio));
            fromSinglePrecision (step, audio);
        }
        else
        {
            run (audio);
        }
    }
    else
    {
        run (audio);
    }

    if (inputRoom.isLent())
        block.takeBackLentInputs (inputRoom);
}

template <typename FloatType>
void GraphRenderSequence<FloatType>::callOther (ProcessStep& step, juce::AudioBuffer<FloatType>& audio, bool bypassed,
                                                const juce::MidiBuffer& hostMidi) noexcept
{
    auto& midi = hookListsOf (step).midi.isEmpty() ? noMidi : *hookListsOf (step).midi.getUnchecked (0);
    auto& processor = *step.processor;
    auto* io = detailsOf (step).io;

    if (io != nullptr)
    {
        if constexpr (std::is_same_v<FloatType, double>)
        {
            if (! processor.isUsingDoublePrecision())
            {
                auto& single = toSinglePrecision (step, audio);
                io->processBlockInGraph (single, midi, AudioGraphIOProcessor::DeviceAudio<float> { nullptr, nullptr, &hostMidi });
                fromSinglePrecision (step, audio);
                return;
            }
        }

        io->processBlockInGraph (audio, midi, AudioGraphIOProcessor::DeviceAudio<FloatType> { currentInput, &currentOutput, &hostMidi });
        return;
    }

    if constexpr (std::is_same_v<FloatType, double>)
    {
        if (! processor.isUsingDoublePrecision())
        {
            auto& single = toSinglePrecision (step, audio);
            if (bypassed) processor.processBlockBypassed (single, midi);
            else          processor.processBlock (single, midi);
            fromSinglePrecision (step, audio);
            return;
        }
    }

    if (bypassed) processor.processBlockBypassed (audio, midi);
    else          processor.processBlock (audio, midi);
}

/*  Hosted plug-ins and device nodes. A hosted plug-in's two value inputs set a parameter (index
    pin, then value pin; index -1 selects the program) and its two value outputs report, in pairs,
    each parameter that changed since the previous block and a program change. */
template <typename FloatType>
void GraphRenderSequence<FloatType>::processOther (ProcessStep& step, juce::AudioBuffer<FloatType>& audio, bool bypassed,
                                                   const juce::MidiBuffer& hostMidi) noexcept
{
    auto& processor = *step.processor;
    auto& node = *step.node;
    auto& d = *detailsOf (step).other;
    const auto& parameters = processor.getParameters();
    const auto numParameters = std::min (parameters.size(), (int) d.lastParameterValues.size());
    const auto n = audio.getNumSamples();
    const auto rate = processor.getSampleRate();
    const auto activityOn = node.portsActivityEnabled.load (std::memory_order_relaxed);
    const auto hasValues = hookListsOf (step).values.size() == 2;

    if (numParameters > 0 && hasValues)
    {
        for (int k = 0; k < numParameters; ++k)
        {
            const auto v = parameters.getUnchecked (k)->getValue();

            if (! std::isnan (v) && v != d.lastParameterValues[(size_t) k])
            {
                d.lastParameterValues[(size_t) k] = v;
                d.pendingChanges.emplace_back (k, (double) v);
            }
        }

        const auto program = processor.getCurrentProgram();

        if ((float) program != (float) d.lastProgram)
        {
            d.lastProgram = program;
            d.pendingChanges.emplace_back (-1, (double) program);
        }

        const auto& indices = *hookListsOf (step).values.getUnchecked (0);
        const auto& values = *hookListsOf (step).values.getUnchecked (1);
        const auto numIndices = indices.getNumEvents();

        for (int j = 0; j < values.getNumEvents(); ++j)
        {
            const auto rawIndex = j < numIndices ? indices.getValue (j)
                                : numIndices > 0 ? indices.getValue (numIndices - 1)
                                                 : (double) d.lastParameterIndex;
            const auto index = juce::jlimit (-1, numParameters - 1, std::isnan (rawIndex) ? 0 : (int) rawIndex);
            const auto value = values.getValue (j);

            if (index < 0)
            {
                const auto numPrograms = processor.getNumPrograms();

                if (numPrograms > 0 && ! std::isnan (value))
                    processor.setCurrentProgram (juce::jlimit (0, numPrograms - 1, (int) value));
            }
            else if (! std::isnan (value))
            {
                parameters.getUnchecked (index)->setValue ((float) juce::jlimit (0.0, 1.0, value));
            }
        }

        if (numIndices > 0 && ! std::isnan (indices.getValue (numIndices - 1)))
            d.lastParameterIndex = (int) indices.getValue (numIndices - 1);

        if (activityOn)
        {
            const auto first = processor.acceptsMidi() ? 1 : 0;
            node.updatePinActivity (first,     true, numIndices > 0, n, rate);
            node.updatePinActivity (first + 1, true, values.getNumEvents() > 0, n, rate);
        }
    }

    if (activityOn && processor.acceptsMidi() && ! hookListsOf (step).midi.isEmpty())
        node.updatePinActivity (0, true, ! hookListsOf (step).midi.getUnchecked (0)->isEmpty(), n, rate);

    callOther (step, audio, bypassed, hostMidi);

    if (hasValues)
    {
        auto& indicesOut = *hookListsOf (step).values.getUnchecked (0);
        auto& valuesOut = *hookListsOf (step).values.getUnchecked (1);
        indicesOut.clearQuick();
        valuesOut.clearQuick();

        for (auto& change : d.pendingChanges)
        {
            const auto index = (double) change.first;
            indicesOut.addEvent (index, indicesOut.getNumEvents() > 0 ? indicesOut.getTime (indicesOut.getNumEvents() - 1) + 1.0 : 0.0);
            valuesOut.addEvent (change.second, valuesOut.getNumEvents() > 0 ? valuesOut.getTime (valuesOut.getNumEvents() - 1) + 1.0 : 0.0);
        }

        d.pendingChanges.clear();

        if (activityOn)
        {
            const auto first = processor.producesMidi() ? 1 : 0;
            node.updatePinActivity (first,     false, indicesOut.getNumEvents() > 0, n, rate);
            node.updatePinActivity (first + 1, false, valuesOut.getNumEvents() > 0, n, rate);
        }
    }

    if (activityOn && processor.producesMidi() && ! hookListsOf (step).midi.isEmpty())
        node.updatePinActivity (0, false, ! hookListsOf (step).midi.getUnchecked (0)->isEmpty(), n, rate);
}

template <typename FloatType>
juce::String GraphRenderSequence<FloatType>::describe() const
{
    static const char* names[] = { "clearAudio", "copyAudio", "addAudio", "delayAudio", "clearMidi", "copyMidi",
                                   "mergeMidi", "clearValue", "copyValue", "mergeValue", "process" };
    juce::StringArray lines;

    for (auto& op : ops)
    {
        juce::String line (names[(int) op.kind]);

        if (op.kind == OpKind::process && op.a != 0)
        {
            // As the plan had it: the value clear folded into the call, on a line of its own.
            lines.add (juce::String (names[(int) OpKind::clearValue]) + " " + juce::String (op.a) + " 0");
        }

        if (op.kind == OpKind::process)
        {
            auto& step = steps[(size_t) op.b];
            line << " " << step.processor->getName() << " audio";
            const auto* slot = pinSlots.data() + details[(size_t) op.b].firstPin;
            for (int i = 0; i < step.numChannels; ++i) line << " " << *slot++;
            line << " midi";
            for (int i = 0; i < step.pins.numMidi; ++i) line << " " << *slot++;
            line << " value";
            for (int i = 0; i < step.pins.numValues; ++i) line << " " << *slot++;
        }
        else if (op.kind == OpKind::mergeMidi || op.kind == OpKind::mergeValue)
        {
            auto& m = merges[(size_t) op.b];
            line << " into " << m.destination << " from";
            for (int i = 0; i < m.numSources; ++i) line << " " << mergeSources[(size_t) (m.firstSource + i)];
        }
        else if (op.kind == OpKind::delayAudio)
        {
            line << " " << delayLines[(size_t) op.b]->slot << " by " << delayLines[(size_t) op.b]->delay;
        }
        else
        {
            line << " " << op.a << " " << op.b;
        }

        lines.add (line);
    }

    return lines.joinIntoString ("\n");
}

template class GraphRenderSequence<float>;
template class GraphRenderSequence<double>;

} // namespace deduvave

