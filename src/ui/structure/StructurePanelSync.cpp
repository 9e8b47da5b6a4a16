// Keeping the canvas's components in step with the graph.
#include "ui/structure/StructurePanel.h"

#include "devices/DeviceManager.h"
#include "engine/TeleportLinks.h"
#include "engine/NodeProperties.h"
#include "ui/structure/ConnectorComponent.h"
#include "ui/structure/PinComponent.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/structure/WireDrag.h"

#include <unordered_set>
#include <vector>


namespace deduvave
{

StructurePanel::WireKey StructurePanel::WireKey::of (const Connection& c) noexcept
{
    return { c.source.nodeID.uid, c.destination.nodeID.uid, c.source.channelIndex, c.destination.channelIndex };
}

bool StructurePanel::WireKey::operator== (const WireKey& o) const noexcept
{
    return source == o.source && destination == o.destination
        && sourceChannel == o.sourceChannel && destinationChannel == o.destinationChannel;
}

size_t StructurePanel::WireKeyHash::operator() (const WireKey& k) const noexcept
{
    auto mix = [] (size_t h, size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2)); };
    auto h = mix (0, k.source);
    h = mix (h, k.destination);
    h = mix (h, (juce::uint32) k.sourceChannel);
    return mix (h, (juce::uint32) k.destinationChannel);
}

namespace
{
    bool touchesNode (const GraphConnection& c, GraphNodeID id)
    {
        return c.source.nodeID == id || c.destination.nodeID == id
            || c.source.visibleNodeID == id || c.destination.visibleNodeID == id;
    }
}

void StructurePanel::updateComponents (juce::int64 which)
{
    if (getWidth() == 0)
        return;
    if (which == -1)
        fullSync();
    else if (which > 0)
        refreshOne (NodeID ((juce::uint32) which));
}

void StructurePanel::refreshOne (NodeID nodeId)
{
    auto* block = findBlock (nodeId);
    if (block == nullptr)
        return;

    block->update (false);
    for (auto* wire : wires)
    {
        const auto& c = wire->getConnection();
        if (c.hidden || ! wire->isVisible() || ! touchesNode (c, nodeId))
            continue;
        wire->toFront (false);
        wire->toBehind (block);
        wire->update (true);
    }
    block->toFront (false);
}

bool StructurePanel::isOnShownLevel (NodeID nodeId) const
{
    auto* block = findBlock (nodeId);
    return block != nullptr && block->getParentMacro() == getCurrentMacro();
}

void StructurePanel::deleteBlock (ProcessingBlockComponent* block)
{
    blocksById.erase (block->getNodeId().uid);
    pinCountsSeen.erase (block->getNodeId().uid);
    blocks.removeObject (block);
}

void StructurePanel::deleteWire (ConnectorComponent* wire)
{
    const auto found = wiresByKey.find (WireKey::of (wire->getConnection()));
    if (found != wiresByKey.end() && found->second == wire)
        wiresByKey.erase (found);
    wires.removeObject (wire);
}

void StructurePanel::addWire (ConnectorComponent* wire)
{
    wires.add (wire);
    wiresByKey[WireKey::of (wire->getConnection())] = wire;
}

namespace
{
    /** Canvases whose new Send or Receive blocks asked for their links during a
        synchronisation: the links are made once, for all of them. Message thread. */
    std::unordered_set<const StructurePanel*> teleportsWanted;

    /** Makes the links one synchronisation was asked for, once, also when it ends early. */
    struct TeleportsAtTheEnd
    {
        TeleportsAtTheEnd (StructurePanel& c, AudioProcessorGraph& g, bool outermostSync) : canvas (c), graph (g), outermost (outermostSync) {}
        ~TeleportsAtTheEnd()
        {
            if (outermost && teleportsWanted.erase (&canvas) > 0)
                TeleportLinks::update (graph);
        }

        StructurePanel& canvas;
        AudioProcessorGraph& graph;
        bool outermost;
    };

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

void StructurePanel::fullSync()
{
    auto& graph = getGraph();
    const TeleportsAtTheEnd teleportsAtTheEnd (*this, graph, orientationDuringSync < 0);
    // Every pin and wire end asks for it; read from the settings once per synchronisation.
    const juce::ScopedValueSetter<int> pinnedOrientation (orientationDuringSync, getOrientation());

    // 1. blocks whose node is gone
    for (int i = blocks.size(); --i >= 0;)
        if (graph.getNodeForId (blocks.getUnchecked (i)->getNodeId()) == nullptr)
            deleteBlock (blocks.getUnchecked (i));

    // 2. wires whose connection is gone
    for (int i = wires.size(); --i >= 0;)
    {
        const auto& c = wires.getUnchecked (i)->getConnection();
        auto* source = graph.getNodeForId (c.source.nodeID);
        bool linked = false;
        if (source != nullptr && graph.getNodeForId (c.destination.nodeID) != nullptr)
            for (auto& link : source->outputs)
                if (link.otherNode != nullptr && link.otherNode->nodeID == c.destination.nodeID
                    && link.thisChannel == c.source.channelIndex && link.otherChannel == c.destination.channelIndex)
                {
                    linked = true;
                    break;
                }
        if (! linked)
            deleteWire (wires.getUnchecked (i));
    }

    // 3. one current block component per node (a rebuilt node gets a fresh one)
    for (auto* node : graph.getNodes())
    {
        if (auto* existing = findBlock (node->nodeID))
        {
            if (node->getProperty (NodeProperties::uuid, {}).toString() == existing->getNodeUuid()
                && node->getProcessor() == existing->getBuiltForProcessor())
                continue;
            deleteBlock (existing);
        }
        auto* block = blocks.add (new ProcessingBlockComponent (*this, node->nodeID));
        blocksById[node->nodeID.uid] = block;
        addAndMakeVisible (block);
        block->addMouseListener (&blockGestures, false);
        block->update (false);
    }

    // 4. parent macros, looked up again every time
    for (auto* block : blocks)
        if (auto* node = graph.getNodeForId (block->getNodeId()))
            block->setParentMacro (findBlock (NodeID ((juce::uint32) (int) node->getProperty (NodeProperties::parentMacro, 0))));

    // The shown level is kept by id: a Macro block that went takes its level with it.
    if (getCurrentMacroId().isValid() && findBlock (getCurrentMacroId()) == nullptr)
    {
        edits.showLevel ({});   // shows the top level, synchronising everything again
        return;
    }

    // 5. levels and pins
    auto* current = getCurrentMacro();
    const auto idle = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).darker (0.8f);
    bool pinsChanged = false;
    for (auto* block : blocks)
    {
        auto* node = graph.getNodeForId (block->getNodeId());
        if (node == nullptr)
            continue;

        auto seen = pinCountsSeen.emplace (block->getNodeId().uid, block->getPins().size());
        if (! seen.second && seen.first->second != block->getPins().size())
        {
            seen.first->second = block->getPins().size();
            pinsChanged = true;
        }
        if (auto* processor = node->getProcessor(); processor != nullptr && processor->getName() == "Macro")
            block->updateMacroPorts (false);

        if (block->getParentMacro() == current)
        {
            addAndMakeVisible (block);
            block->update (false);
            refreshPinStates (*block, *node, idle);
        }
        else
        {
            block->setVisible (false);
        }
    }

    // The links every new Send or Receive asked for, made once for all of them, before the
    // wires are walked.
    if (teleportsWanted.erase (this) > 0)
        TeleportLinks::update (graph);

    // 6. (a new block has no wire that its pins could refuse)
    if (pinsChanged)
        graph.removeIllegalConnections();

    // 7. wires: one component per connection, shown when both shown ends are on this level.
    // Walked from the link records (each wire once, as its source's outgoing record).
    std::vector<ConnectorComponent*> unparented;
    for (auto* node : graph.getNodes())
        for (auto& link : node->outputs)
        {
            if (link.otherNode == nullptr)
                continue;
            const WireKey key { node->nodeID.uid, link.otherNode->nodeID.uid, link.thisChannel, link.otherChannel };
            auto found = wiresByKey.find (key);
            ConnectorComponent* wire = found != wiresByKey.end() ? found->second : nullptr;
            if (wire == nullptr)
            {
                Connection c ({ node->nodeID, link.thisChannel },
                              { link.otherNode->nodeID, link.otherChannel, link.visibleOtherNode, link.visibleOtherChannel });
                for (auto& back : link.otherNode->inputs)
                    if (back.otherNode == node && back.thisChannel == link.otherChannel && back.otherChannel == link.thisChannel)
                    {
                        c.source.visibleNodeID = back.visibleOtherNode;
                        c.source.visibleChannelIndex = back.visibleOtherChannel;
                        break;
                    }
                c.colour = link.colour;
                c.tension = link.tension;
                c.hidden = link.hidden;
                c.isMutable = link.isMutable;
                wire = new ConnectorComponent (*this);
                wire->setConnection (c);
                addWire (wire);
            }

            if (link.hidden)
            {
                wire->setVisible (false);
                continue;
            }

            const auto& c = wire->getConnection();
            auto shown = [this] (const AudioProcessorGraph::NodeAndChannel& end)
            {
                return isOnShownLevel (end.visibleNodeID.isValid() ? end.visibleNodeID : end.nodeID);
            };
            if (! shown (c.source) || ! shown (c.destination))
            {
                wire->setVisible (false);
                continue;
            }

            if (wire->getParentComponent() != this)
                unparented.push_back (wire);
            wire->setVisible (showConnectors);
            wire->setBounds (0, 0, getWidth(), getHeight());
            wire->update (false);
        }

    placeBehindBlocks (*this, unparented);

    // 8.
    shrinkPanel();
}

void StructurePanel::refreshPinStates (ProcessingBlockComponent& block, const GraphNode& node, juce::Colour idle)
{
    for (auto* pin : block.getPins())
    {
        // A Macro block's pin shows the links of the port block it stands for.
        const GraphNode* owner = &node;
        if (pin->pin.nodeID != node.nodeID)
            owner = getGraph().getNodeForId (pin->pin.nodeID);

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

void StructurePanel::setBoundsFromProperties()
{
    const int x = (int) getLevelProperty ("panelX");
    const int y = (int) getLevelProperty ("panelY");
    const int storedW = (int) getLevelProperty ("panelWidth");
    const int storedH = (int) getLevelProperty ("panelHeight");
    setBounds (-x, -y, storedW >= 1 ? storedW : getWidth(), storedH >= 1 ? storedH : getHeight());
}

void StructurePanel::cleanUp (bool deleteComponents)
{
    undoManager.clearUndoHistory();
    selection.deselectAll();
    edits.setSelection ({});
    edits.showLevel ({});
    sendChangeMessage();
    if (deleteComponents)
    {
        wireDrag->cancel();
        wiresByKey.clear();
        pinCountsSeen.clear();
        for (int i = wires.size(); --i >= 0;)
            wires.remove (i);
        for (int i = blocks.size(); --i >= 0;)
            blocks.remove (i);
        blocksById.clear();
    }
}

void StructurePanel::updateTeleports()
{
    if (orientationDuringSync >= 0)
        teleportsWanted.insert (this);
    else
        TeleportLinks::update (getGraph());
}

void StructurePanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &document)
    {
        const int orientation = getOrientation();
        if (orientation != orientationCache)
        {
            orientationCache = orientation;
            for (auto* block : blocks)
            {
                block->updateSize (false);
                block->updatePinsPositions();
            }
            updateComponents (-1);
            for (auto* wire : wires)
                wire->update (true);
        }
        setBoundsFromProperties();
    }
    else if (source == &getGraph())
    {
        updateComponents (-1);
    }
    else if (auto* devices = dynamic_cast<DeviceManager*> (source))
    {
        const auto setup = devices->getAudioDeviceSetup();
        if (setup.sampleRate <= 0 || setup.bufferSize <= 0)
            return;   // no device open: nothing to prepare for
        for (auto* block : blocks)
            if (auto* node = block->getNode())
                if (auto* processor = node->getProcessor())
                {
                    processor->setRateAndBufferSizeDetails (setup.sampleRate, setup.bufferSize);
                    processor->prepareToPlay (setup.sampleRate, setup.bufferSize);
                }
    }
}

} // namespace deduvave
