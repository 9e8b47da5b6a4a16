#pragma once

#include <juce_core/juce_core.h>

#include "engine/AudioProcessorGraph.h"

namespace deduvave
{

/** Writes the project element of a document: the whole project (without presets), the
    selection form of some of its nodes, and one node. Every step takes time in proportion to
    what it writes. Message thread. */
class ProjectWriter
{
public:
    /** The graph, the document properties and the tabs element are the document's and must
        outlive the writer. */
    ProjectWriter (const AudioProcessorGraph& graph, const juce::NamedValueSet& documentProperties,
                   const juce::XmlElement& tabs);

    /** The whole project as a "FILTERGRAPH" element, without presets. */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /** The selection form: the listed nodes and the wires among them. */
    std::unique_ptr<juce::XmlElement> createXml (const juce::Array<GraphNodeID>& nodeIds) const;

    /** One node as a "FILTER" element; null for a node without a plug-in instance. */
    static std::unique_ptr<juce::XmlElement> createNodeXml (GraphNode& node);

private:
    const AudioProcessorGraph& graph;
    const juce::NamedValueSet& properties;
    const juce::XmlElement& tabs;

    JUCE_DECLARE_NON_COPYABLE (ProjectWriter)
};

} // namespace deduvave
