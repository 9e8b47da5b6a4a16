#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/graph/AudioProcessorGraph.h"
#include "engine/graph/WireKey.h"

namespace deduvave
{

class ConnectorComponent;
class DeviceManager;
class GraphNode;
class ProcessingBlockComponent;
class StructurePanel;

/** Keeps the canvas's components in step with the graph: one block component per node and one
    wire component per connection, each found again in constant time, shown when they belong to
    the shown level. The canvas owns one and keeps the component lists; this keeps the indexes
    into them. Message thread.

    A large project shown for the first time gets the components of the blocks near the view
    first (and of the blocks their wires reach), so the window shows it without waiting for
    the rest; the others follow in small batches from the message loop, and at once whenever
    anything asks for the whole set (complete()). */
class CanvasSync
{
public:
    using Connection = AudioProcessorGraph::Connection;

    explicit CanvasSync (StructurePanel& canvas);
    ~CanvasSync();

    /** Every block and wire against the graph, then the canvas's size. */
    void fullSync();
    /** The graph announced changes: the blocks and wires of the nodes they touched, when the
        graph can tell which (and none is a Macro, a port of one, a Send or a Receive); else
        everything. */
    void graphChanged();
    /** Refreshes one block and its shown wires and brings them to the front. */
    void refreshOne (NodeID nodeId);

    /** Makes every block and wire still waiting for its component (nothing while a
        synchronisation runs): afterwards each node has its block, as if none had waited. */
    void complete();
    /** The view moved while blocks wait: makes those near it now. */
    void viewMoved();
    /** Whether some blocks still wait for their components. */
    bool hasWaitingBlocks() const noexcept             { return ! waiting.empty(); }
    /** A project of more blocks than this, shown for the first time, makes those near the
        view first. */
    static constexpr int fewBlocks = 64;

    /** Inside a synchronisation, notes that a new Send or Receive wants its links, made once
        for all of them before the wires are walked, and returns true; outside one, false: the
        caller makes them. */
    bool deferTeleports() noexcept;

    /** The orientation pinned for the synchronisation that runs; -1 outside one. */
    int getPinnedOrientation() const noexcept           { return orientationDuringSync; }

    ProcessingBlockComponent* findBlock (NodeID nodeId) const;
    /** The wire component showing a connection, or null. */
    ConnectorComponent* findWire (const Connection& c) const;
    /** The wires at a node: either end, or the block that shows that end; null when none. */
    const std::vector<ConnectorComponent*>* wiresAt (NodeID nodeId) const;
    bool isOnShownLevel (NodeID nodeId) const;

    void deleteBlock (ProcessingBlockComponent* block);
    void deleteWire (ConnectorComponent* wire);
    void addWire (ConnectorComponent* wire);
    /** Takes one of the canvas's wires out of its lists and hands it over; null for any other component. */
    std::unique_ptr<ConnectorComponent> takeWire (ConnectorComponent* wire);

    /** The canvas's extent grown to reach every waiting block's position. */
    void extendByWaiting (int& width, int& height) const;

    /** Forgets every index entry (before the canvas deletes its components). */
    void forgetAll();
    /** Forgets and deletes every block and wire, taken off the canvas together (the canvas
        closing, another project opening). */
    void deleteAll();

    /** The document changed: a new orientation lays every block out again. */
    void documentChanged();
    /** The audio device changed: the blocks prepare for its rate and block size. */
    void devicesChanged (DeviceManager& devices);

private:
    struct SyncScope;
    /** Makes a batch of the waiting blocks each time it fires; the last batch completes. */
    struct Completion final : juce::Timer
    {
        explicit Completion (CanvasSync& s) : sync (s) {}
        void timerCallback() override   { sync.completeSome(); }
        CanvasSync& sync;
    };

    /** The full walk; with an area, the blocks far from it wait (see chooseWaiting). */
    void walkAll (const juce::Rectangle<int>* nearArea);
    /** Marks as waiting the nodes of the shown level whose blocks and wires cannot reach the
        area, that have no component yet and are no Macro, Macro port, Send or Receive. */
    void chooseWaiting (juce::Rectangle<int> area);
    void completeSome();
    bool isWaiting (juce::uint32 id) const             { return ! waitingSet.empty() && waitingSet.count (id) != 0; }
    /** The area the blocks are made for first: what the window shows, and a margin. */
    juce::Rectangle<int> nearArea() const;
    /** The node's block component, made (again) when it has none or one built for another
        processor. */
    ProcessingBlockComponent* currentBlockFor (GraphNode& node);
    void findParentMacro (ProcessingBlockComponent& block, GraphNode& node);
    /** Shows or hides the block by the shown level; true when its pins changed in number. */
    bool showOnLevel (ProcessingBlockComponent& block, GraphNode& node, ProcessingBlockComponent* current, juce::Colour idle);
    /** The wire component of the source's outgoing link, made when it has none. */
    ConnectorComponent* wireFor (GraphNode& source, const GraphNode::Connection& link);
    /** Marks the link's wire met in this walk and places it, once per walk. */
    void visitWire (GraphNode& source, const GraphNode::Connection& link, ProcessingBlockComponent* current, bool showWires);
    void placeWire (ConnectorComponent& wire, bool hidden, ProcessingBlockComponent* current, bool showWires);
    /** Whether the edited nodes can be followed without the full walk. */
    bool canFollowOneByOne() const;
    void deleteWiresAt (juce::uint32 nodeId);
    /** Deletes the blocks and wires together, in time of the canvas's components: each
        deleted alone is looked for from the start of the lists. Empties both vectors. */
    void deleteTogether (std::vector<ProcessingBlockComponent*>& goingBlocks, std::vector<ConnectorComponent*>& goingWires);
    juce::Colour idlePinColour() const;
    void refreshPinStates (ProcessingBlockComponent& block, const GraphNode& node, juce::Colour idle);
    /** Takes a block out of the indexes (not out of the canvas's list). */
    void forgetBlock (const ProcessingBlockComponent* block);
    /** Takes a wire out of the indexes (not out of the canvas's list). */
    void forgetWire (ConnectorComponent* wire);
    /** Takes a wire out of the index by connection alone (the per-node lists kept). */
    void forgetWireKey (const ConnectorComponent* wire);
    template <typename Fn>
    static void forEachNodeOf (const Connection& c, Fn&& fn);

    StructurePanel& canvas;
    juce::OwnedArray<ProcessingBlockComponent>& blocks;   // the canvas's
    juce::OwnedArray<ConnectorComponent>& wires;          // the canvas's
    juce::uint32 walkCount = 0;        // counts the synchronisations' walks over the wires
    int orientationDuringSync = -1;   // >= 0 while a synchronisation runs: nothing there changes it
    bool teleportsWanted = false;     // a Send or Receive made during this synchronisation wants its links
    bool fullSyncDone = false;        // since the components were made or forgotten
    std::uint64_t editsSeen = 0;      // the graph's change number when the last synchronisation began

    // Kept between synchronisations so that one makes no allocation once they have grown.
    std::vector<std::pair<ProcessingBlockComponent*, GraphNode*>> shown;
    std::vector<ConnectorComponent*> unparented, scratchWires;
    std::vector<ProcessingBlockComponent*> scratchBlocks;
    std::vector<juce::uint32> edited;

    // The nodes whose blocks wait to be made, in graph order, and the same as a set.
    std::vector<juce::uint32> waiting;
    std::unordered_set<juce::uint32> waitingSet, nearIds;
    std::unordered_map<juce::uint32, juce::Point<int>> positions;   // kept for chooseWaiting
    Completion completion { *this };

    // kept with the components, so a synchronisation finds each in constant time
    std::unordered_map<juce::uint32, ProcessingBlockComponent*> blocksById;
    std::unordered_map<WireKey, ConnectorComponent*, WireKeyHash> wiresByKey;
    // The wires at each node (either end, or the block that shows that end): a moved block
    // redraws its own wires without looking at the others.
    std::unordered_map<juce::uint32, std::vector<ConnectorComponent*>> wiresByNode;
    // The pins each block had at the last synchronisation: wires can turn illegal only when they change.
    std::unordered_map<juce::uint32, int> pinCountsSeen;

    JUCE_DECLARE_NON_COPYABLE (CanvasSync)
};

} // namespace deduvave
