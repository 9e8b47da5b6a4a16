// Keeping the canvas's components in step with the graph.
#include "ui/structure/CanvasSync.h"

#include "devices/DeviceManager.h"
#include "engine/block/GraphRole.h"
#include "engine/properties/NodeProperties.h"
#include "engine/graph/PinKindChange.h"
#include "engine/graph/TeleportLinks.h"
#include "ui/structure/ConnectorComponent.h"
#include "ui/structure/PinComponent.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/structure/StructurePanel.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace deduvave
{

CanvasSync::CanvasSync (StructurePanel& c)
    : canvas (c), blocks (c.blocks), wires (c.wires)
{
}

CanvasSync::~CanvasSync() = default;

ProcessingBlockComponent* CanvasSync::findBlock (NodeID nodeId) const
{
    const auto found = blocksById.find (nodeId.uid);
    return found != blocksById.end() ? found->second : nullptr;
}

ConnectorComponent* CanvasSync::findWire (const Connection& c) const
{
    const auto found = wiresByKey.find (WireKey::of (c));
    return found != wiresByKey.end() ? found->second : nullptr;
}

void CanvasSync::refreshOne (NodeID nodeId)
{
    auto* block = findBlock (nodeId);
    if (block == nullptr)
        return;

    block->update (false);
    const auto found = wiresByNode.find (nodeId.uid);
    if (found != wiresByNode.end())
        for (auto* wire : found->second)
        {
            if (wire->getConnection().hidden || ! wire->isVisible())
                continue;
            wire->toFront (false);
            wire->toBehind (block);
            wire->update (true);
        }
    block->toFront (false);
}

const std::vector<ConnectorComponent*>* CanvasSync::wiresAt (NodeID nodeId) const
{
    const auto found = wiresByNode.find (nodeId.uid);
    return found != wiresByNode.end() ? &found->second : nullptr;
}

bool CanvasSync::isOnShownLevel (NodeID nodeId) const
{
    auto* block = findBlock (nodeId);
    return block != nullptr && block->getParentMacro() == canvas.getCurrentMacro();
}

void CanvasSync::deleteBlock (ProcessingBlockComponent* block)
{
    forgetBlock (block);
    blocks.removeObject (block);
}

void CanvasSync::forgetBlock (const ProcessingBlockComponent* block)
{
    blocksById.erase (block->getNodeId().uid);
    pinCountsSeen.erase (block->getNodeId().uid);
}

void CanvasSync::deleteWire (ConnectorComponent* wire)
{
    forgetWire (wire);
    wires.removeObject (wire);
}

void CanvasSync::addWire (ConnectorComponent* wire)
{
    wires.add (wire);
    wiresByKey[WireKey::of (wire->getConnection())] = wire;
    forEachNodeOf (wire->getConnection(), [this, wire] (juce::uint32 id) { wiresByNode[id].push_back (wire); });
}

void CanvasSync::forgetWireKey (const ConnectorComponent* wire)
{
    const auto found = wiresByKey.find (WireKey::of (wire->getConnection()));
    if (found != wiresByKey.end() && found->second == wire)
        wiresByKey.erase (found);
}

void CanvasSync::forgetWire (ConnectorComponent* wire)
{
    forgetWireKey (wire);

    forEachNodeOf (wire->getConnection(), [this, wire] (juce::uint32 id)
    {
        const auto list = wiresByNode.find (id);
        if (list == wiresByNode.end())
            return;
        auto& v = list->second;
        v.erase (std::remove (v.begin(), v.end(), wire), v.end());
        if (v.empty())
            wiresByNode.erase (list);
    });
}

template <typename Fn>
void CanvasSync::forEachNodeOf (const Connection& c, Fn&& fn)
{
    // The ends and the blocks that show them (a Macro block for its port blocks), each once.
    const juce::uint32 ids[] = { c.source.nodeID.uid, c.destination.nodeID.uid,
                                 c.source.visibleNodeID.uid, c.destination.visibleNodeID.uid };
    for (size_t i = 0; i < std::size (ids); ++i)
        if (ids[i] != 0 && std::find (ids, ids + i, ids[i]) == ids + i)
            fn (ids[i]);
}

namespace
{
    /** Puts new wires behind every block (just above the grid): a wire crossing a block never
        takes the presses meant for the block's pins. Each wire put there alone shifts every
        child after it, and a project opened with tens of thousands of wires would take time in
        the square of its size; so many are put there together: the children above the grid
        step off from the end and come back after the wires, in their order, each step taking
        constant time. */
    void placeBehindBlocks (juce::Component& canvas, const std::vector<ConnectorComponent*>& newWires)
    {
        constexpr size_t fewWires = 64;

        if (newWires.size() <= fewWires)
        {
            for (auto* wire : newWires)
                canvas.addChildComponent (wire, 1);
            return;
        }

        std::vector<juce::Component*> above;   // from the top down
        for (int i = canvas.getNumChildComponents(); --i >= 1;)
        {
            above.push_back (canvas.getChildComponent (i));
            canvas.removeChildComponent (i);
        }

        // In the order adding each at index 1 would have left them: the last one first.
        for (auto it = newWires.rbegin(); it != newWires.rend(); ++it)
            canvas.addChildComponent (*it);

        for (auto it = above.rbegin(); it != above.rend(); ++it)
            canvas.addChildComponent (*it);
    }
}

namespace
{
    /** Takes the children the test picks off the canvas together. One taken off alone is
        looked for from the first child and shifts every child after it: closing a project of
        tens of thousands of wires took time in the square of their number. The children
        from the lowest one that goes step off from the end, and the others come back in
        their order. */
    template <typename Going>
    void takeOffCanvas (juce::Component& canvas, Going&& going)
    {
        const int count = canvas.getNumChildComponents();
        int lowest = 0;
        while (lowest < count && ! going (canvas.getChildComponent (lowest)))
            ++lowest;

        std::vector<juce::Component*> staying;   // from the top down
        for (int i = count; --i >= lowest;)
        {
            auto* child = canvas.getChildComponent (i);
            canvas.removeChildComponent (i);
            if (! going (child))
                staying.push_back (child);
        }

        for (auto it = staying.rbegin(); it != staying.rend(); ++it)
            canvas.addChildComponent (*it);
    }

    /** Deletes the listed components the test picks, keeping the others in their order. */
    template <typename Item, typename Going>
    void deleteFrom (juce::OwnedArray<Item>& list, Going&& going)
    {
        const auto staying = std::stable_partition (list.begin(), list.end(), [&going] (Item* item) { return ! going (item); });
        const auto kept = (int) (staying - list.begin());
        list.removeRange (kept, list.size() - kept);
    }
}

void CanvasSync::deleteTogether (std::vector<ProcessingBlockComponent*>& goingBlocks, std::vector<ConnectorComponent*>& goingWires)
{
    constexpr size_t few = 64;

    if (goingBlocks.size() + goingWires.size() <= few)
    {
        for (auto* wire : goingWires)
            deleteWire (wire);
        for (auto* block : goingBlocks)
            deleteBlock (block);
    }
    else
    {
        std::unordered_set<const juce::Component*> going (goingBlocks.begin(), goingBlocks.end());
        going.insert (goingWires.begin(), goingWires.end());
        const auto goes = [&going] (const juce::Component* c) { return going.count (c) != 0; };

        for (auto* block : goingBlocks)
            forgetBlock (block);

        for (auto* wire : goingWires)
            forgetWireKey (wire);

        // Each node's list once (a Macro block of thousands of ports lists thousands of wires).
        for (auto it = wiresByNode.begin(); it != wiresByNode.end();)
        {
            auto& list = it->second;
            list.erase (std::remove_if (list.begin(), list.end(), goes), list.end());
            it = list.empty() ? wiresByNode.erase (it) : std::next (it);
        }

        takeOffCanvas (canvas, goes);
        deleteFrom (wires, goes);
        deleteFrom (blocks, goes);
    }

    goingBlocks.clear();
    goingWires.clear();
}

bool CanvasSync::deferTeleports() noexcept
{
    if (orientationDuringSync < 0)
        return false;

    teleportsWanted = true;
    return true;
}

/** What every synchronisation holds while it runs: the orientation read once, and the links
    new Sends and Receives asked for, made once at the end (each asking for them would walk
    every Send and Receive again), also when it ends early. */
struct CanvasSync::SyncScope
{
    explicit SyncScope (CanvasSync& s)
        : sync (s), outermost (s.orientationDuringSync < 0),
          pinned (s.orientationDuringSync, s.canvas.getOrientation())
    {
        // Changes made from here on are the next synchronisation's.
        sync.editsSeen = sync.canvas.getGraph().getEditCount();
    }

    ~SyncScope()
    {
        if (outermost && std::exchange (sync.teleportsWanted, false))
            TeleportLinks::update (sync.canvas.getGraph());
    }

    CanvasSync& sync;
    const bool outermost;
    const juce::ScopedValueSetter<int> pinned;
};

ProcessingBlockComponent* CanvasSync::currentBlockFor (GraphNode& node)
{
    // A rebuilt node (another processor or uuid under the same id) gets a fresh component.
    static const juce::String uuidKey (NodeProperties::uuid);
    auto* block = findBlock (node.nodeID);
    if (block != nullptr
        && (node.getProcessor() != block->getBuiltForProcessor()
            || ProcessingBlockComponent::readNodeProperty (node, uuidKey, {}).toString() != block->getNodeUuid()))
    {
        deleteBlock (block);
        block = nullptr;
    }
    if (block == nullptr)
    {
        block = blocks.add (new ProcessingBlockComponent (canvas, node.nodeID));
        blocksById[node.nodeID.uid] = block;
        canvas.addChildComponent (block);   // shown once its level is known
        block->addMouseListener (&canvas.blockGestures, false);
        block->update (false);
    }
    return block;
}

void CanvasSync::findParentMacro (ProcessingBlockComponent& block, GraphNode& node)
{
    static const juce::String parentKey (NodeProperties::parentMacro);
    block.setParentMacro (findBlock (NodeID ((juce::uint32) (int) ProcessingBlockComponent::readNodeProperty (node, parentKey, 0))));
}

bool CanvasSync::showOnLevel (ProcessingBlockComponent& block, GraphNode& node, ProcessingBlockComponent* current, juce::Colour idle)
{
    bool pinsChanged = false;
    auto seen = pinCountsSeen.emplace (block.getNodeId().uid, block.getPins().size());
    if (! seen.second && seen.first->second != block.getPins().size())
    {
        seen.first->second = block.getPins().size();
        pinsChanged = true;
    }
    if (block.isMacro())
        block.updateMacroPorts (false);

    if (block.getParentMacro() == current)
    {
        canvas.addAndMakeVisible (block);
        block.update (false);
        refreshPinStates (block, node, idle);
    }
    else
    {
        block.setVisible (false);
    }
    return pinsChanged;
}

ConnectorComponent* CanvasSync::wireFor (GraphNode& source, const GraphNode::Connection& link)
{
    const WireKey key { source.nodeID.uid, link.otherNode->nodeID.uid, link.thisChannel, link.otherChannel };
    const auto found = wiresByKey.find (key);
    if (found != wiresByKey.end())
        return found->second;

    Connection c ({ source.nodeID, link.thisChannel },
                  { link.otherNode->nodeID, link.otherChannel, link.visibleOtherNode, link.visibleOtherChannel });
    for (auto& back : link.otherNode->inputs)
        if (back.otherNode == &source && back.thisChannel == link.otherChannel && back.otherChannel == link.thisChannel)
        {
            c.source.visibleNodeID = back.visibleOtherNode;
            c.source.visibleChannelIndex = back.visibleOtherChannel;
            break;
        }
    c.colour = link.colour;
    c.tension = link.tension;
    c.hidden = link.hidden;
    c.isMutable = link.isMutable;
    auto* wire = new ConnectorComponent (canvas);
    wire->setConnection (c);
    addWire (wire);
    return wire;
}

void CanvasSync::placeWire (ConnectorComponent& wire, bool hidden, ProcessingBlockComponent* current, bool showWires)
{
    const auto& c = wire.getConnection();
    if (hidden)
    {
        wire.setVisible (false);
        return;
    }

    // The blocks that show the ends (a Macro block for a port inside it), found once.
    auto* from = findBlock (c.source.visibleNodeID.isValid() ? c.source.visibleNodeID : c.source.nodeID);
    auto* to = findBlock (c.destination.visibleNodeID.isValid() ? c.destination.visibleNodeID : c.destination.nodeID);
    if (from == nullptr || to == nullptr || from->getParentMacro() != current || to->getParentMacro() != current)
    {
        wire.setVisible (false);
        return;
    }

    if (wire.getParentComponent() != &canvas)
        unparented.push_back (&wire);
    wire.setBounds (canvas.getWireBounds());
    // A pin its block does not show (a device without channels) places no wire: it
    // stays hidden rather than flashing up for a moment at every synchronisation.
    wire.updateBetween (*from, *to);
    wire.setVisible (showWires && wire.endsArePlaced());
}

juce::Colour CanvasSync::idlePinColour() const
{
    return canvas.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).darker (0.8f);
}

void CanvasSync::graphChanged()
{
    complete();
    auto& graph = canvas.getGraph();
    edited.clear();
    if (! fullSyncDone || ! graph.getNodesEditedSince (editsSeen, edited))
    {
        fullSync();
        return;
    }
    if (edited.empty())
        return;

    std::sort (edited.begin(), edited.end());
    edited.erase (std::unique (edited.begin(), edited.end()), edited.end());
    if (! canFollowOneByOne())
    {
        fullSync();
        return;
    }

    const SyncScope scope (*this);
    auto* current = canvas.getCurrentMacro();
    const auto idle = idlePinColour();
    const bool showWires = canvas.getShowConnectors();
    bool pinsChanged = false, removed = false;

    // 1. the edited nodes' blocks: made, made again, or gone with their wires
    for (auto id : edited)
    {
        auto* node = graph.getNodeForId (NodeID (id));
        if (node == nullptr)
        {
            if (auto* block = findBlock (NodeID (id)))
            {
                deleteWiresAt (id);
                deleteBlock (block);
                removed = true;
            }
            continue;
        }
        auto* block = currentBlockFor (*node);
        findParentMacro (*block, *node);
        pinsChanged = showOnLevel (*block, *node, current, idle) || pinsChanged;
    }

    if (std::exchange (teleportsWanted, false))
        TeleportLinks::update (graph);
    if (pinsChanged)
        graph.removeIllegalConnections();

    // 2. the edited nodes' wires, both ways; one not met shows a connection that is gone
    ++walkCount;
    for (auto id : edited)
        if (auto* node = graph.getNodeForId (NodeID (id)))
        {
            for (auto& link : node->outputs)
                if (link.otherNode != nullptr)
                    visitWire (*node, link, current, showWires);

            for (auto& back : node->inputs)
                if (back.otherNode != nullptr)
                    for (auto& link : back.otherNode->outputs)
                        if (link.otherNode == node && link.thisChannel == back.otherChannel && link.otherChannel == back.thisChannel)
                        {
                            visitWire (*back.otherNode, link, current, showWires);
                            break;
                        }

            if (const auto found = wiresByNode.find (id); found != wiresByNode.end())
                for (auto* wire : found->second)
                    if (wire->lastWalk != walkCount)
                        scratchWires.push_back (wire);
            for (auto* wire : scratchWires)
            {
                deleteWire (wire);
                removed = true;
            }
            scratchWires.clear();
        }

    placeBehindBlocks (canvas, unparented);
    unparented.clear();

    // 3. the canvas's extent: it shrinks only when something went, and grows when an
    // edited block or wire reaches past it
    bool outside = removed;
    for (size_t i = 0; i < edited.size() && ! outside; ++i)
    {
        const auto id = edited[i];
        if (auto* block = findBlock (NodeID (id)); block != nullptr && block->isVisible())
            outside = block->getRight() + StructurePanel::gridSize > canvas.getWidth()
                   || block->getBottom() + StructurePanel::gridSize > canvas.getHeight();
        if (const auto found = wiresByNode.find (id); found != wiresByNode.end())
            for (auto* wire : found->second)
                if (wire->isVisible() && ! wire->getDrawnArea().isEmpty())
                {
                    const auto area = wire->getDrawnArea() + wire->getPosition();
                    outside = outside || area.getRight() + StructurePanel::gridSize > canvas.getWidth()
                                      || area.getBottom() + StructurePanel::gridSize > canvas.getHeight();
                }
    }
    if (outside)
        canvas.shrinkPanel();
}

void CanvasSync::visitWire (GraphNode& source, const GraphNode::Connection& link, ProcessingBlockComponent* current, bool showWires)
{
    auto& wire = *wireFor (source, link);
    if (wire.lastWalk == walkCount)
        return;
    wire.lastWalk = walkCount;
    placeWire (wire, link.hidden, current, showWires);
}

bool CanvasSync::canFollowOneByOne() const
{
    // Macros, their ports and Send/Receive links change other blocks' pins and wires: those
    // edits take the full walk. So does a large batch, where the walk costs no more.
    if (edited.size() * 4 > (size_t) canvas.getGraph().getNumNodes() + 4)
        return false;

    auto special = [] (const ProcessingBlockComponent* block)
    {
        if (block == nullptr)
            return false;
        if (block->isMacro())
            return true;
        return block->getNode() != nullptr && isMacroFamily (block->getRole());
    };

    auto& graph = canvas.getGraph();
    for (auto id : edited)
    {
        if (special (findBlock (NodeID (id))))
            return false;
        if (auto* node = graph.getNodeForId (NodeID (id)))
        {
            if (isMacroFamily (graphRoleOf (node)))
                return false;
            for (auto* links : { &node->outputs, &node->inputs })
                for (auto& link : *links)
                    if (link.visibleOtherNode.isValid())
                        return false;
        }
        else if (wiresByNode.count (id) != 0 && findBlock (NodeID (id)) == nullptr)
        {
            return false;   // wires shown at a node the canvas has no block for
        }
    }
    return true;
}

void CanvasSync::deleteWiresAt (juce::uint32 id)
{
    const auto found = wiresByNode.find (id);
    if (found == wiresByNode.end())
        return;
    scratchWires.assign (found->second.begin(), found->second.end());
    for (auto* wire : scratchWires)
        deleteWire (wire);
    scratchWires.clear();
}

juce::Rectangle<int> CanvasSync::nearArea() const
{
    // The wires' margin: a block just outside the window is made with it.
    auto& view = canvas.getViewport();
    if (view.getWidth() <= 0 || view.getHeight() <= 0)
        return {};
    return view.getViewArea().expanded (4 * StructurePanel::gridSize);
}

void CanvasSync::fullSync()
{
    // The first showing of a large project: what the window shows first.
    const auto area = nearArea();
    const bool firstShowing = blocks.isEmpty() && canvas.getGraph().getNumNodes() > fewBlocks && ! area.isEmpty();
    if (! firstShowing && ! waiting.empty() && orientationDuringSync < 0)
    {
        complete();   // the full walk, every block made
        return;
    }
    // (inside a synchronisation, the blocks it left waiting keep waiting)
    walkAll (firstShowing ? &area : nullptr);
}

void CanvasSync::viewMoved()
{
    if (waiting.empty() || orientationDuringSync >= 0)
        return;
    const auto area = nearArea();
    walkAll (area.isEmpty() ? nullptr : &area);
}

void CanvasSync::complete()
{
    if (waiting.empty() || orientationDuringSync >= 0)
        return;
    waiting.clear();
    waitingSet.clear();
    completion.stopTimer();
    walkAll (nullptr);

    // In graph order, as if they had been made together (a Macro block lists its ports in it).
    std::unordered_map<juce::uint32, int> order;
    order.reserve ((size_t) canvas.getGraph().getNumNodes());
    for (auto* node : canvas.getGraph().getNodes())
        order.emplace (node->nodeID.uid, (int) order.size());
    std::stable_sort (blocks.begin(), blocks.end(), [&order] (const ProcessingBlockComponent* a, const ProcessingBlockComponent* b)
    {
        return order[a->getNodeId().uid] < order[b->getNodeId().uid];
    });
}

void CanvasSync::completeSome()
{
    if (orientationDuringSync >= 0)
        return;

    // Batches short enough to keep the window answering; the last one makes the wires too.
    constexpr size_t batch = 48;
    if (waiting.size() <= batch)
    {
        complete();
        return;
    }

    auto& graph = canvas.getGraph();
    const SyncScope scope (*this);
    PinKindChange::Batch pinChanges (graph);
    auto* current = canvas.getCurrentMacro();
    const auto idle = idlePinColour();
    for (size_t i = 0; i < batch; ++i)
    {
        const auto id = waiting.back();
        waiting.pop_back();
        waitingSet.erase (id);
        if (auto* node = graph.getNodeForId (NodeID (id)))
        {
            auto* block = currentBlockFor (*node);
            findParentMacro (*block, *node);
            showOnLevel (*block, *node, current, idle);
        }
    }
    pinChanges.end();
}

void CanvasSync::extendByWaiting (int& width, int& height) const
{
    // Their size is not known before they are made: the extent grows again once they are.
    for (auto id : waiting)
        if (const auto p = positions.find (id); p != positions.end())   // the shown level's
        {
            width = juce::jmax (width, p->second.x + StructurePanel::gridSize);
            height = juce::jmax (height, p->second.y + StructurePanel::gridSize);
        }
}

void CanvasSync::chooseWaiting (juce::Rectangle<int> area)
{
    static const juce::String parentKey (NodeProperties::parentMacro);
    auto& graph = canvas.getGraph();
    const auto level = (int) canvas.getCurrentMacroId().uid;

    // Larger than any block but a Macro's (always made): a block near enough to be seen is made.
    constexpr int widest = 374, tallest = 300;
    auto boxAt = [] (juce::Point<int> p) { return juce::Rectangle<int> (p.x, p.y, widest, tallest); };

    nearIds.clear();
    positions.clear();
    for (auto* node : graph.getNodes())
    {
        const auto id = node->nodeID.uid;
        const bool onLevel = (int) ProcessingBlockComponent::readNodeProperty (*node, parentKey, 0) == level;
        const auto p = onLevel ? ProcessingBlockComponent::readNodePosition (*node) : juce::Point<int>();
        if (onLevel)
            positions.emplace (id, p);
        if (findBlock (node->nodeID) != nullptr || isMacroFamily (graphRoleOf (node)))
            nearIds.insert (id);
        else if (onLevel && boxAt (p).intersects (area))   // another level is never shown until it is chosen
            nearIds.insert (id);
    }

    // A wire that may cross the area brings both its blocks: it hangs below the lower end no
    // deeper than the ends lie apart sideways (and a little).
    for (auto* node : graph.getNodes())
    {
        const auto from = positions.find (node->nodeID.uid);
        for (auto& link : node->outputs)
        {
            if (link.otherNode == nullptr)
                continue;
            const auto a = node->nodeID.uid, b = link.otherNode->nodeID.uid;
            if (nearIds.count (a) != 0 && nearIds.count (b) != 0)
                continue;
            const auto to = positions.find (b);
            if (from == positions.end() || to == positions.end())
            {
                // an end the walk above did not place (a port, another level): made when the other is
                if (nearIds.count (a) != 0 || nearIds.count (b) != 0)
                {
                    nearIds.insert (a);
                    nearIds.insert (b);
                }
                continue;
            }
            auto box = boxAt (from->second).getUnion (boxAt (to->second));
            box.setHeight (box.getHeight() + 24 + std::abs (from->second.x - to->second.x) / 2);
            if (box.intersects (area))
            {
                nearIds.insert (a);
                nearIds.insert (b);
            }
        }
    }

    waiting.clear();
    waitingSet.clear();
    for (auto* node : graph.getNodes())
        if (nearIds.count (node->nodeID.uid) == 0)
        {
            waiting.push_back (node->nodeID.uid);
            waitingSet.insert (node->nodeID.uid);
        }
    // taken from the back: in graph order
    std::reverse (waiting.begin(), waiting.end());
}

void CanvasSync::walkAll (const juce::Rectangle<int>* area)
{
    auto& graph = canvas.getGraph();
    const SyncScope scope (*this);
    fullSyncDone = true;

    // Each new block item's first pin change waits for the others: the graph settles once.
    PinKindChange::Batch pinChanges (graph);

    if (area != nullptr)
        chooseWaiting (*area);

    // 1. one current block component per node (a rebuilt node gets a fresh one)
    shown.clear();
    shown.reserve ((size_t) graph.getNumNodes());
    for (auto* node : graph.getNodes())
        if (! isWaiting (node->nodeID.uid))
            shown.emplace_back (currentBlockFor (*node), node);

    // 2. blocks whose node is gone: each node has one block now, so any more are those
    if (blocks.size() + (int) waiting.size() != graph.getNumNodes())
    {
        for (int i = blocks.size(); --i >= 0;)
            if (graph.getNodeForId (blocks.getUnchecked (i)->getNodeId()) == nullptr)
                scratchBlocks.push_back (blocks.getUnchecked (i));
        deleteTogether (scratchBlocks, scratchWires);
    }

    // 3. parent macros, looked up again every time
    for (auto& [block, node] : shown)
        findParentMacro (*block, *node);

    // The shown level is kept by id: a Macro block that went takes its level with it.
    if (canvas.getCurrentMacroId().isValid() && findBlock (canvas.getCurrentMacroId()) == nullptr)
    {
        shown.clear();
        pinChanges.end();
        canvas.edits.showLevel ({});   // shows the top level, synchronising everything again
        return;
    }

    // 4. levels and pins
    auto* current = canvas.getCurrentMacro();
    const auto idle = idlePinColour();
    bool pinsChanged = false;
    for (auto& [block, node] : shown)
        pinsChanged = showOnLevel (*block, *node, current, idle) || pinsChanged;
    shown.clear();

    pinChanges.end();

    // The links every new Send or Receive asked for, made once for all of them, before the
    // wires are walked.
    if (std::exchange (teleportsWanted, false))
        TeleportLinks::update (graph);

    // 5. (a new block has no wire that its pins could refuse)
    if (pinsChanged)
        graph.removeIllegalConnections();

    // 6. wires: one component per connection, shown when both shown ends are on this level.
    // Walked from the link records (each wire once, as its source's outgoing record); a wire
    // not met on the way shows a connection that is gone.
    ++walkCount;
    const bool showWires = canvas.getShowConnectors();
    for (auto* node : graph.getNodes())
        if (! isWaiting (node->nodeID.uid))
            for (auto& link : node->outputs)
                if (link.otherNode != nullptr && ! isWaiting (link.otherNode->nodeID.uid))
                    visitWire (*node, link, current, showWires);

    for (int i = wires.size(); --i >= 0;)
        if (wires.getUnchecked (i)->lastWalk != walkCount)
            scratchWires.push_back (wires.getUnchecked (i));
    deleteTogether (scratchBlocks, scratchWires);

    placeBehindBlocks (canvas, unparented);
    unparented.clear();

    // 7.
    canvas.shrinkPanel();

    if (! waiting.empty() && ! completion.isTimerRunning())
        completion.startTimer (1);
}

void CanvasSync::refreshPinStates (ProcessingBlockComponent& block, const GraphNode& node, juce::Colour idle)
{
    for (auto* pin : block.getPins())
    {
        // A Macro block's pin shows the links of the port block it stands for.
        const GraphNode* owner = &node;
        if (pin->pin.nodeID != node.nodeID)
            owner = canvas.getGraph().getNodeForId (pin->pin.nodeID);

        const GraphNode::Connection* first = nullptr;
        if (owner != nullptr)
            for (auto& link : pin->isInput ? owner->inputs : owner->outputs)
                if (link.otherNode != nullptr && link.thisChannel == pin->pin.channelIndex)
                {
                    first = &link;
                    break;
                }

        const bool connected = first != nullptr && ! first->hidden;
        const auto colour = connected ? juce::Colour (first->colour) : idle;
        if (connected != pin->connected || colour != pin->colour)
        {
            pin->connected = connected;
            pin->colour = colour;
            pin->repaint();
        }
    }
}

std::unique_ptr<ConnectorComponent> CanvasSync::takeWire (ConnectorComponent* wire)
{
    if (wire == nullptr || ! wires.contains (wire))
        return nullptr;

    forgetWire (wire);
    wires.removeObject (wire, false);
    return std::unique_ptr<ConnectorComponent> (wire);
}

void CanvasSync::forgetAll()
{
    fullSyncDone = false;
    waiting.clear();
    waitingSet.clear();
    completion.stopTimer();
    wiresByKey.clear();
    wiresByNode.clear();
    pinCountsSeen.clear();
    blocksById.clear();
}

void CanvasSync::deleteAll()
{
    scratchBlocks.assign (blocks.begin(), blocks.end());
    scratchWires.assign (wires.begin(), wires.end());
    forgetAll();
    deleteTogether (scratchBlocks, scratchWires);
}

void CanvasSync::documentChanged()
{
    const int orientation = canvas.getOrientation();
    if (orientation != canvas.orientationCache)
    {
        complete();
        canvas.orientationCache = orientation;
        for (auto* block : blocks)
        {
            block->updateSize (false);
            block->updatePinsPositions();
        }
        canvas.updateComponents (-1);
        for (auto* wire : wires)
            wire->update (true);
    }
    canvas.setBoundsFromProperties();
}

void CanvasSync::devicesChanged (DeviceManager& devices)
{
    const auto setup = devices.getAudioDeviceSetup();
    if (setup.sampleRate <= 0 || setup.bufferSize <= 0)
        return;   // no device open: nothing to prepare for
    complete();
    for (auto* block : blocks)
        if (auto* node = block->getNode())
            if (auto* processor = node->getProcessor())
            {
                processor->setRateAndBufferSizeDetails (setup.sampleRate, setup.bufferSize);
                processor->prepareToPlay (setup.sampleRate, setup.bufferSize);
            }
}

} // namespace deduvave
