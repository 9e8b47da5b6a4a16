// Loading a project: nodes from "FILTER" elements, wires, document properties,
// tabs and presets with their preloaded plug-ins.

#include "document/GraphHolderDocument.h"
#include "document/BusLayoutXml.h"
#include "document/ProjectXmlHelpers.h"
#include "document/ProjectXmlValues.h"
#include "engine/ThreadChecks.h"
#include "engine/NodeProperties.h"

#include <set>

namespace deduvave
{

using namespace ProjectXmlValues;
using namespace ProjectXmlHelpers;

double GraphHolderDocument::creationSampleRate() const
{
    return graph.getSampleRate() > 0.0 ? graph.getSampleRate() : 44100.0;
}

int GraphHolderDocument::creationBlockSize() const
{
    return graph.getBlockSize() > 0 ? graph.getBlockSize() : 512;
}

juce::AudioPluginFormat* GraphHolderDocument::findFormatFor (const juce::PluginDescription& description) const
{
    for (int i = 0; i < formatManager.getNumFormats(); ++i)
    {
        auto* format = formatManager.getFormat (i);

        if (format->getName() == description.pluginFormatName
             && format->fileMightContainThisPluginType (description.fileOrIdentifier))
            return format;
    }

    return nullptr;
}

//==============================================================================
GraphHolderDocument::NodeID GraphHolderDocument::createNodeFromXml (const juce::XmlElement& element, bool offline,
                                                                    bool ownedByPreset, const juce::String& presetUuid)
{
    const auto node = createNodeFromXmlForNode (element, offline, ownedByPreset, presetUuid);
    return node != nullptr ? node->nodeID : NodeID();
}

GraphNode::Ptr GraphHolderDocument::createNodeFromXmlForNode (const juce::XmlElement& element, bool offline,
                                                              bool ownedByPreset, const juce::String& presetUuid)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    juce::PluginDescription description;

    if (! readPluginDescription (element, description))
        return {};

    const bool isDevice = isDeviceCategory (description.category);

    if (isDevice && description.pluginFormatName == "Internal")
        description.pluginFormatName = "I/O";

    if (isDevice && hasDeviceNodeNamed (description.descriptiveName))
    {
        loadProblems.add ("Left out a second \"" + description.descriptiveName + "\" device node");
        return {};
    }

    auto* format = findFormatFor (description);

    if (format == nullptr || ! pluginPolicy.mayCreate (description, *format))
    {
        loadProblems.add ("Missing plug-in: " + description.name
                          + (description.fileOrIdentifier.isNotEmpty() ? " (" + description.fileOrIdentifier + ")" : juce::String()));
        return {};
    }

    juce::String error;
    auto instance = format->createInstanceFromDescription (description, creationSampleRate(), creationBlockSize(), error);

    if (instance == nullptr)
    {
        loadProblems.add ("Couldn't create " + description.name + (error.isNotEmpty() ? ": " + error : juce::String()));
        return {};
    }

    // The description may name a device under another name (a block filed under a device
    // category): what counts is the device node that was made. A second one is left out.
    if (isDevice && instance->getPluginDescription().pluginFormatName == "I/O"
         && hasDeviceNodeNamed (instance->getName()))
    {
        loadProblems.add ("Left out a second \"" + instance->getName() + "\" device node");
        return {};
    }

    if (auto* layout = firstChildIgnoringCase (element, "LAYOUT"))
    {
        const auto owner = HostedPluginPolicy::isBuiltInFormat (description.pluginFormatName) ? BusLayoutXml::Owner::block
                                                                                               : BusLayoutXml::Owner::hostedPlugin;
        const auto applied = BusLayoutXml::applyLayoutElement (*instance, *layout, owner);

        if (applied.failed())
            loadProblems.add (description.name + ": " + applied.getErrorMessage());
    }

    const auto editorKind = editorKindFor (*instance);
    const auto requestedId = NodeID ((juce::uint32) juce::jmax (0, readInt (element, "uid", 0)));
    const auto* stateElement = firstChildIgnoringCase (element, "STATE");
    const auto name = description.name;

    const auto restoreState = [this, stateElement, name] (juce::AudioProcessor& processor)
    {
        restoreStateFrom (stateElement, processor, name);
    };

    if (offline)
    {
        const auto poolKey = ownedByPreset ? presetUuid : juce::String();
        GraphNode::Ptr node (new GraphNode (requestedId, editorKind, std::move (instance)));

        if (poolKey.isEmpty())
            graph.getOfflineNodes().add (node);
        else
            graph.getPool (poolKey).add (node);

        graph.prepareOfflineNode (*node);
        node->setProperty (NodeProperties::uuid, element.getStringAttribute ("uuid"), true);

        if (ownedByPreset)
            restoreState (*node->getProcessor());

        return node;
    }

    auto node = graph.addNode (std::move (instance), editorKind, requestedId);

    if (node == nullptr)
        return {};

    restoreState (*node->getProcessor());

    readNodeAttributes (*node, element, element.hasAttribute ("uuid") ? element.getStringAttribute ("uuid")
                                                                      : juce::Uuid().toString(), true);
    applyWindowKeys (*node, element, true);
    return node;
}

void GraphHolderDocument::readNodeAttributes (GraphNode& node, const juce::XmlElement& element, const juce::String& uuid,
                                              bool withBlockSettings)
{
    const auto* block = node.getInternalPlugin();
    bool blockSettingChanged = false;

    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto& name = element.getAttributeName (i);
        const auto& value = element.getAttributeValue (i);
        const bool isSetting = block != nullptr && ! isNodeKey (name);

        if (isSetting && ! withBlockSettings)
            continue;

        blockSettingChanged = blockSettingChanged || (isSetting && node.getProperty (name, juce::var()).toString() != value);
        node.setProperty (name, value, false);
    }

    // An attribute that disagrees with the block's state (a file not written by us): some
    // settings (pin kinds) take effect only as the block reads its state, so the block reads
    // its state once more, now holding the attribute, exactly as it will when the project is
    // saved and reopened.
    if (blockSettingChanged)
    {
        juce::MemoryBlock settled;
        node.getProcessor()->getStateInformation (settled);
        node.getProcessor()->setStateInformation (settled.getData(), (int) settled.getSize());
    }

    // The id the node got, not the file's (a duplicate "uid", or a live node holding it on
    // restore, gives another): a block's state lists its properties, and a saved and
    // reopened project must read the same.
    node.setProperty ("uid", juce::String (node.nodeID.uid), false);

    setNodePositionFromXml (node, element, properties);

    // The keys the writer normalises hold here what it will write, so that reopening a saved
    // project reads the same ("-0.5" is parent 0, "yes" is bypassed).
    const auto bypassed = readBool (element, "bypassed", false);
    node.setProperty (NodeProperties::bypassed, juce::String (boolText (bypassed)), false);
    node.setProperty (NodeProperties::parentMacro, juce::String (readInt (element, "parentMacro", 0)), false);
    node.setBypassed (bypassed);
    node.setProperty (NodeProperties::compactView, readBool (element, "compactView", false), false);
    node.setProperty (NodeProperties::uuid, uuid, false);

    if (node.getProcessor()->getName() == "Macro")
        for (auto* key : { "panelX", "panelY", "panelWidth", "panelHeight" })
            node.setProperty (key, readInt (element, key, 0), false);
}

bool GraphHolderDocument::hasDeviceNodeNamed (const juce::String& name) const
{
    for (auto* node : graph.getNodes())
        if (auto* p = node->getProcessor(); p != nullptr && p->getName().equalsIgnoreCase (name))
            return true;

    return false;
}

void GraphHolderDocument::restoreStateFrom (const juce::XmlElement* stateElement, juce::AudioProcessor& processor,
                                            const juce::String& blockName)
{
    if (stateElement == nullptr)
        return;

    const auto state = decodeState (stateElement->getAllSubText().trim());

    if (state.getSize() == 0)
        return;

    // The library's state readers trust the bytes: a damaged state must never reach them.
    const auto checked = checkState (state);

    if (checked.failed())
    {
        loadProblems.add (blockName + ": " + checked.getErrorMessage() + ", kept its defaults");
        return;
    }

    processor.setStateInformation (state.getData(), (int) state.getSize());
}

std::optional<GraphConnection> GraphHolderDocument::readWire (const juce::XmlElement& element, const UidMap& idsByUid)
{
    auto c = readConnection (element, idsByUid);

    if (! c)
        return c;

    // No node has pins beyond its pin count on a side, whatever kind a pin takes.
    const auto couldHave = [this] (GraphNodeID id, int channel, bool isInput)
    {
        auto* node = graph.getNodeForId (id);

        if (node == nullptr || channel < 0)
            return false;

        const auto pins = node->getPinCounts();
        const auto total = isInput ? pins.audioIns + pins.midiIns + pins.valueIns
                                   : pins.audioOuts + pins.midiOuts + pins.valueOuts;
        return PinAddress::of (channel).port < total;
    };

    if (! couldHave (c->source.nodeID, c->source.channelIndex, false)
         || ! couldHave (c->destination.nodeID, c->destination.channelIndex, true))
    {
        loadProblems.add ("Left out a wire from pin " + element.getStringAttribute ("srcChannel").substring (0, 12)
                          + " of block " + juce::String (c->source.nodeID.uid) + " to pin "
                          + element.getStringAttribute ("dstChannel").substring (0, 12) + " of block "
                          + juce::String (c->destination.nodeID.uid) + ": no such pin");
        return std::nullopt;
    }

    return c;
}

void GraphHolderDocument::applyWindowKeys (GraphNode& node, const juce::XmlElement& element, bool openNow)
{
    for (int t = 0; t < numPluginGUITypes; ++t)
    {
        const auto type = (PluginGUIType) t;

        for (const auto& key : WindowKeys::boundsKeys (type))
            if (element.hasAttribute (key))
                node.setProperty (key, readInt (element, key, 0), false);

        for (const auto& key : { WindowKeys::alwaysOnTop (type), WindowKeys::open (type) })
            if (element.hasAttribute (key))
                node.setProperty (key, readBool (element, key, false), false);

        if (openNow && (bool) node.getProperty (WindowKeys::open (type), false))
            getOrCreateWindowFor (&node, type);
    }
}

//==============================================================================
void GraphHolderDocument::load()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    if (projectXml == nullptr)
        return;

    const auto& root = *projectXml;
    loadProblems.clear();
    ++projectGeneration;

    graph.suspendProcessing (true);
    closeAnyOpenPluginWindows (false);
    graph.clear();

    for (auto* key : { "panelWidth", "panelHeight", "panelX", "panelY" })
        properties.set (key, readInt (root, key, 0));

    UidMap idsByUid;
    juce::Array<GraphNode*> made;

    for (auto* e : root.getChildIterator())
        if (e->getTagName().equalsIgnoreCase ("FILTER"))
            if (auto node = createNodeFromXmlForNode (*e, false, false, {}))
            {
                idsByUid.emplace ((juce::uint32) juce::jmax (0, readInt (*e, "uid", 0)), node->nodeID);
                made.add (node.get());
            }

    idsByUid.erase (0u);
    remapParentMacros (idsByUid, made);
    addConnectionsFrom (root, idsByUid);
    finishRebuildFrom (root);
    readPresets (root, checkAndFixUuids());
}

void GraphHolderDocument::finishRebuildFrom (const juce::XmlElement& root)
{
    readDocumentProperties (root);

    if (auto* tabs = firstChildIgnoringCase (root, "TABS"))
        tabsXml = *tabs;

    graph.suspendProcessing (! readBool (root, "processingEnabled", true));
    sendChangeMessage();
    graph.sendChangeMessage();
}

void GraphHolderDocument::remapParentMacros (const UidMap& idsByUid, const juce::Array<GraphNode*>& nodes)
{
    // Nodes whose file id was taken got other ids; their members follow them.
    for (auto* node : nodes)
    {
        const auto parent = (juce::uint32) juce::jmax (0, parseInt (node->getProperty (NodeProperties::parentMacro, 0).toString()));
        const auto found = idsByUid.find (parent);

        if (parent != 0 && found != idsByUid.end() && found->second.uid != parent)
            node->setProperty (NodeProperties::parentMacro, juce::String (found->second.uid), false);
    }
}

void GraphHolderDocument::addConnectionsFrom (const juce::XmlElement& root, const UidMap& idsByUid)
{
    // An exact duplicate of a wire adds nothing but work: the first one stays.
    std::set<GraphConnection> added;

    for (auto* e : root.getChildIterator())
    {
        if (! e->getTagName().equalsIgnoreCase ("CONNECTION"))
            continue;

        if (auto connection = readWire (*e, idsByUid))
            if (added.insert (*connection).second)
                graph.addConnection (*connection);
    }
}

void GraphHolderDocument::readDocumentProperties (const juce::XmlElement& root)
{
    // A tempo below 1 is saved as 120: it is read so too.
    const auto bpm = readDouble (root, "BPM", 120.0);
    properties.set ("bpm", bpm < 1.0 ? 120.0 : bpm);
    properties.set ("timeSigN", readInt (root, "timeSigN", 4));
    properties.set ("timeSigD", readInt (root, "timeSigD", 4));

    if (root.hasAttribute ("orientation"))
        properties.set ("orientation", readInt (root, "orientation", 0));

    properties.set ("windowBounds", root.getStringAttribute ("windowBounds", "0 0 0 0"));
}

juce::StringArray GraphHolderDocument::checkAndFixUuids()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    juce::StringArray uuids;
    std::set<juce::String> seen;

    for (auto* node : graph.getNodes())
    {
        auto uuid = node->getProperty (NodeProperties::uuid, juce::String()).toString();

        if (! seen.insert (uuid).second)
        {
            uuid = juce::Uuid().toString();
            node->setProperty (NodeProperties::uuid, uuid, true);
            seen.insert (uuid);
        }

        uuids.add (uuid);
    }

    return uuids;
}

//==============================================================================
void GraphHolderDocument::readPresets (const juce::XmlElement& root, juce::StringArray knownUuids)
{
    presets.elements.clear();

    if (auto* presetsXml = firstChildIgnoringCase (root, "FilterPresets"))
    {
        for (auto* p : presetsXml->getChildIterator())
        {
            if (p->isTextElement())
                continue;

            // A preset without a graph has nothing to recall: skipped.
            auto* presetGraph = firstElementChild (*p);

            if (presetGraph == nullptr)
                continue;

            auto* preset = presets.elements.add (new PresetsModel::PresetElement());
            preset->graphXml = *presetGraph;
            preset->name = p->getStringAttribute ("FilterPresetName");
            preset->withPreload = readBool (*p, "WithPreload", false);
            preset->withStatePreload = readBool (*p, "WithStatePreload", false);
            preset->uuid = p->hasAttribute ("Uuid") ? p->getStringAttribute ("Uuid") : juce::Uuid().toString();
            preset->playingStatus = readInt (*p, "PlayingStatus", 0);

            if (preset->withPreload)
                preloadPreset (*preset, knownUuids);
        }
    }

    presets.sendChangeMessage();
}

void GraphHolderDocument::preloadPreset (const PresetsModel::PresetElement& preset, juce::StringArray& knownUuids)
{
    const bool withState = preset.withStatePreload;
    graph.removeFromOffline (preset.uuid, {});

    for (auto* e : preset.graphXml.getChildIterator())
    {
        if (! e->getTagName().equalsIgnoreCase ("FILTER"))
            continue;

        const auto uuid = e->getStringAttribute ("uuid");
        juce::PluginDescription description;

        if (uuid.isEmpty() || ! readPluginDescription (*e, description)
             || HostedPluginPolicy::isBuiltInFormat (description.pluginFormatName))
            continue;

        if (knownUuids.contains (uuid) && ! withState)
        {
            if (graph.getNodeForUuid (uuid, true, false, {}) != nullptr)
                continue;

            const auto& nodes = graph.getNodes();

            for (int i = nodes.size(); --i >= 0;)
                if (nodes[i]->getProperty (NodeProperties::uuid, juce::String()).toString() == uuid)
                {
                    graph.getOfflineNodes().add (nodes[i]);
                    break;
                }

            continue;
        }

        if (! withState && graph.getNodeForUuid (uuid, false, false, {}) != nullptr)
            continue;

        // Whether a node was made, not its id: an offline node keeps its file id, which may be 0.
        if (createNodeFromXmlForNode (*e, true, withState, preset.uuid) != nullptr)
            knownUuids.addIfNotAlreadyThere (uuid);
    }
}

} // namespace deduvave
