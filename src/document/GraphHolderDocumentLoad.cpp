// Loading a project: nodes and wires through the reader, then document properties, tabs and
// presets with their preloaded plug-ins.

#include "document/GraphHolderDocument.h"
#include "document/ProjectElements.h"
#include "document/ProjectReader.h"
#include "document/ProjectXmlHelpers.h"
#include "document/ProjectXmlValues.h"
#include "document/ProjectSnapshot.h"
#include "document/RecentProjects.h"
#include "engine/properties/NodeProperties.h"
#include "engine/trust/ScriptHold.h"
#include "engine/threads/ThreadChecks.h"

#include <optional>
#include <unordered_set>
#include <utility>

namespace deduvave
{

using namespace ProjectXmlValues;
using namespace ProjectXmlHelpers;

NodeID GraphHolderDocument::createNodeFromXml (const juce::XmlElement& element, bool offline,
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
juce::Result GraphHolderDocument::load (Replaced keep)
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;

    if (projectElements == nullptr)
        return juce::Result::ok();

    // The file's elements are read one at a time as the graph is made, and the file is let go
    // once it is: a large project's XML costs more than its blocks.
    auto elements = std::move (projectElements);
    auto previous = std::exchange (replaced, std::nullopt);
    ++projectGeneration;

    graph.suspendProcessing (true);
    closeAnyOpenPluginWindows (false);

    try
    {
        buildFrom (*elements, nullptr, true);
    }
    catch (const std::bad_alloc&)
    {
        // What the new project took is given back before the one that was open is built again.
        elements.reset();
        return bringBack (std::move (previous));
    }

    if (keep == Replaced::keptUntilShown)
    {
        replaced = std::move (previous);
        return juce::Result::ok();
    }

    offerTrustForHeldScripts();
    return juce::Result::ok();
}

void GraphHolderDocument::openShown()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    replaced.reset();
    offerTrustForHeldScripts();
}

juce::Result GraphHolderDocument::takeBackReplaced()
{
    DEDUVAVE_ASSERT_MESSAGE_THREAD;
    ++projectGeneration;   // late answers about the new project's scripts are dropped
    closeAnyOpenPluginWindows (false);
    return bringBack (std::exchange (replaced, std::nullopt));
}

juce::Result GraphHolderDocument::bringBack (std::optional<ReplacedProject> previous)
{
    graph.clear();
    presets.elements.clear();
    tabsXml = juce::XmlElement ("emptyNotInitializedTabsXml");

    if (previous.has_value())
    {
        takeBackOpen (*previous);

        try
        {
            juce::String problem;
            const auto& text = previous->snapshot->getText();

            if (auto again = ProjectElements::fromBytes (juce::MemoryBlock (text.data(), text.size()), problem))
                buildFrom (*again, &previous->presets, false);
        }
        catch (const std::bad_alloc&)
        {
            // Short even of what it had: an empty project, rather than half of one.
            graph.clear();
            presets.elements.clear();
            presets.sendChangeMessage();
        }
    }

    // What the rebuilt project reports was said when it opened.
    reader->problems.clear();
    loadProblems.clear();
    juce::Logger::writeToLog (juce::String ("Open: ") + needsMoreMemoryText);
    return juce::Result::fail (needsMoreMemoryText);
}

void GraphHolderDocument::buildFrom (const ProjectElements& elements, const juce::XmlElement* presetsInstead, bool asRead)
{
    const auto& root = elements.getRoot();
    reader->problems.clear();
    graph.clear();

    for (auto* key : { "panelWidth", "panelHeight", "panelX", "panelY" })
        properties.set (key, readInt (root, key, 0));

    // A trusted file's scripts become known as they are read; an untrusted one's wait, under its
    // name. A project rebuilt from its snapshot runs only what ran here.
    {
        const ScriptHold::Scope scope (scriptsOrigin, asRead && scriptsTrusted);
        reader->addNodesAndWires (elements);
        loadProblems = reader->problems.getLines();
        finishRebuildFrom (root, elements.first ("TABS").get());

        if (presetsInstead != nullptr)
            readPresets (presetsInstead);
        else
            readPresets (elements.first ("FilterPresets").get());
    }

    if (asRead)
        notePresetScripts();
}

juce::XmlElement GraphHolderDocument::presetsXml() const
{
    juce::XmlElement xml ("FilterPresets");

    for (auto* preset : presets.elements)
    {
        auto* p = xml.createNewChildElement ("FilterPreset");
        p->setAttribute ("FilterPresetName", preset->name);
        p->setAttribute ("WithPreload", boolText (preset->withPreload));
        p->setAttribute ("WithStatePreload", boolText (preset->withStatePreload));
        p->setAttribute ("Uuid", preset->uuid);
        p->setAttribute ("PlayingStatus", preset->playingStatus);
        p->addChildElement (new juce::XmlElement (preset->graphXml));
    }

    return xml;
}

void GraphHolderDocument::takeBackOpen (const ReplacedProject& previous)
{
    const auto opened = getFile();
    setFile (previous.file);
    setChangedFlag (previous.changed);
    scriptsTrusted = previous.scriptsTrusted;
    scriptsOrigin = previous.scriptsOrigin;
    openedHash = previous.openedHash;

    // A file that did not open is no recent project.
    if (const auto undo = std::exchange (recentUndo, std::nullopt); undo.has_value() && undo->file == opened)
        if (auto* s = userSettings())
            s->setValue (RecentProjects::settingsKey, undo->listBefore);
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
