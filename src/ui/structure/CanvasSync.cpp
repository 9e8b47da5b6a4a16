// Keeping the canvas's components in step with the graph.
#include "ui/structure/CanvasSync.h"

#include "devices/DeviceManager.h"
#include "engine/NodeProperties.h"
#include "ui/structure/ConnectorComponent.h"
#include "ui/structure/PinComponent.h"
#include "ui/structure/ProcessingBlockComponent.h"
#include "ui/structure/StructurePanel.h"

namespace deduvave
{

CanvasSync::WireKey CanvasSync::WireKey::of (const Connection& c) noexcept
{
    return { c.source.nodeID.uid, c.destination.nodeID.uid, c.source.channelIndex, c.destination.channelIndex };
}

bool CanvasSync::WireKey::operator== (const WireKey& o) const noexcept
{
    return source == o.source && destination == o.destination
        && sourceChannel == o.sourceChannel && destinationChannel == o.destinationChannel;
}

size_t CanvasSync::WireKeyHash::operator() (const WireKey& k) const noexcept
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

bool CanvasSync::isOnShownLevel (NodeID nodeId) const
{
    auto* block = findBlock (nodeId);
    return block != nullptr && block->getParentMacro() == canvas.getCurrentMacro();
}

void CanvasSync::deleteBlock (ProcessingBlockComponent* block)
{
    blocksById.erase (block->getNodeId().uid);
    pinCountsSeen.erase (block->getNodeId().uid);
    blocks.removeObject (block);
}

void CanvasSync::deleteWire (ConnectorComponent* wire)
{
    const auto found = wiresByKey.find (WireKey::of (wire->getConnection()));
    if (found != wiresByKey.end() && found->second == wire)
        wiresByKey.erase (found);
    wires.removeObject (wire);
}

void CanvasSync::addWire (ConnectorComponent* wire)
{
    wires.add (wire);
    wiresByKey[WireKey::of (wire->getConnection())] = wire;
}

void CanvasSync::fullSync()
{
    auto& graph = canvas.getGraph();
    // Every pin and wire end asks for it; read from the settings once per synchronisation.
    const juce::ScopedValueSetter<int> pinnedOrientation (orientationDuringSync, canvas.getOrientation());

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
        auto* block = blocks.add (new ProcessingBlockComponent (canvas, node->nodeID));
        blocksById[node->nodeID.uid] = block;
        canvas.addAndMakeVisible (block);
        block->addMouseListener (&canvas.blockGestures, false);
        block->update (false);
    }

    // 4. parent macros, looked up again every time
    for (auto* block : blocks)
        if (auto* node = graph.getNodeForId (block->getNodeId()))
            block->setParentMacro (findBlock (NodeID ((juce::uint32) (int) node->getProperty (NodeProperties::parentMacro, 0))));

    // The shown level is kept by id: a Macro block that went takes its level with it.
    if (canvas.getCurrentMacroId().isValid() && findBlock (canvas.getCurrentMacroId()) == nullptr)
    {
        canvas.edits.showLevel ({});   // shows the top level, synchronising everything again
        return;
    }

    // 5. levels and pins
    auto* current = canvas.getCurrentMacro();
    const auto idle = canvas.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).darker (0.8f);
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
            canvas.addAndMakeVisible (block);
            block->update (false);
            refreshPinStates (*block, *node, idle);
        }
        else
        {
            block->setVisible (false);
        }
    }

    // 6. (a new block has no wire that its pins could refuse)
    if (pinsChanged)
        graph.removeIllegalConnections();

    // 7. wires: one component per connection, shown when both shown ends are on this level.
    // Walked from the link records (each wire once, as its source's outgoing record).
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
                wire = new ConnectorComponent (canvas);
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

            // Behind every block (just above the grid): a wire crossing a block never takes
            // the presses meant for the block's pins.
            if (wire->getParentComponent() != &canvas)
                canvas.addChildComponent (wire, 1);
            wire->setBounds (0, 0, canvas.getWidth(), canvas.getHeight());
            // A pin its block does not show (a device without channels) places no wire: it
            // stays hidden rather than flashing up for a moment at every synchronisation.
            wire->update (false);
            wire->setVisible (canvas.getShowConnectors() && wire->endsArePlaced());
        }

    // 8.
    canvas.shrinkPanel();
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

    const auto found = wiresByKey.find (WireKey::of (wire->getConnection()));
    if (found != wiresByKey.end() && found->second == wire)
        wiresByKey.erase (found);
    wires.removeObject (wire, false);
    return std::unique_ptr<ConnectorComponent> (wire);
}

void CanvasSync::forgetAll()
{
    wiresByKey.clear();
    pinCountsSeen.clear();
    blocksById.clear();
}

void CanvasSync::documentChanged()
{
    const int orientation = canvas.getOrientation();
    if (orientation != canvas.orientationCache)
    {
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
    for (auto* block : blocks)
        if (auto* node = block->getNode())
            if (auto* processor = node->getProcessor())
            {
                processor->setRateAndBufferSizeDetails (setup.sampleRate, setup.bufferSize);
                processor->prepareToPlay (setup.sampleRate, setup.bufferSize);
            }
}

} // namespace deduvave
