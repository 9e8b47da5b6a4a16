#include "engine/graph/RenderSequenceBuilder.h"

#include <algorithm>
#include <functional>

#include "engine/graph/AudioGraphIOProcessor.h"
#include "engine/block/InternalPlugin.h"

namespace deduvave
{

using OpKind = RenderPlan::OpKind;

namespace
{
    /** Node to list position, in one flat table at most half full (open addressing): the wire
        records name their far node by address. */
    class NodePositions
    {
    public:
        explicit NodePositions (const juce::ReferenceCountedArray<GraphNode>& nodes)
        {
            size_t size = 16;
            while (size < (size_t) nodes.size() * 2)
                size <<= 1;

            mask = size - 1;
            entries.assign (size, Entry {});

            for (int i = 0; i < nodes.size(); ++i)
            {
                auto h = slotOf (nodes.getObjectPointerUnchecked (i));
                while (entries[h].node != nullptr)
                    h = (h + 1) & mask;
                entries[h] = { nodes.getObjectPointerUnchecked (i), i };
            }
        }

        int find (const GraphNode* node) const noexcept
        {
            for (auto h = slotOf (node);; h = (h + 1) & mask)
            {
                if (entries[h].node == node)     return entries[h].index;
                if (entries[h].node == nullptr)  return -1;
            }
        }

    private:
        struct Entry
        {
            const GraphNode* node = nullptr;
            int index = -1;
        };

        size_t slotOf (const GraphNode* node) const noexcept
        {
            auto v = (std::uint64_t) reinterpret_cast<std::uintptr_t> (node);
            v ^= v >> 29;
            v *= 0xbf58476d1ce4e5b9ull;
            return (size_t) (v ^ (v >> 32)) & mask;
        }

        std::vector<Entry> entries;
        size_t mask = 0;
    };
}

RenderPlan RenderSequenceBuilder::build (const juce::ReferenceCountedArray<GraphNode>& nodes,
                                         const std::function<void (GraphNode&)>& beforeReading)
{
    RenderSequenceBuilder builder (nodes, beforeReading);
    return std::move (builder.plan);
}

RenderSequenceBuilder::RenderSequenceBuilder (const juce::ReferenceCountedArray<GraphNode>& n,
                                              const std::function<void (GraphNode&)>& before)
    : nodes (n), beforeReading (before)
{
    const auto numNodes = nodes.size();

    readNodes();
    findWires();

    stepOf.assign ((size_t) numNodes, -1);
    delays.assign ((size_t) numNodes, 0);
    dueFirst.assign ((size_t) numNodes + 1, -1);
    plan.processes.reserve ((size_t) numNodes);   // grown step by step, each move would touch them all again

    // The order as node indices: every later table is indexed by position, never searched.
    const auto order = orderNodes();

    for (int step = 0; step < (int) order.size(); ++step)
        stepOf[(size_t) order[(size_t) step]] = step;

    indexInputs();

    for (int step = 0; step < numNodes; ++step)
    {
        if (facts[(size_t) order[(size_t) step]].rendered)
            createOpsForNode (order[(size_t) step], step);
        freeSlotsDueAt (step);
    }

    plan.numAudioSlots = (int) pools[audioPool].slots.size();
    plan.numMidiSlots  = (int) pools[midiPool].slots.size();
    plan.numValueSlots = (int) pools[valuePool].slots.size();
}

//==============================================================================
/*  The one pass that reads the nodes themselves: everything later works on what it wrote. */
void RenderSequenceBuilder::readNodes()
{
    const auto numNodes = nodes.size();
    facts.resize ((size_t) numNodes);
    processOf.resize ((size_t) numNodes);
    recordStart.resize ((size_t) numNodes + 1);
    auto held = std::make_shared<std::vector<GraphNode::Ptr>>();
    held->reserve ((size_t) numNodes);

    for (int i = 0; i < numNodes; ++i)
    {
        auto* node = nodes.getObjectPointerUnchecked (i);

        if (beforeReading != nullptr)
            beforeReading (*node);

        auto* processor = node->getProcessor();
        auto* block = node->getInternalPlugin();
        auto* io = node->getIOProcessor();
        auto& f = facts[(size_t) i];
        auto& p = processOf[(size_t) i];

        held->emplace_back (node);
        f.uid = node->nodeID.uid;
        f.numIns = processor->getTotalNumInputChannels();
        f.numOuts = processor->getTotalNumOutputChannels();
        f.latency = processor->getLatencySamples();
        f.isBlock = block != nullptr;
        f.rendered = block == nullptr || ! block->standsInForOtherPins();

        p.node = node;
        p.processor = processor;
        p.block = block;
        p.io = io;
        p.bypassParameter = processor->getBypassParameter();
        p.eventRoomScale = node->eventRoomScale;

        if (block != nullptr)
        {
            // The counts this plan is laid out for are the ones the frame numbers pins by.
            block->refreshPinLayout();
            p.midiIns = f.midiIns = (short) block->getNumMidiIns();
            p.midiOuts = f.midiOuts = (short) block->getNumMidiOuts();
            p.valueIns = f.valueIns = (short) block->getNumValueIns();
            p.valueOuts = f.valueOuts = (short) block->getNumValueOuts();
            p.heldMidiRoom = block->getInputMidiRoom();
            p.heldValueRoom = block->getInputValueRoom();
        }
        else
        {
            const auto accepts = processor->acceptsMidi(), produces = processor->producesMidi();
            p.midiIns = accepts ? 1 : 0;
            p.midiOuts = produces ? 1 : 0;
            p.valueIns = (short) (io != nullptr ? io->getNumValueIns() : 2);
            p.valueOuts = (short) (io != nullptr ? io->getNumValueOuts() : 2);

            // One MIDI slot always; two value slots for a hosted plug-in and a device node with
            // value inputs, two outputs only for one with value outputs alone.
            f.midiHeld = accepts || produces;
            f.valueIns = (short) (io == nullptr || p.valueIns > 0 ? 2 : 0);
            f.valueOuts = (short) (io == nullptr || p.valueIns > 0 || p.valueOuts > 0 ? 2 : 0);
        }

        p.pinLayout = (std::uint16_t) node->getPinLayout();

        recordStart[(size_t) i] = (int) records.size();
        for (auto& r : node->inputs)
            records.push_back ({ r.otherNode, r.otherChannel, r.thisChannel });
    }

    recordStart[(size_t) numNodes] = (int) records.size();
    plan.heldNodes = std::move (held);
}

void RenderSequenceBuilder::findWires()
{
    if (records.empty())
        return;

    const NodePositions positions (nodes);
    wireSource.resize (records.size());

    for (size_t k = 0; k < records.size(); ++k)
        wireSource[k] = positions.find (records[k].otherNode);
}

/*  Each node in list order goes just before the first already placed node it feeds (directly or
    through any path), or at the end when it feeds none. Instead of searching the placed nodes for
    every new one, every unplaced node keeps `firstFed`: the earliest placed node it feeds. Placing
    Y before A only changes that value for the unplaced nodes that feed Y and whose value was A:
    it becomes Y. Those nodes are found by walking upstream from Y, and the walk stops at every node
    whose value is not A (its own feeders then have earlier values too). In a graph without loops
    this gives exactly the order of the insertion rule. */
std::vector<int> RenderSequenceBuilder::orderNodes()
{
    const auto numNodes = nodes.size();
    constexpr int none = -1;
    std::vector<int> firstFed ((size_t) numNodes, none), next ((size_t) numNodes, none), prev ((size_t) numNodes, none);
    std::vector<char> placed ((size_t) numNodes, 0);
    std::vector<int> stack;
    int head = none, tail = none;

    auto pushFeeders = [&] (int node)
    {
        for (auto k = recordStart[(size_t) node]; k < recordStart[(size_t) node + 1]; ++k)
            if (const auto source = wireSource[(size_t) k]; source >= 0 && source != node)
                stack.push_back (source);
    };

    for (int y = 0; y < numNodes; ++y)
    {
        const auto anchor = firstFed[(size_t) y];

        if (anchor == none)
        {
            prev[(size_t) y] = tail;
            if (tail != none) next[(size_t) tail] = y; else head = y;
            tail = y;
        }
        else
        {
            const auto before = prev[(size_t) anchor];
            prev[(size_t) y] = before;
            next[(size_t) y] = anchor;
            prev[(size_t) anchor] = y;
            if (before != none) next[(size_t) before] = y; else head = y;
        }

        placed[(size_t) y] = 1;

        if (wireSource.empty())
            continue;

        pushFeeders (y);

        while (! stack.empty())
        {
            const auto s = stack.back();
            stack.pop_back();

            if (placed[(size_t) s] || firstFed[(size_t) s] != anchor)
                continue;

            firstFed[(size_t) s] = y;
            pushFeeders (s);
        }
    }

    std::vector<int> order;
    order.reserve ((size_t) numNodes);
    plan.order.reserve ((size_t) numNodes);

    for (auto i = head; i != none; i = next[(size_t) i])
    {
        order.push_back (i);
        if (facts[(size_t) i].rendered)
            plan.order.push_back (nodes.getObjectPointerUnchecked (i));
    }

    return order;
}

/*  The wires that carry, bucketed by destination: each pin's sources in the order of the sorted
    wire list (source node ID, then channel), each once. Then the outputs they read, numbered by
    source node and channel, and each output's readers, latest step first. A wire between kinds
    (only a mutable one can be), from a negative channel or into a pin its node lacks carries
    nothing: a slot number of one pool never addresses another. */
void RenderSequenceBuilder::indexInputs()
{
    const auto numNodes = nodes.size();
    inputStart.assign ((size_t) numNodes + 1, 0);

    if (wireSource.empty())
        return;

    for (int i = 0; i < numNodes; ++i)
    {
        const auto first = inputs.size();
        inputStart[(size_t) i] = (int) first;

        for (auto k = recordStart[(size_t) i]; k < recordStart[(size_t) i + 1]; ++k)
        {
            const auto source = wireSource[(size_t) k];
            const auto& r = records[(size_t) k];

            if (source >= 0 && r.otherChannel >= 0 && poolFor (r.otherChannel) == poolFor (r.thisChannel)
                 && isValidInputPin (i, r.thisChannel))
                inputs.push_back ({ r.thisChannel, source, r.otherChannel, -1 });
        }

        const auto begin = inputs.begin() + (std::ptrdiff_t) first;
        std::sort (begin, inputs.end(), [this] (const Input& x, const Input& y)
        {
            if (x.pin != y.pin) return x.pin < y.pin;
            const auto idX = facts[(size_t) x.node].uid, idY = facts[(size_t) y.node].uid;
            if (idX != idY) return idX < idY;
            return x.channel < y.channel;
        });
        inputs.erase (std::unique (begin, inputs.end(), [] (const Input& x, const Input& y)
        {
            return x.pin == y.pin && x.node == y.node && x.channel == y.channel;
        }), inputs.end());
    }

    inputStart[(size_t) numNodes] = (int) inputs.size();

    // The inputs bucketed by source node, each bucket by channel: one number per output read.
    std::vector<int> sourceStart ((size_t) numNodes + 1, 0), bySource (inputs.size());

    for (auto& in : inputs)
        ++sourceStart[(size_t) in.node + 1];
    for (int i = 0; i < numNodes; ++i)
        sourceStart[(size_t) i + 1] += sourceStart[(size_t) i];

    {
        auto fill = sourceStart;
        for (int k = 0; k < (int) inputs.size(); ++k)
            bySource[(size_t) fill[(size_t) inputs[(size_t) k].node]++] = k;
    }

    outputStart.assign ((size_t) numNodes + 1, 0);

    for (int s = 0; s < numNodes; ++s)
    {
        outputStart[(size_t) s] = (int) outputChannel.size();
        const auto begin = bySource.begin() + sourceStart[(size_t) s], end = bySource.begin() + sourceStart[(size_t) s + 1];
        std::sort (begin, end, [this] (int x, int y) { return inputs[(size_t) x].channel < inputs[(size_t) y].channel; });

        for (auto it = begin; it != end; ++it)
        {
            auto& in = inputs[(size_t) *it];
            if (outputChannel.size() == (size_t) outputStart[(size_t) s] || outputChannel.back() != in.channel)
                outputChannel.push_back (in.channel);
            in.output = (int) outputChannel.size() - 1;
        }
    }

    outputStart[(size_t) numNodes] = (int) outputChannel.size();
    holding.assign (outputChannel.size(), -1);

    // Each input is one reader of its output, at its node's step.
    readerStart.assign (outputChannel.size() + 1, 0);
    for (auto& in : inputs)
        ++readerStart[(size_t) in.output + 1];
    for (size_t k = 0; k < outputChannel.size(); ++k)
        readerStart[k + 1] += readerStart[k];

    readers.resize (inputs.size());
    auto fill = readerStart;

    for (int i = 0; i < numNodes; ++i)
        for (auto k = inputStart[(size_t) i]; k < inputStart[(size_t) i + 1]; ++k)
            readers[(size_t) fill[(size_t) inputs[(size_t) k].output]++] = { stepOf[(size_t) i], inputs[(size_t) k].pin };

    for (size_t k = 0; k < outputChannel.size(); ++k)
        std::sort (readers.begin() + readerStart[k], readers.begin() + readerStart[k + 1],
                   [] (const Reader& x, const Reader& y) { return x.step > y.step; });
}

RenderSequenceBuilder::PoolKind RenderSequenceBuilder::poolFor (int channel) noexcept
{
    return channel >= valueSignal ? valuePool : channel >= midiSignal ? midiPool : audioPool;
}

bool RenderSequenceBuilder::isValidInputPin (int nodeIndex, int pin) const noexcept
{
    if (pin < 0)
        return false;

    const auto& f = facts[(size_t) nodeIndex];
    const auto address = PinAddress::of (pin);

    switch (poolFor (pin))
    {
        case audioPool: return pin < f.numIns;
        case midiPool:  return f.isBlock ? address.port < f.midiIns : address.port == 0;
        case valuePool: return f.isBlock ? pin - valueSignal < f.valueIns : (pin == valueSignal || pin == valueSignal + 1);
    }

    return false;
}

RenderSequenceBuilder::InputRun RenderSequenceBuilder::sourcesOf (int nodeIndex, int pin) const noexcept
{
    if (inputs.empty())
        return {};

    const auto* begin = inputs.data() + inputStart[(size_t) nodeIndex];
    const auto* end = inputs.data() + inputStart[(size_t) nodeIndex + 1];
    const auto* first = std::lower_bound (begin, end, pin, [] (const Input& x, int p) { return x.pin < p; });
    auto* last = first;

    while (last != end && last->pin == pin)
        ++last;

    return { first, (int) (last - first) };
}

int RenderSequenceBuilder::outputOf (int nodeIndex, int channel) const noexcept
{
    if (outputChannel.empty())
        return -1;

    const auto begin = outputChannel.begin() + outputStart[(size_t) nodeIndex];
    const auto end = outputChannel.begin() + outputStart[(size_t) nodeIndex + 1];
    const auto it = std::lower_bound (begin, end, channel);
    return it != end && *it == channel ? (int) (it - outputChannel.begin()) : -1;
}

bool RenderSequenceBuilder::isNeededLater (int step, int ignorePin, const Input& source) const noexcept
{
    for (auto k = readerStart[(size_t) source.output]; k < readerStart[(size_t) source.output + 1]; ++k)
    {
        const auto& r = readers[(size_t) k];
        if (r.step > step)           return true;
        if (r.step < step)           return false;
        if (r.pin != ignorePin)      return true;
    }

    return false;
}

//==============================================================================
int RenderSequenceBuilder::getFreeSlot (PoolKind kind)
{
    auto& pool = pools[kind];

    if (! pool.freeSlots.empty())
    {
        std::pop_heap (pool.freeSlots.begin(), pool.freeSlots.end(), std::greater<int>());
        const auto slot = pool.freeSlots.back();
        pool.freeSlots.pop_back();
        return slot;
    }

    pool.slots.push_back (freeKey);
    return (int) pool.slots.size() - 1;
}

int RenderSequenceBuilder::findSlot (const Input& source) const noexcept
{
    return holding[(size_t) source.output];
}

/*  A slot is released after the last step that reads what it holds (one step late, as the pools
    were always freed), so every assignment is scheduled here instead of rescanning the pools. */
void RenderSequenceBuilder::replaceSlotContents (PoolKind kind, int slot, int key)
{
    jassert (slot > 0);
    auto& pool = pools[kind];
    const auto old = pool.slots[(size_t) slot];

    if (old >= 0 && holding[(size_t) old] == slot)
        holding[(size_t) old] = -1;

    pool.slots[(size_t) slot] = key;
}

void RenderSequenceBuilder::markHolding (PoolKind kind, int slot, int nodeIndex, int channel, int step)
{
    const auto output = outputOf (nodeIndex, channel);

    if (output < 0)
    {
        markMix (kind, slot, step);
        return;
    }

    replaceSlotContents (kind, slot, output);
    holding[(size_t) output] = slot;

    const auto lastReader = readers[(size_t) readerStart[(size_t) output]].step;
    const auto freeStep = std::max (step, lastReader + 1);

    if (freeStep <= nodes.size())
        scheduleFree (freeStep, kind, slot, output);
}

void RenderSequenceBuilder::markMix (PoolKind kind, int slot, int step)
{
    replaceSlotContents (kind, slot, mixKey);
    scheduleFree (step, kind, slot, mixKey);
}

void RenderSequenceBuilder::scheduleFree (int step, PoolKind kind, int slot, int key)
{
    dues.push_back ({ (int) kind, slot, key, dueFirst[(size_t) step] });
    dueFirst[(size_t) step] = (int) dues.size() - 1;
}

void RenderSequenceBuilder::freeSlotsDueAt (int step)
{
    // The frees of one step may go in any order: a slot is freed by the one that matches what
    // it holds, and a freed slot matches no other.
    for (auto d = dueFirst[(size_t) step]; d >= 0; d = dues[(size_t) d].next)
    {
        const auto due = dues[(size_t) d];
        auto& pool = pools[due.pool];

        if (pool.slots[(size_t) due.slot] != due.key)
            continue;   // overwritten in place since; the new contents have their own schedule

        if (due.key >= 0)
            holding[(size_t) due.key] = -1;

        pool.slots[(size_t) due.slot] = freeKey;
        pool.freeSlots.push_back (due.slot);
        std::push_heap (pool.freeSlots.begin(), pool.freeSlots.end(), std::greater<int>());
    }
}

//==============================================================================
void RenderSequenceBuilder::createOpsForNode (int nodeIndex, int step)
{
    const auto& f = facts[(size_t) nodeIndex];
    auto process = processOf[(size_t) nodeIndex];
    process.firstSlot = (int) plan.slots.size();

    int maxLatency = 0;
    if (! wireSource.empty())
        for (auto k = recordStart[(size_t) nodeIndex]; k < recordStart[(size_t) nodeIndex + 1]; ++k)
            if (const auto source = wireSource[(size_t) k]; source >= 0)
                maxLatency = std::max (maxLatency, delays[(size_t) source]);

    // Audio: input channel c shares its slot with output channel c.
    for (int c = 0; c < f.numIns; ++c)
    {
        const auto slot = findAudioInput (nodeIndex, step, c, f.numOuts, maxLatency);
        plan.slots.push_back (slot);

        if (c < f.numOuts)
            markHolding (audioPool, slot, nodeIndex, c, step);
    }

    for (int c = f.numIns; c < f.numOuts; ++c)
    {
        // Cleared, so a processor that leaves an output untouched passes silence, not old data.
        const auto slot = getFreeSlot (audioPool);
        emit (OpKind::clearAudio, slot);
        plan.slots.push_back (slot);
        markHolding (audioPool, slot, nodeIndex, c, step);
    }

    // A block without audio pins gets a buffer without channels (its block length only): no
    // slot, and no clearing of one, for the many MIDI and value blocks of a graph. Any other
    // processor without channels still gets one writable channel (never the shared silence):
    // plug-ins are not all careful about it.
    if ((int) plan.slots.size() == process.firstSlot && ! f.isBlock)
    {
        const auto slot = getFreeSlot (audioPool);
        emit (OpKind::clearAudio, slot);
        markMix (audioPool, slot, step);
        plan.slots.push_back (slot);
    }

    process.numAudio = (short) ((int) plan.slots.size() - process.firstSlot);

    // MIDI and values: max(ins, outs) buffers; output j is written in place into input j.
    auto addEventPins = [&] (PoolKind kind, int base, int ins, int outs)
    {
        for (int p = 0; p < ins; ++p)
        {
            const auto slot = findEventInput (kind, nodeIndex, step, base + p);
            plan.slots.push_back (slot);
            markHolding (kind, slot, nodeIndex, base + p, step);
        }

        for (int p = ins; p < outs; ++p)
        {
            const auto slot = getFreeSlot (kind);
            emit (kind == midiPool ? OpKind::clearMidi : OpKind::clearValue, slot);
            plan.slots.push_back (slot);
            markHolding (kind, slot, nodeIndex, base + p, step);
        }

        return (short) std::max (ins, outs);
    };

    if (f.isBlock)
    {
        process.numMidi = addEventPins (midiPool, midiSignal, f.midiIns, f.midiOuts);
    }
    else
    {
        const auto slot = findEventInput (midiPool, nodeIndex, step, midiSignal);
        plan.slots.push_back (slot);
        process.numMidi = 1;

        if (f.midiHeld)
            markHolding (midiPool, slot, nodeIndex, midiSignal, step);
        else
            markMix (midiPool, slot, step);
    }

    process.numValues = addEventPins (valuePool, valueSignal, f.valueIns, f.valueOuts);

    delays[(size_t) nodeIndex] = f.latency + maxLatency;

    if (f.numOuts == 0)
        plan.totalLatency = maxLatency;

    emit (OpKind::process, 0, (int) plan.processes.size());
    plan.processes.push_back (process);
}

int RenderSequenceBuilder::findAudioInput (int nodeIndex, int step, int c, int numOuts, int maxLatency)
{
    const auto [sources, numSources] = sourcesOf (nodeIndex, c);
    const auto delayOf = [this] (const Input& s) { return delays[(size_t) s.node]; };

    auto clearedSlot = [&]
    {
        const auto slot = getFreeSlot (audioPool);
        emit (OpKind::clearAudio, slot);
        if (c >= numOuts)
            markMix (audioPool, slot, step);
        return slot;
    };

    // Unfed, or fed only from later in the order (a feedback loop): silence in a slot of its own,
    // so that a processor writing to it cannot disturb the shared silent slot.
    if (numSources == 0)
        return clearedSlot();

    if (numSources == 1)
    {
        const auto& source = sources[0];
        auto slot = findSlot (source);

        if (slot < 0)
            return clearedSlot();

        const auto needsDelay = delayOf (source) < maxLatency;

        if ((c < numOuts || needsDelay) && isNeededLater (step, c, source))
        {
            const auto copy = getFreeSlot (audioPool);
            emit (OpKind::copyAudio, slot, copy);
            if (c >= numOuts)
                markMix (audioPool, copy, step);
            slot = copy;
        }

        if (needsDelay)
            emit (OpKind::delayAudio, slot, maxLatency - delayOf (source));

        return slot;
    }

    // Several sources: mix into the slot of one that nobody needs afterwards, else into a fresh one.
    auto [mixSlot, first] = findReusableSource (step, c, sources, numSources);

    if (mixSlot >= 0 && delayOf (sources[first]) < maxLatency)
        emit (OpKind::delayAudio, mixSlot, maxLatency - delayOf (sources[first]));

    if (mixSlot < 0)
    {
        mixSlot = getFreeSlot (audioPool);
        markMix (audioPool, mixSlot, step);
        const auto firstSlot = findSlot (sources[0]);

        if (firstSlot >= 0)
        {
            emit (OpKind::copyAudio, firstSlot, mixSlot);
            if (delayOf (sources[0]) < maxLatency)
                emit (OpKind::delayAudio, mixSlot, maxLatency - delayOf (sources[0]));
        }
        else
        {
            emit (OpKind::clearAudio, mixSlot);
        }
    }

    for (int i = 0; i < numSources; ++i)
    {
        if (i == first)
            continue;

        auto slot = findSlot (sources[i]);

        if (slot < 0)
            continue;

        if (delayOf (sources[i]) < maxLatency)
        {
            if (isNeededLater (step, c, sources[i]))
            {
                const auto copy = getFreeSlot (audioPool);
                markMix (audioPool, copy, step);
                emit (OpKind::copyAudio, slot, copy);
                slot = copy;
            }

            emit (OpKind::delayAudio, slot, maxLatency - delayOf (sources[i]));
        }

        emit (OpKind::addAudio, slot, mixSlot);
    }

    return mixSlot;
}

std::pair<int, int> RenderSequenceBuilder::findReusableSource (int step, int channel, const Input* sources, int numSources) const
{
    for (int i = 0; i < numSources; ++i)
    {
        const auto slot = findSlot (sources[i]);

        if (slot >= 0 && ! isNeededLater (step, channel, sources[i]))
            return { slot, i };
    }

    return { -1, 0 };
}

int RenderSequenceBuilder::findEventInput (PoolKind kind, int nodeIndex, int step, int channel)
{
    const auto clearOp = kind == midiPool ? OpKind::clearMidi : OpKind::clearValue;
    const auto copyOp  = kind == midiPool ? OpKind::copyMidi  : OpKind::copyValue;
    const auto mergeOp = kind == midiPool ? OpKind::mergeMidi : OpKind::mergeValue;
    const auto [sources, numSources] = sourcesOf (nodeIndex, channel);

    auto clearedSlot = [&]
    {
        const auto slot = getFreeSlot (kind);
        emit (clearOp, slot);
        return slot;
    };

    if (numSources == 0)
        return clearedSlot();

    if (numSources == 1)
    {
        const auto slot = findSlot (sources[0]);

        // Fed only from later in the order (a feedback loop): an empty buffer, never the stale
        // events of whatever last used the slot.
        if (slot < 0)
            return clearedSlot();

        if (! isNeededLater (step, channel, sources[0]))
            return slot;

        const auto copy = getFreeSlot (kind);
        emit (copyOp, slot, copy);
        return copy;
    }

    auto [mergeSlot, first] = findReusableSource (step, channel, sources, numSources);

    if (mergeSlot < 0)
    {
        mergeSlot = getFreeSlot (kind);
        const auto firstSlot = findSlot (sources[0]);

        if (firstSlot >= 0)
            emit (copyOp, firstSlot, mergeSlot);
        else
            emit (clearOp, mergeSlot);
    }

    RenderPlan::Merge merge;
    merge.destination = mergeSlot;
    merge.firstSource = (int) plan.mergeSources.size();

    for (int i = 0; i < numSources; ++i)
        if (i != first)
            if (const auto slot = findSlot (sources[i]); slot >= 0)
                plan.mergeSources.push_back (slot);

    merge.numSources = (int) plan.mergeSources.size() - merge.firstSource;

    if (merge.numSources > 0)
    {
        emit (mergeOp, 0, (int) plan.merges.size());
        plan.merges.push_back (merge);
    }

    return mergeSlot;
}

} // namespace deduvave

namespace deduvave
{

void RenderSequenceBuilder::sizeRooms (RenderPlan& plan, int mergeRoomScale)
{
    using OpKind = RenderPlan::OpKind;

    struct Kind
    {
        int usual, cap;
        std::vector<int> flow, room;

        Kind (int usualRoom, int numSlots)
            : usual (usualRoom), cap (usualRoom * maxRoomScale),
              flow ((size_t) numSlots, usualRoom), room ((size_t) numSlots, usualRoom) {}

        void set (int slot, long long amount)
        {
            const auto v = (int) std::min<long long> (cap, std::max<long long> (usual, amount));
            flow[(size_t) slot] = v;
            room[(size_t) slot] = std::max (room[(size_t) slot], v);
        }
    };

    Kind midi (EventCapacity::midiBytes, plan.numMidiSlots), values (EventCapacity::valueDoubles, plan.numValueSlots);

    // A node's inputs arrive in its slots; its outputs leave from them, pin j in and out sharing slot j.
    auto processNode = [] (Kind& kind, const RenderPlan::Process& p, RenderPlan::Slots slots, int ins, int outs, int& inputRoom)
    {
        const auto scale = std::max (1, p.eventRoomScale);
        long long sum = 0;
        int largest = kind.usual;

        for (int j = 0; j < std::min (ins, (int) slots.size()); ++j)
        {
            sum += kind.flow[(size_t) slots[(size_t) j]];
            largest = std::max (largest, kind.flow[(size_t) slots[(size_t) j]]);
        }

        inputRoom = (int) std::min<long long> (kind.cap, (long long) std::max (largest, kind.usual * scale));
        const auto out = (outs < ins ? sum : (long long) largest) * scale;

        for (auto slot : slots)
            kind.set (slot, out);
    };

    for (auto& op : plan.ops)
    {
        switch (op.kind)
        {
            case OpKind::clearMidi:   midi.set (op.a, midi.usual); break;
            case OpKind::clearValue:  values.set (op.a, values.usual); break;
            case OpKind::copyMidi:    midi.set (op.b, midi.flow[(size_t) op.a]); break;
            case OpKind::copyValue:   values.set (op.b, values.flow[(size_t) op.a]); break;

            case OpKind::mergeMidi:
            case OpKind::mergeValue:
            {
                auto& kind = op.kind == OpKind::mergeMidi ? midi : values;
                const auto& m = plan.merges[(size_t) op.b];
                auto sum = (long long) kind.flow[(size_t) m.destination];
                for (auto s : plan.sourcesOf (m))
                    sum += kind.flow[(size_t) s];
                kind.set (m.destination, sum * std::max (1, mergeRoomScale));
                break;
            }

            case OpKind::process:
            {
                auto& p = plan.processes[(size_t) op.b];
                processNode (midi, p, plan.midiSlotsOf (p), p.midiIns, p.midiOuts, p.inputMidiRoom);
                processNode (values, p, plan.valueSlotsOf (p), p.valueIns, p.valueOuts, p.inputValueRoom);
                break;
            }

            case OpKind::clearAudio: case OpKind::copyAudio: case OpKind::addAudio: case OpKind::delayAudio:
                break;
        }
    }

    plan.midiRoom = std::move (midi.room);
    plan.valueRoom = std::move (values.room);
}

} // namespace deduvave
