// Keeping the canvas's components in step with the graph.
#include "ui/structure/StructurePanel.h"

#include "devices/DeviceManager.h"
#include "engine/TeleportLinks.h"
#include "ui/structure/ConnectorComponent.h"
#include "ui/structure/PinComponent.h"
#include "ui/structure/ProcessingBlockComponent.h"

#include <unordered_map>

namespace deduvave
{

namespace
{
    struct WireKey
    {
        juce::uint32 source, destination;
        int sourceChannel, destinationChannel;
        bool operator== (const WireKey& o) const noexcept
        {
            return source == o.source && destination == o.destination
                && sourceChannel == o.sourceChannel && destinationChannel == o.destinationChannel;
        }
    };

    struct WireKeyHash
    {
        size_t operator() (const WireKey& k) const noexcept
        {
            auto h = (size_t) k.source * 0x9e3779b97f4a7c15ull;
            h ^= (size_t) k.destination + 0x9e3779b9 + (h << 6) + (h >> 2);
            h ^= (size_t) (juce::uint32) k.sourceChannel + 0x9e3779b9 + (h << 6) + (h >> 2);
            h ^= (size_t) (juce::uint32) k.destinationChannel + 0x9e3779b9 + (h << 6) + (h >> 2);
            return h;
        }
    };

    WireKey keyOf (const GraphConnection& c)
    {
        return { c.source.nodeID.uid, c.destination.nodeID.uid, c.source.channelIndex, c.destination.channelIndex };
    }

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
    blocks.removeObject (block);
}

void StructurePanel::deleteWire (ConnectorComponent* wire)
{
    wires.removeObject (wire);
}

void StructurePanel::fullSync()
{
    auto& graph = getGraph();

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
            if (node->getProperty ("uuid", {}).toString() == existing->getNodeUuid()
                && node->getProcessor() == existing->getBuiltForProcessor())
                continue;
            deleteBlock (existing);
        }
        auto* block = blocks.add (new ProcessingBlockComponent (*this, node->nodeID));
        blocksById[node->nodeID.uid] = block;
        addAndMakeVisible (block);
        block->update (false);
    }

    // 4. parent macros, looked up again every time
    for (auto* block : blocks)
        if (auto* node = graph.getNodeForId (block->getNodeId()))
            block->setParentMacro (findBlock (NodeID ((juce::uint32) (int) node->getProperty ("parentMacro", 0))));

    // The shown level is kept by id: a Macro block that went takes its level with it.
    if (currentMacroId.isValid() && findBlock (currentMacroId) == nullptr)
    {
        currentMacroId = {};
        updateMacroLevelLabel();
    }

    // 5. levels and pins
    auto* current = getCurrentMacro();
    for (auto* block : blocks)
    {
        auto* node = graph.getNodeForId (block->getNodeId());
        if (node == nullptr)
            continue;
        if (auto* processor = node->getProcessor(); processor != nullptr && processor->getName() == "Macro")
            block->updateMacroPorts (false);

        if (block->getParentMacro() == current)
        {
            addAndMakeVisible (block);
            block->update (false);
            refreshPinStates (*block, *node);
        }
        else
        {
            block->setVisible (false);
        }
    }

    // 6.
    graph.removeIllegalConnections();

    // 7. wires: one component per connection, shown when both shown ends are on this level
    std::unordered_map<WireKey, ConnectorComponent*, WireKeyHash> wiresByKey;
    wiresByKey.reserve ((size_t) wires.size());
    for (auto* wire : wires)
        wiresByKey.emplace (keyOf (wire->getConnection()), wire);

    for (auto& c : graph.getConnections())
    {
        auto& slot = wiresByKey[keyOf (c)];
        if (slot == nullptr)
        {
            slot = wires.add (new ConnectorComponent (*this));
            slot->setConnection (c);
        }
        auto* wire = slot;

        if (c.hidden)
        {
            wire->setVisible (false);
            continue;
        }

        auto shown = [this] (const AudioProcessorGraph::NodeAndChannel& end)
        {
            return isOnShownLevel (end.visibleNodeID.isValid() ? end.visibleNodeID : end.nodeID);
        };
        if (! shown (c.source) || ! shown (c.destination))
        {
            wire->setVisible (false);
            continue;
        }

        addChildComponent (wire);
        wire->setVisible (showConnectors);
        wire->setBounds (0, 0, getWidth(), getHeight());
        wire->update (false);
    }

    // 8.
    shrinkPanel();
}

void StructurePanel::refreshPinStates (ProcessingBlockComponent& block, const GraphNode& node)
{
    const auto idle = [] (const PinComponent& pin)
    {
        return pin.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).darker (0.8f);
    };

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
        const auto colour = connected ? juce::Colour (first->colour) : idle (*pin);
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
    sendChangeMessage();
    if (deleteComponents)
    {
        draggedWire.reset();
        for (int i = wires.size(); --i >= 0;)
            wires.remove (i);
        for (int i = blocks.size(); --i >= 0;)
            blocks.remove (i);
        blocksById.clear();
    }
}

void StructurePanel::updateTeleports()
{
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
