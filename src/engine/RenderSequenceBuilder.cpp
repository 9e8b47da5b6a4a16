#include "engine/RenderSequenceBuilder.h"

#include <algorithm>

#include "engine/AudioGraphIOProcessor.h"
#include "engine/InternalPlugin.h"

namespace deduvave
{

using OpKind = RenderPlan::OpKind;

RenderPlan RenderSequenceBuilder::build (const juce::ReferenceCountedArray<GraphNode>& nodes)
{
    RenderSequenceBuilder builder (nodes);
    return std::move (builder.plan);
}

RenderSequenceBuilder::RenderSequenceBuilder (const juce::ReferenceCountedArray<GraphNode>& n)
    : nodes (n)
{
    const auto numNodes = nodes.size();
    indexOf.reserve ((size_t) numNodes);

    for (int i = 0; i < numNodes; ++i)
        indexOf[nodes.getObjectPointerUnchecked (i)] = i;

    stepOf.assign ((size_t) numNodes, -1);
    delays.assign ((size_t) numNodes, 0);
    plan.processes.reserve ((size_t) numNodes);   // grown step by step, each move would touch them all again

    // The order as node indices: a lookup of each node in indexOf would miss the cache at every
    // step once a project holds thousands of blocks.
    const auto order = orderNodes();

    for (int step = 0; step < (int) order.size(); ++step)
        stepOf[(size_t) order[(size_t) step]] = step;

    indexWires();

    for (int step = 0; step < numNodes; ++step)
    {
        createOpsForNode (order[(size_t) step], step);
        freeSlotsDueAt (step);
    }

    plan.numAudioSlots = (int) pools[audioPool].slots.size();
    plan.numMidiSlots  = (int) pools[midiPool].slots.size();
    plan.numValueSlots = (int) pools[valuePool].slots.size();
}

//==============================================================================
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
    std::vector<std::vector<int>> feeders ((size_t) numNodes);

    for (int i = 0; i < numNodes; ++i)
        for (auto& r : nodes.getObjectPointerUnchecked (i)->inputs)
            if (auto it = indexOf.find (r.otherNode); it != indexOf.end() && it->second != i)
                feeders[(size_t) i].push_back (it->second);

    constexpr int none = -1;
    std::vector<int> firstFed ((size_t) numNodes, none), next ((size_t) numNodes, none), prev ((size_t) numNodes, none);
    std::vector<char> placed ((size_t) numNodes, 0);
    std::vector<int> stack;
    int head = none, tail = none;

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
        stack.assign (feeders[(size_t) y].begin(), feeders[(size_t) y].end());

        while (! stack.empty())
        {
            const auto s = stack.back();
            stack.pop_back();

            if (placed[(size_t) s] || firstFed[(size_t) s] != anchor)
                continue;

            firstFed[(size_t) s] = y;
            stack.insert (stack.end(), feeders[(size_t) s].begin(), feeders[(size_t) s].end());
        }
    }

    std::vector<int> order;
    order.reserve ((size_t) numNodes);
    plan.order.reserve ((size_t) numNodes);

    for (auto i = head; i != none; i = next[(size_t) i])
    {
        order.push_back (i);
        plan.order.push_back (nodes.getObjectPointerUnchecked (i));
    }

    return order;
}

void RenderSequenceBuilder::indexWires()
{
    const auto numNodes = nodes.size();
    inputsByPin.resize ((size_t) numNodes);

    for (int i = 0; i < numNodes; ++i)
    {
        auto* node = nodes.getObjectPointerUnchecked (i);
        auto& list = inputsByPin[(size_t) i];

        for (auto& r : node->inputs)
            if (auto it = indexOf.find (r.otherNode); it != indexOf.end())
                list.push_back ({ r.thisChannel, Source { it->second, r.otherChannel } });

        // Sources of a pin in the order of the sorted wire list: by source node ID, then channel.
        auto idOf = [this] (const Source& s) { return nodes.getObjectPointerUnchecked (s.node)->nodeID.uid; };
        std::sort (list.begin(), list.end(), [&] (const auto& x, const auto& y)
        {
            if (x.first != y.first) return x.first < y.first;
            if (idOf (x.second) != idOf (y.second)) return idOf (x.second) < idOf (y.second);
            return x.second.channel < y.second.channel;
        });
        list.erase (std::unique (list.begin(), list.end(), [] (const auto& x, const auto& y)
        {
            return x.first == y.first && x.second.node == y.second.node && x.second.channel == y.second.channel;
        }), list.end());

        for (auto& r : node->outputs)
            if (auto it = indexOf.find (r.otherNode); it != indexOf.end())
                if (r.thisChannel >= 0 && poolFor (r.thisChannel) == poolFor (r.otherChannel)
                     && isValidInputPin (it->second, r.otherChannel))
                    consumers[keyOf (i, r.thisChannel)].push_back ({ stepOf[(size_t) it->second], r.otherChannel });
    }

    for (auto& entry : consumers)
        std::sort (entry.second.begin(), entry.second.end(), [] (const Consumer& x, const Consumer& y) { return x.step > y.step; });
}

RenderSequenceBuilder::PoolKind RenderSequenceBuilder::poolFor (int channel) noexcept
{
    return channel >= valueSignal ? valuePool : channel >= midiSignal ? midiPool : audioPool;
}

bool RenderSequenceBuilder::isValidInputPin (int nodeIndex, int pin) const
{
    if (pin < 0)
        return false;

    auto* node = nodes.getObjectPointerUnchecked (nodeIndex);
    auto* block = node->getInternalPlugin();
    const auto address = PinAddress::of (pin);

    switch (poolFor (pin))
    {
        case audioPool: return pin < node->getProcessor()->getTotalNumInputChannels();
        case midiPool:  return block != nullptr ? address.port < block->getNumMidiIns() : address.port == 0;
        case valuePool: return block != nullptr ? pin - valueSignal < block->getNumValueIns() : (pin == valueSignal || pin == valueSignal + 1);
    }

    return false;
}

std::vector<RenderSequenceBuilder::Source> RenderSequenceBuilder::getSources (int nodeIndex, int channel) const
{
    std::vector<Source> result;
    auto& list = inputsByPin[(size_t) nodeIndex];
    auto it = std::lower_bound (list.begin(), list.end(), channel, [] (const auto& x, int c) { return x.first < c; });

    // A wire between kinds (only a mutable one can be) counts as no source: a slot number of one
    // pool never addresses another.
    for (; it != list.end() && it->first == channel; ++it)
        if (it->second.channel >= 0 && poolFor (it->second.channel) == poolFor (channel))
            result.push_back (it->second);

    return result;
}

bool RenderSequenceBuilder::isNeededLater (int step, int ignorePin, const Source& source) const
{
    const auto it = consumers.find (keyOf (source.node, source.channel));

    if (it == consumers.end())
        return false;

    for (auto& c : it->second)
    {
        if (c.step > step)                          return true;
        if (c.step < step)                          return false;
        if (c.pin != ignorePin)                     return true;
    }

    return false;
}

int RenderSequenceBuilder::lastConsumerStep (Key key) const
{
    const auto it = consumers.find (key);
    return it == consumers.end() || it->second.empty() ? -1 : it->second.front().step;
}

//==============================================================================
int RenderSequenceBuilder::getFreeSlot (PoolKind kind)
{
    auto& pool = pools[kind];

    if (! pool.freeSlots.empty())
    {
        const auto slot = pool.freeSlots.top();
        pool.freeSlots.pop();
        return slot;
    }

    pool.slots.push_back (freeKey);
    return (int) pool.slots.size() - 1;
}

int RenderSequenceBuilder::findSlot (PoolKind kind, const Source& source) const
{
    auto& holding = pools[kind].holding;
    const auto it = holding.find (keyOf (source.node, source.channel));
    return it == holding.end() ? -1 : it->second;
}

/*  A slot is released after the last step that reads what it holds (one step late, as the pools
    were always freed), so every assignment is scheduled here instead of rescanning the pools. */
RenderSequenceBuilder::Pool& RenderSequenceBuilder::replaceSlotContents (PoolKind kind, int slot, Key key)
{
    jassert (slot > 0);
    auto& pool = pools[kind];
    const auto old = pool.slots[(size_t) slot];

    if (old >= 0)
        if (auto it = pool.holding.find (old); it != pool.holding.end() && it->second == slot)
            pool.holding.erase (it);

    pool.slots[(size_t) slot] = key;
    return pool;
}

void RenderSequenceBuilder::markHolding (PoolKind kind, int slot, Key key, int step)
{
    replaceSlotContents (kind, slot, key).holding[key] = slot;

    const auto freeStep = std::max (step, lastConsumerStep (key) + 1);

    if (freeStep <= nodes.size())
        freesDue.push ({ freeStep, (int) kind, slot, key });
}

void RenderSequenceBuilder::markMix (PoolKind kind, int slot, int step)
{
    replaceSlotContents (kind, slot, mixKey);
    freesDue.push ({ step, (int) kind, slot, mixKey });
}

void RenderSequenceBuilder::freeSlotsDueAt (int step)
{
    // The frees of one step may go in any order: a slot is freed by the one that matches what
    // it holds, and a freed slot matches no other.
    while (! freesDue.empty() && freesDue.top().step <= step)
    {
        const auto due = freesDue.top();
        freesDue.pop();
        auto& pool = pools[due.pool];

        if (pool.slots[(size_t) due.slot] != due.key)
            continue;   // overwritten in place since; the new contents have their own schedule

        if (due.key >= 0)
            pool.holding.erase (due.key);

        pool.slots[(size_t) due.slot] = freeKey;
        pool.freeSlots.push (due.slot);
    }
}

//==============================================================================
void RenderSequenceBuilder::createOpsForNode (int nodeIndex, int step)
{
    auto* node = nodes.getObjectPointerUnchecked (nodeIndex);
    auto* processor = node->getProcessor();
    auto* block = node->getInternalPlugin();
    auto* io = node->getIOProcessor();

    const auto numIns = processor->getTotalNumInputChannels();
    const auto numOuts = processor->getTotalNumOutputChannels();

    int maxLatency = 0;
    for (auto& r : node->inputs)
        if (auto it = indexOf.find (r.otherNode); it != indexOf.end())
            maxLatency = std::max (maxLatency, delays[(size_t) it->second]);

    RenderPlan::Process process;
    process.node = node;

    // Audio: input channel c shares its slot with output channel c.
    for (int c = 0; c < numIns; ++c)
    {
        const auto slot = findAudioInput (nodeIndex, step, c, numOuts, maxLatency);
        process.audioSlots.push_back (slot);

        if (c < numOuts)
            markHolding (audioPool, slot, keyOf (nodeIndex, c), step);
    }

    for (int c = numIns; c < numOuts; ++c)
    {
        // Cleared, so a processor that leaves an output untouched passes silence, not old data.
        const auto slot = getFreeSlot (audioPool);
        emit (OpKind::clearAudio, slot);
        process.audioSlots.push_back (slot);
        markHolding (audioPool, slot, keyOf (nodeIndex, c), step);
    }

    // A block without audio pins gets a buffer without channels (its block length only): no
    // slot, and no clearing of one, for the many MIDI and value blocks of a graph. Any other
    // processor without channels still gets one writable channel (never the shared silence):
    // plug-ins are not all careful about it.
    if (process.audioSlots.empty() && block == nullptr)
    {
        const auto slot = getFreeSlot (audioPool);
        emit (OpKind::clearAudio, slot);
        markMix (audioPool, slot, step);
        process.audioSlots.push_back (slot);
    }

    // MIDI and values: an internal block gets max(ins, outs) buffers; output j is written in place into input j.
    auto addEventPins = [&] (PoolKind kind, int base, int ins, int outs)
    {
        auto& slots = kind == midiPool ? process.midiSlots : process.valueSlots;

        for (int p = 0; p < ins; ++p)
        {
            const auto slot = findEventInput (kind, nodeIndex, step, base + p);
            slots.push_back (slot);
            markHolding (kind, slot, keyOf (nodeIndex, base + p), step);
        }

        for (int p = ins; p < outs; ++p)
        {
            const auto slot = getFreeSlot (kind);
            emit (kind == midiPool ? OpKind::clearMidi : OpKind::clearValue, slot);
            slots.push_back (slot);
            markHolding (kind, slot, keyOf (nodeIndex, base + p), step);
        }
    };

    if (block != nullptr)
    {
        addEventPins (midiPool, midiSignal, block->getNumMidiIns(), block->getNumMidiOuts());
        addEventPins (valuePool, valueSignal, block->getNumValueIns(), block->getNumValueOuts());
    }
    else
    {
        const auto slot = findEventInput (midiPool, nodeIndex, step, midiSignal);
        process.midiSlots.push_back (slot);

        if (processor->acceptsMidi() || processor->producesMidi())
            markHolding (midiPool, slot, keyOf (nodeIndex, midiSignal), step);
        else
            markMix (midiPool, slot, step);

        if (io == nullptr || io->getNumValueIns() > 0)
            addEventPins (valuePool, valueSignal, 2, 2);
        else if (io->getNumValueOuts() > 0)
            addEventPins (valuePool, valueSignal, 0, 2);
    }

    delays[(size_t) nodeIndex] = processor->getLatencySamples() + maxLatency;

    if (numOuts == 0)
        plan.totalLatency = maxLatency;

    emit (OpKind::process, 0, (int) plan.processes.size());
    plan.processes.push_back (std::move (process));
}

int RenderSequenceBuilder::findAudioInput (int nodeIndex, int step, int c, int numOuts, int maxLatency)
{
    const auto sources = getSources (nodeIndex, c);
    const auto delayOf = [this] (const Source& s) { return delays[(size_t) s.node]; };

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
    if (sources.empty())
        return clearedSlot();

    if (sources.size() == 1)
    {
        const auto& source = sources.front();
        auto slot = findSlot (audioPool, source);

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
    auto [mixSlot, first] = findReusableSource (audioPool, step, c, sources);

    if (mixSlot >= 0 && delayOf (sources[first]) < maxLatency)
        emit (OpKind::delayAudio, mixSlot, maxLatency - delayOf (sources[first]));

    if (mixSlot < 0)
    {
        mixSlot = getFreeSlot (audioPool);
        markMix (audioPool, mixSlot, step);
        const auto firstSlot = findSlot (audioPool, sources.front());

        if (firstSlot >= 0)
        {
            emit (OpKind::copyAudio, firstSlot, mixSlot);
            if (delayOf (sources.front()) < maxLatency)
                emit (OpKind::delayAudio, mixSlot, maxLatency - delayOf (sources.front()));
        }
        else
        {
            emit (OpKind::clearAudio, mixSlot);
        }
    }

    for (size_t i = 0; i < sources.size(); ++i)
    {
        if (i == first)
            continue;

        auto slot = findSlot (audioPool, sources[i]);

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

std::pair<int, size_t> RenderSequenceBuilder::findReusableSource (PoolKind kind, int step, int channel,
                                                                  const std::vector<Source>& sources) const
{
    for (size_t i = 0; i < sources.size(); ++i)
    {
        const auto slot = findSlot (kind, sources[i]);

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
    const auto sources = getSources (nodeIndex, channel);

    auto clearedSlot = [&]
    {
        const auto slot = getFreeSlot (kind);
        emit (clearOp, slot);
        return slot;
    };

    if (sources.empty())
        return clearedSlot();

    if (sources.size() == 1)
    {
        const auto slot = findSlot (kind, sources.front());

        // Fed only from later in the order (a feedback loop): an empty buffer, never the stale
        // events of whatever last used the slot.
        if (slot < 0)
            return clearedSlot();

        if (! isNeededLater (step, channel, sources.front()))
            return slot;

        const auto copy = getFreeSlot (kind);
        emit (copyOp, slot, copy);
        return copy;
    }

    auto [mergeSlot, first] = findReusableSource (kind, step, channel, sources);

    if (mergeSlot < 0)
    {
        mergeSlot = getFreeSlot (kind);
        const auto firstSlot = findSlot (kind, sources.front());

        if (firstSlot >= 0)
            emit (copyOp, firstSlot, mergeSlot);
        else
            emit (clearOp, mergeSlot);
    }

    RenderPlan::Merge merge;
    merge.destination = mergeSlot;

    for (size_t i = 0; i < sources.size(); ++i)
        if (i != first)
            if (const auto slot = findSlot (kind, sources[i]); slot >= 0)
                merge.sources.push_back (slot);

    if (! merge.sources.empty())
    {
        emit (mergeOp, 0, (int) plan.merges.size());
        plan.merges.push_back (std::move (merge));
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
    auto processNode = [] (Kind& kind, RenderPlan::Process& p, const std::vector<int>& slots, int ins, int outs, int& inputRoom)
    {
        const auto scale = std::max (1, p.node->eventRoomScale);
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
                for (auto s : m.sources)
                    sum += kind.flow[(size_t) s];
                kind.set (m.destination, sum * std::max (1, mergeRoomScale));
                break;
            }

            case OpKind::process:
            {
                auto& p = plan.processes[(size_t) op.b];
                const auto& node = *p.node;
                const auto pins = node.getPinCounts();
                processNode (midi, p, p.midiSlots, pins.midiIns, pins.midiOuts, p.inputMidiRoom);
                processNode (values, p, p.valueSlots, pins.valueIns, pins.valueOuts, p.inputValueRoom);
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
