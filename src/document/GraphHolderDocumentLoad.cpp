// Loading a project: nodes and wires through the reader, then document properties, tabs and
// presets with their preloaded plug-ins.

#include "document/GraphHolderDocument.h"
#include "document/ProjectElements.h"
#include "document/ProjectReader.h"
#include "document/ProjectXmlHelpers.h"
#include "document/ProjectXmlValues.h"
#include "engine/NodeProperties.h"
#include "engine/ScriptHold.h"
#include "engine/ThreadChecks.h"

#include <optional>
#include <unordered_set>

namespace deduvave
{

using namespace ProjectXmlValues;
using namespace ProjectXmlHelpers;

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
    auto node = reader->createNode (element, offline, ownedByPreset, presetUuid);

    // What it left out joins the report of the load, restore or paste under way.
    loadProblems = reader->problems.getLines();
    return node;
}

//==============================================================================
void GraphHolderDocument::load()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    if (projectElements == nullptr)
        return;

    // The file's elements are read one at a time as the graph is made, and the file is let go
    // once it is: a large project's XML costs more than its blocks.
    const auto elements = std::move (projectElements);
    const auto& root = elements->getRoot();
    reader->problems.clear();
    ++projectGeneration;

    graph.suspendProcessing (true);
    closeAnyOpenPluginWindows (false);
    graph.clear();

    for (auto* key : { "panelWidth", "panelHeight", "panelX", "panelY" })
        properties.set (key, readInt (root, key, 0));

    {
        std::optional<ScriptHold::Scope> hold;
        if (! scriptsTrusted)
            hold.emplace (scriptsOrigin);

        reader->addNodesAndWires (*elements);
        loadProblems = reader->problems.getLines();
        finishRebuildFrom (root, elements->first ("TABS").get());
        readPresets (elements->first ("FilterPresets").get());
    }
    offerTrustForHeldScripts();
}

void GraphHolderDocument::finishRebuildFrom (const juce::XmlElement& root, const juce::XmlElement* tabs)
{
    readDocumentProperties (root);

    if (tabs != nullptr)
        tabsXml = *tabs;

    graph.suspendProcessing (! readBool (root, "processingEnabled", true));
    sendChangeMessage();
    graph.sendChangeMessage();
}

void GraphHolderDocument::readDocumentProperties (const juce::XmlElement& root)
{
    // A tempo below 1 is saved as 120: it is read so too. One above the transport's range
    // would show in the title bar while the player plays its top.
    const auto bpm = readDouble (root, "BPM", 120.0);
    properties.set ("bpm", bpm < 1.0 ? 120.0 : juce::jmin (bpm, FullAudioProcessorPlayer::maxTempo));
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
    std::unordered_set<juce::String> seen;   // a tree of 50,000 strings costs a cache miss a level
    seen.reserve ((size_t) graph.getNodes().size());
    uuids.ensureStorageAllocated (graph.getNodes().size());

    for (auto* node : graph.getNodes())
        uuids.add (ProjectReader::keepUuidUnique (*node, seen));

    return uuids;
}

//==============================================================================
void GraphHolderDocument::readPresets (const juce::XmlElement* presetsXml)
{
    presets.elements.clear();

    // Listed only for a preset that preloads: a project of many blocks seldom has one, and the
    // list touches every node again.
    std::optional<juce::StringArray> knownUuids;
    const auto uuidsOfNodes = [this]
    {
        juce::StringArray uuids;
        uuids.ensureStorageAllocated (graph.getNodes().size());
        for (auto* node : graph.getNodes())
            uuids.add (node->getProperty (NodeProperties::uuid, juce::String()).toString());
        return uuids;
    };

    if (presetsXml != nullptr)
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
            {
                if (! knownUuids.has_value())
                    knownUuids = uuidsOfNodes();

                preloadPreset (*preset, *knownUuids);
            }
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

        const auto uuid = e->getStringAttribute (NodeProperties::uuid);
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
