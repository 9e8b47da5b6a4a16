#pragma once

#include <juce_core/juce_core.h>
#include <functional>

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

    /** Writes the text that createXml() with `lastChild` appended gives with JUCE's default
        text format (declaration, lines wrapped at 60 characters, "\r\n"), one block at a
        time: the whole tree is never held, so writing takes time and memory in proportion to
        the project. `lastChild` stays the caller's. */
    void writeTo (juce::OutputStream& out, juce::XmlElement& lastChild) const;

    /** The selection form: the listed nodes and the wires among them. */
    std::unique_ptr<juce::XmlElement> createXml (const juce::Array<GraphNodeID>& nodeIds) const;

    /** One node as a "FILTER" element; null for a node without a plug-in instance. */
    static std::unique_ptr<juce::XmlElement> createNodeXml (GraphNode& node);

private:
    /** The whole project's attributes, set on the root. */
    void setRootAttributes (juce::XmlElement& root) const;
    /** Hands over the whole project's children in order: blocks, wires, the tabs. */
    void forEachChild (const std::function<void (std::unique_ptr<juce::XmlElement>)>& take) const;

    const AudioProcessorGraph& graph;
    const juce::NamedValueSet& properties;
    const juce::XmlElement& tabs;

    JUCE_DECLARE_NON_COPYABLE (ProjectWriter)
};

} // namespace deduvave
