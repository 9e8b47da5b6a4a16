#include "engine/graph/AudioProcessorGraph.h"

#include "engine/block/BlockRoom.h"

#include <algorithm>
#include <type_traits>
#include <unordered_set>

#include "engine/graph/GraphWiringNotifier.h"
#include "engine/graph/MemoryShortage.h"
#include "engine/block/InternalPlugin.h"
#include "engine/graph/PinKindChange.h"
#include "engine/graph/RenderSequenceBuilder.h"
#include "engine/threads/ThreadChecks.h"

namespace deduvave
{

namespace
{
    bool isKind (int channel, SignalType type) noexcept  { return channel >= 0 && PinAddress::of (channel).type == type; }

    int portOf (int channel) noexcept                     { return PinAddress::of (channel).port; }

    /** Pin counts checked by canConnect: outputs of the source, inputs of the destination. */
    bool fitsPins (int channel, const GraphPinCounts& pins, bool isInput) noexcept
    {
        const auto pin = PinAddress::of (channel);
        return pin.port < (isInput ? pins.inputsOfKind (pin.type) : pins.outputsOfKind (pin.type));
    }

    /** The far node's record of the same wire: matched on both channels, as one pin may have
        wires to two pins of the same node, each with its own visible ends. */
    const GraphNode::Connection* findRecord (const std::vector<GraphNode::Connection>& list, const GraphNode* other,
                                             int otherChannel, int thisChannel)
    {
        for (auto& r : list)
            if (r.sameWireAs (other, otherChannel, thisChannel))
                return &r;
        return nullptr;
    }

    juce::MidiBuffer makePanicMessages (int samplePosition)
    {
        juce::MidiBuffer messages;
        for (int channel = 1; channel <= 16; ++channel)
        {
            messages.addEvent (juce::MidiMessage::allNotesOff (channel), samplePosition);
            for (int note = 0; note < 128; ++note)
                messages.addEvent (juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0), samplePosition);
        }
        return messages;
    }
}

AudioProcessorGraph::AudioProcessorGraph()
{
    AudioProcessor::setPlayHead (&piecePlayHead);
}

AudioProcessorGraph::~AudioProcessorGraph()
{
    PinKindChange::graphDeleted (*this);
    cancelPendingUpdate();
    retireSequences();
    clear();
    nodesLeaving.clear();
}

//==============================================================================
AudioProcessorGraph::Node* AudioProcessorGraph::getNodeForId (NodeID id) const
{
    return nodesById.find (id.uid);
}

bool AudioProcessorGraph::isIdInUse (NodeID id) const
{
    return getNodeForId (id) != nullptr;
}

NodeID AudioProcessorGraph::nextFreeId()
{
    do
        highestNodeID = NodeID (highestNodeID.uid + 1);
    while (isIdInUse (highestNodeID));

    return highestNodeID;
}

void AudioProcessorGraph::topologyChanged()
{
    unnotedEditsThrough.store (++editCount);
    topologyChanged ({});
}

void AudioProcessorGraph::topologyChanged (std::initializer_list<NodeID> touched)
{
    if (touched.size() > 0)
    {
        DEDUVAVE_ASSERT_MESSAGE_THREAD;
        const auto number = ++editCount;
        if (editJournal.size() + touched.size() > editJournalLength)
        {
            // Too many for the views to follow one by one: they look at everything.
            editJournal.clear();
            unnotedEditsThrough.store (number);
        }
        else
        {
            if (editJournal.capacity() < editJournalLength)
                editJournal.reserve (editJournalLength);
            for (auto id : touched)
                editJournal.emplace_back (number, id.uid);
        }
    }

    if (preparedFlag.load() != 0)
    {
        pendingChanges.fetch_add (1);
        triggerAsyncUpdate();
    }

    sendChangeMessage();
}

void AudioProcessorGraph::pinsChangedOutsideAnEdit()
{
    unnotedEditsThrough.store (++editCount);
    sendChangeMessage();
}

bool AudioProcessorGraph::getNodesEditedSince (std::uint64_t since, std::vector<juce::uint32>& ids) const
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    if (since < unnotedEditsThrough.load())
        return false;

    // Newest last: the first entry after `since` is found by its number.
    auto first = std::upper_bound (editJournal.begin(), editJournal.end(), since,
                                   [] (std::uint64_t n, const auto& entry) { return n < entry.first; });
    for (; first != editJournal.end(); ++first)
        ids.push_back (first->second);
    return true;
}

void AudioProcessorGraph::nodePinsChanging()
{
    DEDUVAVE_ASSERT_NOT_AUDIO_THREAD;
    topologyChanged();   // posts the rebuild: safe from any thread
}

void AudioProcessorGraph::joinGraph (Node& node)
{
    node.getProcessor()->setPlayHead (&piecePlayHead);
    node.setRenderingGraph (this);

    if (auto* io = node.getIOProcessor())
        io->joinGraph (this);

    auto& counters = node.getRefusalCounter();
    counters.placeId = node.nodeID.uid;
    counters.reporter.store (&refusingNodes, std::memory_order_release);

    // What it refused before it joined (offline, or elsewhere) is looked at once.
    if (node.refusalLog.mayReport (counters) || node.getNumRefusedEvents() != node.refusalsSeenForRoom)
        refusingNodes.taken.push_back (node.nodeID.uid);
}

void AudioProcessorGraph::leaveGraph (Node& node)
{
    // A node that joined another graph while this one's old sequence still held it keeps what
    // the other graph gave it.
    auto* processor = node.getProcessor();
    if (processor->getPlayHead() == &piecePlayHead)
        processor->setPlayHead (nullptr);

    if (node.getRenderingGraph() == this)
        node.setRenderingGraph (nullptr);

    if (auto* io = node.getIOProcessor(); io != nullptr && io->getParentGraph() == this)
        io->joinGraph (nullptr);

    // No sequence of this graph runs the node any more, so it can be listed no more: taken off
    // the list now, before it may go.
    auto& counters = node.getRefusalCounter();
    auto* ours = &refusingNodes;
    counters.reporter.compare_exchange_strong (ours, nullptr, std::memory_order_acq_rel);

    if (EventCapacity::RefusedPlaces::isListed (counters))
        refusingNodes.collect();
}

AudioProcessorGraph::Node::Ptr AudioProcessorGraph::addNode (std::unique_ptr<juce::AudioProcessor> processor,
                                                             EditorType editorType, NodeID id)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    if (processor == nullptr || processor.get() == this)
    {
        processor.release();   // the graph itself is not ours to delete
        return nullptr;
    }

    // A processor in this graph (a node's, or a leaving node's the old sequence still runs)
    // has its play head: one look, where a search of every node made a project's open take
    // time in the square of its size.
    if (processor->getPlayHead() == &piecePlayHead)
    {
        jassertfalse;          // already owned by a node
        processor.release();
        return nullptr;
    }

    if (! id.isValid() || isIdInUse (id))
        id = nextFreeId();
    else if (highestNodeID < id)
        highestNodeID = id;

    auto node = Node::make (id, editorType, std::move (processor));
    nodes.add (node);
    nodesById.set (id.uid, node.get());
    joinGraph (*node);
    topologyChanged ({ id });
    return node;
}

NodeID AudioProcessorGraph::adoptNode (Node::Ptr node)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    if (node == nullptr)
        return {};

    if (nodes.contains (node.get()))
        return node->nodeID;

    // A clash would make lookups by ID find the wrong node; the adopted node yields.
    if (! node->nodeID.isValid() || isIdInUse (node->nodeID))
        node->nodeID = nextFreeId();
    else if (highestNodeID < node->nodeID)
        highestNodeID = node->nodeID;

    nodesLeaving.removeObject (node.get());
    nodes.add (node);
    nodesById.set (node->nodeID.uid, node.get());
    joinGraph (*node);
    topologyChanged ({ node->nodeID });
    return node->nodeID;
}

bool AudioProcessorGraph::removeNode (NodeID id)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    for (int i = nodes.size(); --i >= 0;)
    {
        if (nodes.getUnchecked (i)->nodeID != id)
            continue;

        disconnectNode (id);
        Node::Ptr node (nodes.getUnchecked (i));
        nodes.remove (i);
        nodesById.erase (id.uid);
        PinKindChange::nodeRemoved (*this, id);   // a pin change it had under way ends with it

        // The running sequence may still call this node until the rebuild swaps it out, so its
        // play head and parent graph are cleared only after that.
        if (preparedFlag.load() != 0)
            nodesLeaving.add (node);
        else
            leaveGraph (*node);

        topologyChanged ({ id });
        return true;
    }

    return false;
}

void AudioProcessorGraph::disconnectNode (NodeID id)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    if (auto* node = getNodeForId (id))
    {
        std::vector<Connection> wires;
        getNodeConnections (*node, wires);

        for (auto& c : wires)
            removeConnection (c);
    }
}

void AudioProcessorGraph::clear()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    offline.clear();

    // Every node goes, so the running sequence is retired first (waiting at most for a render in
    // flight; the callback plays silence until the rebuild) and no sequence can reach a node
    // afterwards. The nodes are then freed here, while they are still in the cache and before a
    // project that replaces them is made: kept until the rebuild, they doubled the heap an open
    // works in and were freed cold, after the new ones had pushed them out of the cache.
    retireSequences();

    for (auto* n : nodesLeaving)
        leaveGraph (*n);
    nodesLeaving.clear();

    // No block is told about its wires, but the link records go: a posted notification that runs
    // later must not follow them to nodes that are gone. Each node is let go as its records are,
    // in one pass, the last first.
    // The list keeps its room for the next project (a removal at a time shrank it again and
    // again, and the next open grew it again); no node is listed while the nodes go.
    juce::ReferenceCountedArray<Node> going;
    going.swapWith (nodes);

    for (int i = going.size(); --i >= 0;)
    {
        // The next block's room is asked for while this one goes (BlockRoom).
        if (auto* next = i > 0 ? going.getUnchecked (i - 1)->getInternalPlugin() : nullptr)
            if (auto* room = next->getRoom())
                room->prefetch();

        auto& node = *going.getUnchecked (i);
        node.inputs.clear();
        node.outputs.clear();
        leaveGraph (node);
        going.set (i, nullptr);
    }

    going.clearQuick();
    nodes.swapWith (going);

    nodesById.clear();
    highestNodeID = {};
    refusingNodes.taken.clear();   // ids of nodes gone; they start again from 1
    nodesInRun.clear();
    topologyChanged();
}

//==============================================================================
bool AudioProcessorGraph::canConnect (Node* source, int a, Node* dest, int b, bool skipExistingTest, bool anyKind) const
{
    if (source == nullptr || dest == nullptr || source == dest || a < 0 || b < 0)
        return false;

    if (! anyKind && PinAddress::of (a).type != PinAddress::of (b).type)
        return false;

    if (isKind (a, midiSignal) && ! source->producesMidi())
        return false;

    if (! fitsPins (a, source->getPinCounts(), false))
        return false;

    if (isKind (b, midiSignal) && ! dest->acceptsMidi())
        return false;

    if (! fitsPins (b, dest->getPinCounts(), true))
        return false;

    // A wire whose removal is posted is gone already: the user may make it again.
    if (skipExistingTest)
        return true;

    return recordsOf (source, dest, a, b).staying() == 0;
}

bool AudioProcessorGraph::addConnection (const Connection& c)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    Node::Ptr source (getNodeForId (c.source.nodeID));
    Node::Ptr dest (getNodeForId (c.destination.nodeID));

    if (source == nullptr || dest == nullptr)
        return false;

    if (! c.isMutable && ! canConnect (source.get(), c.source.channelIndex, dest.get(), c.destination.channelIndex, true, false))
    {
        // A wire of an audio device node's absent channel is kept; every other end must fit.
        const auto a = c.source.channelIndex, b = c.destination.channelIndex;
        const bool fitsOrWaits = source != dest && isKind (a, audioSignal) && isKind (b, audioSignal)
                              && (fitsPins (a, source->getPinCounts(), false) || waitsForDeviceChannel (*source, a, false))
                              && (fitsPins (b, dest->getPinCounts(), true) || waitsForDeviceChannel (*dest, b, true));
        if (! fitsOrWaits)
            return false;
    }

    // A visible end that names no node is kept as none.
    const auto visibleSource = getNodeForId (c.source.visibleNodeID) != nullptr ? c.source.visibleNodeID : NodeID();
    const auto visibleDest = getNodeForId (c.destination.visibleNodeID) != nullptr ? c.destination.visibleNodeID : NodeID();

    source->outputs.push_back ({ dest.get(), c.destination.channelIndex, c.source.channelIndex, visibleDest,
                                 c.destination.visibleChannelIndex, c.colour, c.tension, c.hidden, c.isMutable });
    dest->inputs.push_back ({ source.get(), c.source.channelIndex, c.destination.channelIndex, visibleSource,
                              c.source.visibleChannelIndex, c.colour, c.tension, c.hidden, c.isMutable });
    refreshWiredOutputs (*source);
    topologyChanged ({ source->nodeID, dest->nodeID });

    openRemoveBatch = nullptr;   // wires removed after this one is made are told after it

    if (openConnectBatch == nullptr)
    {
        openConnectBatch = std::make_shared<std::vector<MadeWire>>();
        juce::MessageManager::callAsync ([graph = juce::WeakReference<AudioProcessorGraph> (this), batch = openConnectBatch]
        {
            if (auto* g = graph.get(); g != nullptr && g->openConnectBatch == batch)
                g->openConnectBatch = nullptr;

            const auto& wires = *batch;

            for (size_t i = 0; i < wires.size();)
            {
                auto& w = wires[i];
                size_t same = 1;

                while (i + same < wires.size() && wires[i + same].source == w.source && wires[i + same].dest == w.dest
                       && wires[i + same].sourceChannel == w.sourceChannel && wires[i + same].destChannel == w.destChannel
                       && wires[i + same].restored == w.restored)
                    ++same;

                // The wire is made and plays; only its blocks' notice is lost.
                MemoryShortage::guard ("Graph", "; a block was not told of its new wire", [&]
                {
                    GraphWiringNotifier::notifyConnected (*w.source, w.sourceChannel, *w.dest, w.destChannel, (int) same, w.restored);
                });
                i += same;
            }
        });
    }

    openConnectBatch->push_back ({ source, dest, c.source.channelIndex, c.destination.channelIndex, restoringWires > 0 });
    return true;
}

bool AudioProcessorGraph::waitsForDeviceChannel (const Node& node, int channel, bool isInput)
{
    auto* io = node.getIOProcessor();
    return io != nullptr && io->keepsWiresOfAbsentPin (channel, isInput)
        && ! fitsPins (channel, node.getPinCounts(), isInput);
}

bool AudioProcessorGraph::waitsForDeviceChannel (const Connection& c) const
{
    auto* source = getNodeForId (c.source.nodeID);
    auto* dest = getNodeForId (c.destination.nodeID);
    return (source != nullptr && waitsForDeviceChannel (*source, c.source.channelIndex, false))
        || (dest != nullptr && waitsForDeviceChannel (*dest, c.destination.channelIndex, true));
}

void AudioProcessorGraph::refreshWiredOutputs (Node& node)
{
    auto* block = node.getInternalPlugin();
    if (block == nullptr)
        return;

    std::uint32_t mask = 0;
    for (auto& r : node.outputs)
        if (const auto port = r.thisChannel - midiSignal; port >= 0 && port < 32)
            mask |= 1u << port;

    block->setWiredMidiOutputs (mask);
}

namespace
{
    /** The record pairs of one wire: identical wires are allowed. */
    std::ptrdiff_t countWires (const GraphNode& source, const GraphNode& dest, int sourceChannel, int destChannel)
    {
        return std::count_if (source.outputs.begin(), source.outputs.end(),
                              [&] (auto& r) { return r.sameWireAs (&dest, destChannel, sourceChannel); });
    }
}

bool AudioProcessorGraph::removeConnection (const Connection& c)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    const auto records = recordsOf (c);

    if (records.existing == 0)
        return false;

    // Identical wires all go at once; each removed pair is reported once. The post takes only the
    // pairs that exist now and no other post has claimed, so a wire added again before it runs
    // stays, and wire counts match the real wires.
    openConnectBatch = nullptr;   // wires made after this removal are told after it

    Node::Ptr source (records.source), dest (records.dest);
    const auto sc = c.source.channelIndex, dc = c.destination.channelIndex;
    const auto toRemove = records.staying();
    removalsPosted[std::make_tuple (source.get(), dest.get(), sc, dc)] += toRemove;

    if (openRemoveBatch == nullptr)
    {
        openRemoveBatch = std::make_shared<std::vector<RemovedWire>>();
        juce::MessageManager::callAsync ([graph = juce::WeakReference<AudioProcessorGraph> (this), batch = openRemoveBatch]
        {
            auto* g = graph.get();

            if (g != nullptr && g->openRemoveBatch == batch)
                g->openRemoveBatch = nullptr;

            for (const auto& wire : *batch)
                MemoryShortage::guard ("Graph", "; the wires go at the next change", [&] { finishRemoval (g, wire); });
        });
    }

    openRemoveBatch->push_back ({ source, dest, sc, dc, toRemove });
    return true;
}

void AudioProcessorGraph::finishRemoval (AudioProcessorGraph* g, const RemovedWire& wire)
{
    auto& source = *wire.source;
    auto& dest = *wire.dest;
    const auto sc = wire.sourceChannel, dc = wire.destChannel;

    if (g != nullptr)
        if (auto it = g->removalsPosted.find (std::make_tuple (&source, &dest, sc, dc));
            it != g->removalsPosted.end() && (it->second -= wire.count) <= 0)
            g->removalsPosted.erase (it);

    const auto removed = std::min (wire.count, countWires (source, dest, sc, dc));

    // The wire goes whether or not its blocks can be told: the user removed it.
    MemoryShortage::guard ("Graph", "; a block was not told that its wire went", [&]
    {
        GraphWiringNotifier::notifyDisconnected (source, sc, dest, dc, (int) removed);
    });

    // The oldest pairs go; pairs added after the removal was asked for come later in the lists.
    auto removeFirst = [removed] (auto& records, auto&& matches)
    {
        std::ptrdiff_t taken = 0;
        records.erase (std::remove_if (records.begin(), records.end(), [&] (auto& r)
                       { return taken < removed && matches (r) && ++taken > 0; }), records.end());
    };

    removeFirst (source.outputs, [&] (auto& r) { return r.sameWireAs (&dest, dc, sc); });
    removeFirst (dest.inputs, [&] (auto& r) { return r.sameWireAs (&source, sc, dc); });
    refreshWiredOutputs (source);

    if (removed > 0 && g != nullptr)
        g->topologyChanged ({ source.nodeID, dest.nodeID });
}

namespace
{
    /** Whether a wire end names a pin its node does not have (any more). */
    bool isIllegalWireEnd (GraphNode* node, int channel, bool isInput)
    {
        if (node == nullptr)
            return true;

        auto* block = node->getInternalPlugin();

        if (isKind (channel, midiSignal))
        {
            if (block != nullptr)
                return portOf (channel) >= (isInput ? block->getNumMidiIns() : block->getNumMidiOuts());
            return ! (isInput ? node->acceptsMidi() : node->producesMidi());
        }

        if (isKind (channel, valueSignal))
        {
            if (block != nullptr)
                return channel - valueSignal >= (isInput ? block->getNumValueIns() : block->getNumValueOuts());
            return channel > valueSignal + 1;
        }

        return false;   // audio wires beyond the pins are ignored by the builder, not removed
    }
}

void AudioProcessorGraph::removeIllegalConnections (const std::vector<Connection>& wires)
{
    // Each wire once, so each illegal one is removed and reported once.
    for (auto& c : wires)
        if (! c.isMutable)
            if (isIllegalWireEnd (getNodeForId (c.source.nodeID), c.source.channelIndex, false)
                 || isIllegalWireEnd (getNodeForId (c.destination.nodeID), c.destination.channelIndex, true))
                removeConnection (c);
}

void AudioProcessorGraph::removeIllegalConnections()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    removeIllegalConnections (getConnections());
}

void AudioProcessorGraph::removeIllegalConnections (NodeID nodeId)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    if (auto* node = getNodeForId (nodeId))
    {
        std::vector<Connection> wires;
        getNodeConnections (*node, wires);
        removeIllegalConnections (wires);
    }
}

void AudioProcessorGraph::getNodeConnections (Node& node, std::vector<Connection>& out) const
{
    auto idOf = [] (const Node* n) { return n != nullptr ? n->nodeID : NodeID(); };

    for (auto& r : node.inputs)
    {
        Connection c ({ idOf (r.otherNode), r.otherChannel, r.visibleOtherNode, r.visibleOtherChannel },
                      { node.nodeID, r.thisChannel });

        if (auto* back = findRecord (r.otherNode->outputs, &node, r.thisChannel, r.otherChannel))
        {
            c.destination.visibleNodeID = back->visibleOtherNode;
            c.destination.visibleChannelIndex = back->visibleOtherChannel;
        }

        c.colour = r.colour; c.tension = r.tension; c.hidden = r.hidden; c.isMutable = r.isMutable;
        out.push_back (std::move (c));
    }

    for (auto& r : node.outputs)
    {
        Connection c ({ node.nodeID, r.thisChannel }, { idOf (r.otherNode), r.otherChannel, r.visibleOtherNode, r.visibleOtherChannel });

        if (auto* back = findRecord (r.otherNode->inputs, &node, r.thisChannel, r.otherChannel))
        {
            c.source.visibleNodeID = back->visibleOtherNode;
            c.source.visibleChannelIndex = back->visibleOtherChannel;
        }

        c.colour = r.colour; c.tension = r.tension; c.hidden = r.hidden; c.isMutable = r.isMutable;
        out.push_back (std::move (c));
    }
}

std::vector<AudioProcessorGraph::Connection> AudioProcessorGraph::getConnections() const
{
    std::vector<Connection> all;

    for (auto* n : nodes)
        getNodeConnections (*n, all);

    std::sort (all.begin(), all.end());
    all.erase (std::unique (all.begin(), all.end()), all.end());
    return all;
}

AudioProcessorGraph::WireRecords AudioProcessorGraph::recordsOf (const Connection& c) const
{
    return recordsOf (getNodeForId (c.source.nodeID), getNodeForId (c.destination.nodeID),
                      c.source.channelIndex, c.destination.channelIndex);
}

AudioProcessorGraph::WireRecords AudioProcessorGraph::recordsOf (Node* source, Node* dest, int sc, int dc) const
{
    if (source == nullptr || dest == nullptr)
        return {};

    WireRecords records { source, dest, countWires (*source, *dest, sc, dc) };

    if (const auto it = removalsPosted.find (std::make_tuple (source, dest, sc, dc)); it != removalsPosted.end())
        records.claimed = it->second;

    return records;
}

bool AudioProcessorGraph::isConnected (const Connection& c) const
{
    return recordsOf (c).staying() > 0;
}

bool AudioProcessorGraph::isAnInputTo (const Node& source, const Node& dest, int recursionLimit) const
{
    // Breadth first, each node once: a path of at most recursionLimit + 1 wires.
    std::unordered_set<const Node*> seen { &dest };
    std::vector<const Node*> level { &dest }, next;

    for (int depth = 0; depth <= recursionLimit && ! level.empty(); ++depth)
    {
        next.clear();

        for (auto* n : level)
            for (auto& r : n->inputs)
            {
                if (r.otherNode == &source)
                    return true;

                if (seen.insert (r.otherNode).second)
                    next.push_back (r.otherNode);
            }

        std::swap (level, next);
    }

    return false;
}

void AudioProcessorGraph::updateConnectionProperties (const Connection& c)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    // Matched on both channels: two wires between the same blocks may share one of them.
    auto* source = getNodeForId (c.source.nodeID);
    auto* dest = getNodeForId (c.destination.nodeID);

    if (source == nullptr || dest == nullptr)
        return;

    for (auto& r : source->outputs)
        if (r.sameWireAs (dest, c.destination.channelIndex, c.source.channelIndex))
        {
            r.colour = c.colour;
            r.tension = c.tension;
            break;
        }

    for (auto& r : dest->inputs)
        if (r.sameWireAs (source, c.source.channelIndex, c.destination.channelIndex))
        {
            r.colour = c.colour;
            r.tension = c.tension;
            break;
        }
}

//==============================================================================
void AudioProcessorGraph::prepareOfflineNode (Node& node)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    node.prepare (getSampleRate(), getBlockSize(), this, getProcessingPrecision());
}

AudioProcessorGraph::Node* AudioProcessorGraph::getNodeForUuid (const juce::String& uuid, bool offlineList, bool usePool,
                                                                const juce::String& poolKey)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    return offlineList ? offline.find (uuid, usePool, poolKey) : OfflineNodePools::findByUuid (nodes, uuid);
}

void AudioProcessorGraph::removeFromOffline (const juce::String& poolKey, const juce::String& uuid)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    offline.remove (poolKey, uuid);
}

//==============================================================================
void AudioProcessorGraph::panic()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    const auto wasSuspended = isSuspended();
    suspendProcessing (true);

    for (auto* node : nodes)
    {
        auto* processor = node->getProcessor();

        auto* io = node->getIOProcessor();

        if (io != nullptr)
        {
            io->discardQueuedMessages();
        }
        else if (auto* collector = dynamic_cast<juce::MidiMessageCollector*> (processor))
        {
            juce::MidiBuffer discarded;
            collector->removeNextBlockOfMessages (discarded, 4096);
        }

        if (io != nullptr && (io->getType() == AudioGraphIOProcessor::midiOutputNode
                               || io->getType() == AudioGraphIOProcessor::midiOutputHostNode))
        {
            juce::MessageManager::callAsync ([keep = Node::Ptr (node), io]
            {
                MemoryShortage::guard ("Panic", "; a MIDI output was not sent its note-offs", [io] { io->queueMessagesNow (makePanicMessages (0)); });
            });
        }
        else if (node->isHostedPlugin())
        {
            juce::MessageManager::callAsync ([keep = Node::Ptr (node)]
            {
                MemoryShortage::guard ("Panic", "; a plug-in was not sent its note-offs", [&keep] { keep->setInboundMidi (makePanicMessages (0)); });
            });
        }
    }

    suspendProcessing (wasSuspended);
}

void AudioProcessorGraph::performEdit (std::function<void (AudioProcessorGraph&)> edit)
{
    if (ThreadChecks::isMessageThread())
    {
        edit (*this);
        return;
    }

    juce::MessageManager::callAsync ([graph = juce::WeakReference<AudioProcessorGraph> (this), edit = std::move (edit)]
    {
        if (auto* g = graph.get())
            MemoryShortage::guard ("Graph", "; an edit a script asked for was not made", [&] { edit (*g); });
    });
}

//==============================================================================
void AudioProcessorGraph::rebuildNow()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    cancelPendingUpdate();
    buildRenderingSequence();
    preparedFlag.exchange (1);
    pendingChanges.exchange (0);

    if (std::exchange (rebuildWaitsForMemory, false))
        juce::Logger::writeToLog ("Graph: the change that waited for memory is made");
}

void AudioProcessorGraph::rebuildNowOrLater()
{
    // A build short of memory stops before the swap: the running sequence is whole and plays
    // on. The graph's next second tries again.
    try
    {
        rebuildNow();
    }
    catch (const std::bad_alloc&)
    {
        if (! std::exchange (rebuildWaitsForMemory, true))
            MemoryShortage::report ("Graph", "; the blocks play on as they were, and the change waits for memory");
    }
}

void AudioProcessorGraph::handleAsyncUpdate()
{
    rebuildNowOrLater();   // from the message loop, where nobody could take an exception back
}

void AudioProcessorGraph::timerCallback()
{
    // Counts that could not be looked at now are looked at next time: they only grow.
    try
    {
        reportRefusals();
    }
    catch (const std::bad_alloc&)
    {
    }

    if (rebuildWaitsForMemory)
        triggerAsyncUpdate();
}

void AudioProcessorGraph::buildRenderingSequence()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    // A graph nobody has prepared still renders, in pieces of a usual size.
    const auto blockSize = getBlockSize() > 0 ? getBlockSize() : 512;
    const auto deviceChannels = std::max (getTotalNumInputChannels(), getTotalNumOutputChannels());

    // A node is prepared as the build comes to read it, since preparing fixes a device node's
    // channels: each node is visited once (after an open every node is new, and a pass of their
    // own fetched them all again). New nodes are prepared while the running sequence plays on;
    // only a node that sequence still calls (unprepared while it ran, and not suspended) makes it
    // stop first. Those are looked for in its own order, which after an open is empty.
    if (const auto* running = runningOrder())
    {
        const auto runsUnprepared = [this] (GraphNode* n)
        {
            return ! n->isPrepared() && ! n->getProcessor()->isSuspended() && nodesById.find (n->nodeID.uid) == n;
        };

        if (std::any_of (running->begin(), running->end(), runsUnprepared))
            retireSequences();
    }

    const auto precision = getProcessingPrecision();
    const auto sampleRate = getSampleRate();
    const auto prepareNew = [this, sampleRate, blockSize, precision] (Node& n)
    {
        if (! n.isPrepared())
            n.prepare (sampleRate, blockSize, this, precision);
    };

    RenderPlan plan;
    {
        const juce::MessageManagerLock mml;
        plan = RenderSequenceBuilder::build (nodes, prepareNew);
    }

    RenderSequenceBuilder::sizeRooms (plan, mergeRoomScale);
    growInputRooms (plan);

    if (plan.totalLatency != getLatencySamples())
        setLatencySamples (plan.totalLatency);

    // Only the precision the graph is prepared for renders: the player prepares the graph again
    // when it switches, and that rebuilds. A sequence of the other precision would be one more
    // pass over every step, and its buffers, at every rebuild.
    std::unique_ptr<RenderSequenceFloat> newFloat;
    std::unique_ptr<RenderSequenceDouble> newDouble;

    if (precision == doublePrecision)
    {
        newDouble = std::make_unique<RenderSequenceDouble> (std::move (plan));
        newDouble->prepareBuffers (blockSize, deviceChannels, sampleRate);
    }
    else
    {
        newFloat = std::make_unique<RenderSequenceFloat> (std::move (plan));
        newFloat->prepareBuffers (blockSize, deviceChannels, sampleRate);
    }

    exchangeSequences (newFloat, newDouble);

    // The retired sequences, and the nodes only they still held, go here on the message thread.
    newFloat.reset();
    newDouble.reset();
    plan = {};

    // Whether a leaving node came back, by its ID: after a project's open every old node
    // leaves, and a search of all new nodes for each would take the square of their number.
    const auto isLive = [this] (Node* n)
    {
        return nodesById.find (n->nodeID.uid) == n;
    };

    for (auto* n : nodesLeaving)
        if (! isLive (n))
            leaveGraph (*n);

    nodesLeaving.clear();
}

void AudioProcessorGraph::growInputRooms (RenderPlan& plan)
{
    // A block whose inputs may now bring more than its buffers hold gets bigger ones. One the
    // running sequence still calls waits for the new sequence, as when its pins change (and the
    // plan takes the layout that counts). The running order is looked at only when a block grows.
    std::vector<const GraphNode*> running;
    bool runningRead = false;

    for (auto& p : plan.processes)
    {
        if (p.block == nullptr || (p.heldMidiRoom >= p.inputMidiRoom && p.heldValueRoom >= p.inputValueRoom))
            continue;

        if (const auto* order = runningOrder(); ! runningRead && order != nullptr)
        {
            running.assign (order->begin(), order->end());
            std::sort (running.begin(), running.end());
        }
        runningRead = true;

        if (std::binary_search (running.begin(), running.end(), p.node))
        {
            p.node->holdUntilNextSequence();
            p.pinLayout = (std::uint16_t) p.node->getPinLayout();
        }

        p.block->reserveInputRoom (p.inputMidiRoom, p.inputValueRoom);
    }
}

void AudioProcessorGraph::prepareToPlay (double, int)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    retireSequences();
    triggerAsyncUpdate();
    startTimer (1000);
}

void AudioProcessorGraph::reportRefusals()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    auto log = [] (const juce::StringArray& lines)
    {
        for (const auto& line : lines)
            juce::Logger::writeToLog (line);
    };

    // Where events were refused, the next sequence gives more room, so that traffic which
    // overflowed once does not overflow again (up to the limit).
    bool grown = false;
    auto grow = [&grown] (int& scale, std::uint32_t& seen, std::uint32_t now)
    {
        if (now == seen)
            return;

        seen = now;
        if (scale < RenderSequenceBuilder::maxRoomScale)
        {
            scale *= 2;
            grown = true;
        }
    };

    log (refusalLog.check ("The graph", refusedEvents));
    grow (mergeRoomScale, refusalsSeenForRoom, getNumRefusedEvents());

    // The nodes listed since the last look, and those whose run is still open; each once.
    refusingNodes.collect();
    auto& ids = refusingNodes.taken;
    ids.insert (ids.end(), nodesInRun.begin(), nodesInRun.end());
    std::sort (ids.begin(), ids.end());
    ids.erase (std::unique (ids.begin(), ids.end()), ids.end());
    nodesInRun.clear();

    for (auto id : ids)
    {
        auto* n = getNodeForId (NodeID (id));
        if (n == nullptr)
            continue;   // gone since

        if (n->refusalLog.mayReport (n->getRefusalCounter()))
            log (n->refusalLog.check ("Block \"" + n->getProcessor()->getName() + "\"", n->getRefusalCounter()));

        if (n->refusalLog.isInRun())
            nodesInRun.push_back (id);

        grow (n->eventRoomScale, n->refusalsSeenForRoom, n->getNumRefusedEvents());
    }

    ids.clear();

    if (grown)
        topologyChanged();
}

template <typename Action>
void AudioProcessorGraph::withRenderingStopped (Action&& action)
{
    // The callback waits at most for the swaps: the action runs with no lock held, while the
    // callback renders silence for want of a sequence.
    std::unique_ptr<RenderSequenceFloat> heldFloat;
    std::unique_ptr<RenderSequenceDouble> heldDouble;
    exchangeSequences (heldFloat, heldDouble);
    action (heldFloat.get(), heldDouble.get());
    exchangeSequences (heldFloat, heldDouble);
}

const std::vector<GraphNode*>* AudioProcessorGraph::runningOrder() const noexcept
{
    return floatSequence != nullptr ? &floatSequence->getOrder() : doubleSequence != nullptr ? &doubleSequence->getOrder() : nullptr;
}

void AudioProcessorGraph::exchangeSequences (std::unique_ptr<RenderSequenceFloat>& otherFloat,
                                             std::unique_ptr<RenderSequenceDouble>& otherDouble)
{
    const juce::ScopedLock sl (renderLock);
    std::swap (otherFloat, floatSequence);
    std::swap (otherDouble, doubleSequence);
}

void AudioProcessorGraph::retireSequences()
{
    std::unique_ptr<RenderSequenceFloat> oldFloat;
    std::unique_ptr<RenderSequenceDouble> oldDouble;
    exchangeSequences (oldFloat, oldDouble);
    // Freed here, with no lock held.
}

void AudioProcessorGraph::releaseResources()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    stopTimer();
    preparedFlag.store (0);
    reportRefusals();   // unprepared: room it grows waits for the next prepare

    // Waits for a render in flight; afterwards none starts until the next rebuild. The buffers
    // are given back with no lock held.
    withRenderingStopped ([] (RenderSequenceFloat* f, RenderSequenceDouble* d)
    {
        if (f != nullptr) f->releaseBuffers();
        if (d != nullptr) d->releaseBuffers();
    });

    for (auto* n : nodes)
        n->unprepare();
}

template <typename FloatType>
void AudioProcessorGraph::render (juce::AudioBuffer<FloatType>& buffer, juce::MidiBuffer& midi)
{
    DEDUVAVE_ASSERT_AUDIO_THREAD;

    if (preparedFlag.load() == 0 && ThreadChecks::isMessageThread())
        rebuildNow();

    if (isNonRealtime() && preparedFlag.load() == 0 && ! ThreadChecks::isMessageThread())
    {
        // An offline render waits for the first rebuild, but never for ever: the caller may hold a
        // lock that the message thread is waiting for, and then silence is the only way out.
        for (int waited = 0; preparedFlag.load() == 0 && waited < 1000; ++waited)
            juce::Thread::sleep (1);
    }

    {
        const juce::ScopedLock sl (renderLock);
        auto* sequence = [this]() -> GraphRenderSequence<FloatType>*
        {
            if constexpr (std::is_same_v<FloatType, float>) return floatSequence.get();
            else                                            return doubleSequence.get();
        }();

        // A pending change does not stop the sequence that runs: it plays until the rebuilt one
        // is swapped in.
        if (preparedFlag.load() == 1 && sequence != nullptr && sequence->getBlockSize() > 0)
        {
            const EventCapacity::Target refusals (refusedEvents);
            sequence->perform (buffer, midi, &piecePlayHead);
            return;
        }
    }

    buffer.clear();
    midi.clear();
}

void AudioProcessorGraph::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    render (buffer, midi);
}

void AudioProcessorGraph::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    render (buffer, midi);
}

void AudioProcessorGraph::reset()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    withRenderingStopped ([this] (auto*, auto*)
    {
        for (auto* n : nodes)
            n->getProcessor()->reset();
    });
}

void AudioProcessorGraph::setNonRealtime (bool isNonRealtime) noexcept
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    withRenderingStopped ([this, isNonRealtime] (auto*, auto*)
    {
        AudioProcessor::setNonRealtime (isNonRealtime);

        for (auto* n : nodes)
            n->getProcessor()->setNonRealtime (isNonRealtime);
    });
}

void AudioProcessorGraph::setPlayHead (juce::AudioPlayHead* playHead)
{
    // Processors always hold the graph's own play head, which forwards to this one.
    piecePlayHead.setSource (playHead);
}

} // namespace deduvave
