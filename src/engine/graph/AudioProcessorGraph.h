#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <unordered_map>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/graph/AudioGraphIOProcessor.h"
#include "engine/gui_seams/FramePacedTimer.h"
#include "engine/graph/GraphConnection.h"
#include "engine/graph/GraphNode.h"
#include "engine/graph/GraphRenderSequence.h"
#include "engine/graph/NodeIdIndex.h"
#include "engine/graph/OfflineNodePools.h"
#include "engine/graph/PiecePlayHead.h"

namespace deduvave
{

/** The block graph: nodes that each own a processor (internal block, device node or hosted
    plug-in), the wires between their pins, and the render sequence they compile into.

    Pins of all three kinds share one channel index space: audio channel c is c, MIDI port p is
    4096 + p, value pin v is 8192 + v. Only pins of one kind connect, except mutable wires.

    Threads:
    - Every edit, query and the rebuild run on the message thread. Edits made elsewhere (scripts)
      go through performEdit(), which brings them there.
    - processBlock() runs on the audio thread, which its caller has marked (ScopedAudioThread). It
      runs the current render sequence under the render lock, which the message thread holds
      only to swap sequences in or out. An edit never stops it: the callback renders the
      sequence it has until the rebuilt one is swapped in (a removed node keeps sounding until
      then; a block whose pins change is skipped until then). Only after prepareToPlay(), until
      the rebuild, is the output silence and empty MIDI. Events refused on the audio thread because a buffer
      was full are counted on the node being processed (or on the graph between nodes) and
      written to the log once per run of refusals while the graph is prepared. Retired sequences (and with them removed nodes) are
      freed on the message thread.
    - Connect and disconnect notifications (the blocks' connection hooks) are posted to the message
      thread and run after the edit has returned. */
class AudioProcessorGraph : public juce::AudioProcessor,
                            public juce::ChangeBroadcaster,
                            private juce::AsyncUpdater,
                            private FramePacedTimer
{
public:
    using NodeID = deduvave::NodeID;
    using Node = GraphNode;
    using NodeAndChannel = GraphNodeAndChannel;
    using Connection = GraphConnection;
    using EditorType = GraphEditorType;
    using AudioGraphIOProcessor = deduvave::AudioGraphIOProcessor;
    using RenderSequenceFloat = GraphRenderSequence<float>;
    using RenderSequenceDouble = GraphRenderSequence<double>;

    AudioProcessorGraph();
    ~AudioProcessorGraph() override;

    //==============================================================================
    int getNumNodes() const noexcept                         { return nodes.size(); }
    Node* getNode (int index) const noexcept                 { return nodes[index].get(); }
    /** The live node with this ID, or null. Constant time. */
    Node* getNodeForId (NodeID id) const;
    const juce::ReferenceCountedArray<Node>& getNodes() const noexcept  { return nodes; }

    /** Adds a node owning the processor. Null for a null processor, the graph itself, or a
        processor already in the graph (which is then left with its owner). An ID of 0, or one
        already in use, takes the next free ID. */
    Node::Ptr addNode (std::unique_ptr<juce::AudioProcessor> processor, EditorType editorType = EditorType::normal, NodeID id = {});

    /** Puts a node prepared in advance (offline list or pool) into the live graph. It keeps its ID
        unless a live node already has it (then it gets the next free one). Returns the ID it got. */
    NodeID adoptNode (Node::Ptr node);

    bool removeNode (NodeID id);
    void disconnectNode (NodeID id);

    /** Drops all nodes, the offline list and the pools; IDs start again from 1. No block is told about its wires. */
    void clear();

    //==============================================================================
    bool canConnect (Node* source, int sourceChannel, Node* dest, int destChannel,
                     bool skipExistingTest = false, bool anyKind = false) const;

    /** Adds the wire (a mutable one without the connectability test; a duplicate is allowed).
        Returns false when a node is missing or the pins do not fit. An audio wire may name a
        channel its audio device node lacks now (waitsForDeviceChannel): it is kept, as the
        wires of channels switched off are, and carries audio once the device offers it. */
    bool addConnection (const Connection& connection);

    /** While one lives, the wires added bring back wires a project, an undo or a paste holds:
        their blocks are told of them as restored (InternalPlugin::onPortRestored), so a pin whose
        kind follows its wires keeps the kind the block's state gave it. Message thread. */
    class RestoringWires
    {
    public:
        explicit RestoringWires (AudioProcessorGraph& g) : graph (g)   { ++graph.restoringWires; }
        ~RestoringWires()                                              { --graph.restoringWires; }

    private:
        AudioProcessorGraph& graph;
        JUCE_DECLARE_NON_COPYABLE (RestoringWires)
    };

    /** Whether the end names a channel its audio device node lacks now but keeps wires of
        (AudioGraphIOProcessor::keepsWiresOfAbsentPin): the wire waits for the device. */
    static bool waitsForDeviceChannel (const Node& node, int channel, bool isInput);
    /** Whether either end of the wire waits for its device's channel. */
    bool waitsForDeviceChannel (const Connection& connection) const;

    /** Posts the removal of the wire (and of identical ones); the records stay until it runs.
        Removals asked together share one post. False when there is no such wire. */
    bool removeConnection (const Connection& connection);

    /** Removes wires that no longer fit their nodes' pins (mutable wires stay). */
    void removeIllegalConnections();
    /** The same for the wires at one node: where only its pins changed, only its wires can
        have stopped fitting. */
    void removeIllegalConnections (NodeID nodeId);

    /** Every wire once, sorted. */
    std::vector<Connection> getConnections() const;
    /** Appends the wires of a node, arriving ones first. */
    void getNodeConnections (Node& node, std::vector<Connection>& out) const;
    /** Whether the wire is there and stays once the posted removals have run. A wire whose
        removal is posted is still in the records (and the lists above) until then: whatever
        reads the graph as the user made it (an undo and a redo in one pass of the message loop,
        a save or a copy made at once after a removal) must see it as gone. */
    bool isConnected (const Connection& connection) const;
    /** Whether posted removals will take a wire the lists above give: false at once while no
        removal is posted. */
    bool isLeaving (const Connection& listed) const     { return ! removalsPosted.empty() && ! isConnected (listed); }

    /** True when a path of at most recursionLimit + 1 wires leads from source to dest. */
    bool isAnInputTo (const Node& source, const Node& dest, int recursionLimit) const;

    /** Copies colour and tension of the wire into its two link records. */
    void updateConnectionProperties (const Connection& connection);

    //==============================================================================
    // What changed. Every change the graph announces has a number; those that add, remove or
    // wire nodes also note the nodes they touched, so a view can follow just those.
    /** The number of the last change (0 before any). */
    std::uint64_t getEditCount() const noexcept        { return editCount.load(); }
    /** Appends the ids of the nodes touched by the changes after `since` (added, removed,
        wired or unwired; an id may come more than once). False when the graph cannot tell
        (a change of the whole graph or of a node's pins, or more changes than it keeps):
        anything may have changed then. Message thread. */
    bool getNodesEditedSince (std::uint64_t since, std::vector<juce::uint32>& ids) const;
    /** A node's pins changed outside an edit (a device node following its device's channels):
        views look at everything at the change message this posts. Any thread. */
    void pinsChangedOutsideAnEdit();

    //==============================================================================
    // Offline pools: prepared nodes kept outside the live graph for presets.
    juce::ReferenceCountedArray<Node>& getOfflineNodes() noexcept   { return offline.getSharedNodes(); }
    /** The pool under a key, made empty when new. */
    juce::ReferenceCountedArray<Node>& getPool (const juce::String& poolKey)  { return offline.getPool (poolKey); }
    /** Prepares a node built for the offline list or a pool with the graph's settings. */
    void prepareOfflineNode (Node& node);
    Node* getNodeForUuid (const juce::String& uuid, bool offline, bool usePool, const juce::String& poolKey);
    void removeFromOffline (const juce::String& poolKey, const juce::String& uuid);

    /** Silences stuck notes: device MIDI outputs and hosted plug-ins get all-notes-off and note-offs on every channel. */
    void panic();

    /** Runs an edit on the message thread: at once when called there, else posted (and dropped
        if the graph is gone by then). The one way for other threads (scripts) to change the graph. */
    void performEdit (std::function<void (AudioProcessorGraph&)> edit);

    //==============================================================================
    /** Compiles the current nodes and wires and swaps the new sequences in. Throws
        std::bad_alloc when memory runs out (a block's prepare, the buffers): nothing is swapped
        in then, and the running sequence plays on. The rebuilds the graph posts itself catch
        that, say so in the log and try again every second until one succeeds. Message thread. */
    void rebuildNow();
    /** Rebuilds now as rebuildNow() does, except that memory running out throws nothing: the
        running sequence plays on, the log says so once, and the graph tries again every second
        until a rebuild is made. For rebuilds after a change the user made, where nothing could
        take the exception back. Message thread. */
    void rebuildNowOrLater();
    bool isPreparedToRender() const noexcept           { return preparedFlag.load() != 0; }
    /** Returns once no render that started before the call is still running. Any thread but
        the audio thread; waits at most for one callback. */
    void waitForRenderInFlight() const                  { const juce::ScopedLock sl (renderLock); }
    /** A node's pins are changing (GraphNode::holdForPinChange): asks for the rebuild the node
        waits for. */
    void nodePinsChanging();
    int getPendingChangeCount() const noexcept          { return pendingChanges.load(); }

    /** The current sequences, for inspection by tests (message thread, no render running). Only
        the one of the precision the graph is prepared for exists. */
    const RenderSequenceFloat* getFloatSequence() const noexcept    { return floatSequence.get(); }
    const RenderSequenceDouble* getDoubleSequence() const noexcept  { return doubleSequence.get(); }

    /** Events refused on the audio thread between nodes (merging or copying into a full buffer). */
    std::uint32_t getNumRefusedEvents() const noexcept  { return refusedEvents.events.load (std::memory_order_relaxed); }
    /** Looks at the refusal counts now and logs what changed (the graph also does it every second
        while prepared). Where a count rose, the buffers concerned get twice the room (up to a
        limit) from the rebuild this asks for. Only nodes that refused since the last look (the
        audio thread lists them) or are in a run of refusals are looked at: an idle graph costs
        nothing, whatever its size. Message thread. */
    void reportRefusals();

    /** The play head the graph gives its processors (forwards to the one set on the graph). */
    juce::AudioPlayHead* getProcessorPlayHead() noexcept  { return &piecePlayHead; }

    //==============================================================================
    const juce::String getName() const override                    { return "MIDI Graph"; }
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    void reset() override;
    void setNonRealtime (bool isNonRealtime) noexcept override;
    void setPlayHead (juce::AudioPlayHead* playHead) override;

    bool supportsDoublePrecisionProcessing() const override        { return true; }
    double getTailLengthSeconds() const override                    { return 0.0; }
    bool acceptsMidi() const override                               { return true; }
    bool producesMidi() const override                              { return true; }
    bool hasEditor() const override                                 { return false; }
    juce::AudioProcessorEditor* createEditor() override             { return nullptr; }
    int getNumPrograms() override                                   { return 0; }
    int getCurrentProgram() override                                { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override                { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    void handleAsyncUpdate() override;
    void removeIllegalConnections (const std::vector<Connection>& wires);
    void timerCallback() override;
    void buildRenderingSequence();
    /** A change whose nodes the graph does not note: views look at everything. */
    void topologyChanged();
    /** A change of these nodes only. Message thread. */
    void topologyChanged (std::initializer_list<NodeID> touched);
    bool isIdInUse (NodeID id) const;
    NodeID nextFreeId();
    void joinGraph (Node& node);
    /** Tells a block which of its MIDI outputs have wires, from its records. */
    static void refreshWiredOutputs (Node& node);
    void leaveGraph (Node& node);
    /** Gives blocks the input room the plan asks for; blocks still running are held first. */
    void growInputRooms (RenderPlan& plan);

    template <typename FloatType>
    void render (juce::AudioBuffer<FloatType>&, juce::MidiBuffer&);
    /** Swaps the running sequences with these under the render lock: all the callback ever waits
        for. Message thread. */
    void exchangeSequences (std::unique_ptr<RenderSequenceFloat>&, std::unique_ptr<RenderSequenceDouble>&);
    /** The nodes the running sequence calls, in its order; null without one. Message thread. */
    const std::vector<GraphNode*>* runningOrder() const noexcept;
    /** Takes the sequences out of the callback and frees them. Message thread. */
    void retireSequences();
    /** Runs an action (given the two sequences) with the sequences taken out of the callback. */
    template <typename Action>
    void withRenderingStopped (Action&& action);

    juce::ReferenceCountedArray<Node> nodes;
    NodeIdIndex nodesById;   // the live nodes; IDs are unique
    OfflineNodePools offline;
    NodeID highestNodeID;

    std::unique_ptr<RenderSequenceFloat> floatSequence;
    std::unique_ptr<RenderSequenceDouble> doubleSequence;
    juce::CriticalSection renderLock;   // held by a render and by the swaps; never while the render waits
    std::atomic<int> preparedFlag { 0 }, pendingChanges { 0 };
    bool rebuildWaitsForMemory = false;   // a posted rebuild ran short: the timer asks again
    EventCapacity::Counters refusedEvents;
    RefusalLog refusalLog;
    EventCapacity::RefusedPlaces refusingNodes;   // live nodes whose refusals rose since the last look
    std::vector<juce::uint32> nodesInRun;          // nodes whose run of refusals the log has yet to close
    int mergeRoomScale = 1;                      // raised where wires merging refused events
    std::uint32_t refusalsSeenForRoom = 0;

    // The nodes the last changes touched, as (change number, node id), oldest first.
    std::vector<std::pair<std::uint64_t, juce::uint32>> editJournal;
    static constexpr size_t editJournalLength = 512;
    std::atomic<std::uint64_t> editCount { 0 }, unnotedEditsThrough { 0 };

    PiecePlayHead piecePlayHead;
    juce::ReferenceCountedArray<Node> nodesLeaving;   // removed while a sequence may still run them
    // Record pairs a posted removal will take, per wire: a wire added again before the post runs stays.
    std::map<std::tuple<const Node*, const Node*, int, int>, std::ptrdiff_t> removalsPosted;

    // Wires made since the last posted step: they share one post, and identical ones one notice.
    // Any other wiring post closes the batch, so notices keep the order of the edits.
    struct MadeWire
    {
        Node::Ptr source, dest;
        int sourceChannel, destChannel;
        bool restored;
    };
    std::shared_ptr<std::vector<MadeWire>> openConnectBatch;
    int restoringWires = 0;   // RestoringWires in scope

    // Wires whose removal was asked since the last posted step, in the order asked: one post
    // takes them all (a post per wire made deleting thousands of wires slow in the message
    // queue). A wire made in between closes the batch, as a removal closes the made wires'.
    struct RemovedWire
    {
        Node::Ptr source, dest;
        int sourceChannel, destChannel;
        std::ptrdiff_t count;   // identical wires claimed by this removal
    };
    std::shared_ptr<std::vector<RemovedWire>> openRemoveBatch;
    /** The record pairs of a wire now, and how many of them posted removals will take; none when
        an end names no node. */
    struct WireRecords
    {
        Node* source = nullptr;
        Node* dest = nullptr;
        std::ptrdiff_t existing = 0, claimed = 0;

        /** The pairs no posted removal takes: the wire as the user sees it (none: unwired). */
        std::ptrdiff_t staying() const noexcept { return std::max<std::ptrdiff_t> (0, existing - claimed); }
    };
    WireRecords recordsOf (const Connection& connection) const;
    WireRecords recordsOf (Node* source, Node* dest, int sourceChannel, int destChannel) const;
    /** Tells the blocks and takes the records of one removal; the graph may be gone. */
    static void finishRemoval (AudioProcessorGraph* graph, const RemovedWire& wire);

    JUCE_DECLARE_WEAK_REFERENCEABLE (AudioProcessorGraph)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorGraph)
};

} // namespace deduvave
