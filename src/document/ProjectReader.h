#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>

#include "document/HostedPluginPolicy.h"
#include "document/LoadProblems.h"
#include "document/PluginGUIType.h"
#include "document/ProjectXmlHelpers.h"
#include "engine/graph/AudioProcessorGraph.h"

namespace deduvave
{

class ProjectElements;

/** Builds what project XML describes into the document's graph: one node from a "FILTER"
    element (live, or offline for a preset's pool) with its bus layout, state, attributes and
    window keys, and the wires of a graph element. What it has to leave out goes to problems.
    Loading, restoring in place and pasting all read through it. Message thread. */
class ProjectReader
{
public:
    using UidMap = ProjectXmlHelpers::UidMap;

    /** The graph, the formats, the document properties (for older files' positions) and the
        plug-in policy must outlive the reader. */
    ProjectReader (AudioProcessorGraph& graph, juce::AudioPluginFormatManager& formats,
                   const juce::NamedValueSet& documentProperties, const HostedPluginPolicy& policy);

    /** Opens a node's window of a kind (the document's windows); none: nothing opens. */
    std::function<void (GraphNode&, PluginGUIType)> openWindow;

    /** What the last load, restore or paste had to leave out. */
    LoadProblems problems;

    /** One node from a "FILTER" element; null when nothing was made (see the document's
        createNodeFromXml). */
    GraphNode::Ptr createNode (const juce::XmlElement& element, bool offline, bool ownedByPreset, const juce::String& presetUuid);

    /** The node's properties from the element's attributes (a block's settings among them only
        when asked: a block that keeps its own state keeps them too), then the keys the writer
        normalises ("uid" is the node's ID, bypass, macro membership, position, uuid). */
    void readNodeAttributes (GraphNode& node, const juce::XmlElement& element, const juce::String& uuid, bool withBlockSettings);

    /** A node made for the project from a processor (the block menu, the canvas), with the
        keys of the element (position, bypass): it reads them as createNode reads an element
        that holds no state, so that it is what a save and reopen of it gives. */
    void readNewNode (GraphNode& node, const juce::XmlElement& element);

    /** The window keys of the element as node properties; with openNow, open windows open. */
    void applyWindowKeys (GraphNode& node, const juce::XmlElement& element, bool openNow);

    /** Hands a "STATE" element's bytes to the node's processor; a damaged or too large state is
        reported and the processor keeps what it has. A state the processor refuses whole is kept
        on the node for saving (RefusedElements); one it takes ends a kept one. The report names
        the block by its label (BlockLabel), made from `displayName`, the "displayName" of the
        block's element (empty, or the block's type: none). */
    void restoreState (const juce::XmlElement* stateElement, GraphNode& node, const juce::String& displayName);

    /** A "CONNECTION" for the graph; nothing, and a problem, when an end names a pin its node
        does not have (of the wire's kind) or the ends are pins of two kinds. */
    std::optional<GraphConnection> readWire (const juce::XmlElement& element, const UidMap& idsByUid);

    /** False, and a problem, for a hidden wire that is no link of a Send to a Receive (the
        labels or kinds of its ends differ, or its ends are no Send and Receive). */
    bool keepsHiddenWire (const GraphConnection& c, const std::set<GraphConnection>& teleportLinks);

    /** Every "FILTER" of the root as a live node, macro members following their macros' ids,
        then its wires: a whole project's graph, into an empty graph. Each node's uuid is made
        unique as the node is made. */
    void addNodesAndWires (const ProjectElements& elements);

    /** The node's uuid, or a fresh one (set and announced) when `seen` holds it already; noted in `seen`. */
    static juce::String keepUuidUnique (GraphNode& node, std::unordered_set<juce::String>& seen);

    /** A node just made and the hash of its uuid. */
    struct UuidOfNode
    {
        juce::uint64 hash = 0;
        GraphNode* node = nullptr;
    };

    /** Gives every node after the first of each uuid a fresh one (set and announced); the
        nodes are in the order they were made. */
    static void keepUuidsUnique (std::vector<UuidOfNode>& nodes);

    /** Every "CONNECTION" of the root, each wire once, into the graph; `teleports` are the
        graph's Sends and Receives, in its order. */
    void addConnectionsFrom (const ProjectElements& elements, const UidMap& idsByUid, const std::vector<GraphNode*>& teleports);

    /** The rate and block size processors are created with: the graph's, or 44100 and 512
        before a device has prepared it. */
    double creationSampleRate() const;
    int creationBlockSize() const;

    /** Nodes whose file id was taken got other ids; their members follow them. */
    static void remapParentMacros (const UidMap& idsByUid, const juce::Array<GraphNode*>& nodes);

private:
    AudioProcessorGraph& graph;
    juce::AudioPluginFormatManager& formatManager;
    const juce::NamedValueSet& documentProperties;
    const HostedPluginPolicy& policy;   // which hosted plug-ins may be created

    bool hasDeviceNodeNamed (const juce::String& name) const;
    juce::AudioPluginFormat* findFormatFor (const juce::PluginDescription& description) const;

    JUCE_DECLARE_NON_COPYABLE (ProjectReader)
};

} // namespace deduvave
