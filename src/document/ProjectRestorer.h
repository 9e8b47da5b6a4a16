#pragma once

#include <juce_core/juce_core.h>
#include <functional>

#include "document/PluginGUIType.h"
#include "engine/graph/AudioProcessorGraph.h"

namespace deduvave
{

class ProjectReader;

/** Turns the live graph into the one a graph element describes, in place (undo, redo, preset
    recall): nodes named by "uuid" keep their processor instances, the offline pools give
    theirs back, the rest are made by the reader; wires both graphs share stay. What it has
    to leave out goes to the reader's problems. Message thread. */
class ProjectRestorer
{
public:
    /** The graph and the reader must outlive the restorer. */
    ProjectRestorer (AudioProcessorGraph& graph, ProjectReader& reader);

    /** Takes nodes out of the graph (the document first lets their editors go), all at once:
        one notice for many, as a recall may remove thousands. */
    std::function<void (const juce::Array<GraphNode*>&)> removeNodes;

    /** A kept node's element says whether its window of the kind is open: the document opens
        or closes it once the restore is over. */
    std::function<void (NodeID, const juce::String& uuid, PluginGUIType)> windowKeysChanged;

    /** The nodes and wires of the element, with presetUuid naming the preset whose pool
        gives its own instances back (empty: none). */
    void restore (const juce::XmlElement& root, const juce::String& presetUuid);

private:
    AudioProcessorGraph& graph;
    ProjectReader& reader;

    JUCE_DECLARE_NON_COPYABLE (ProjectRestorer)
};

} // namespace deduvave
