#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <initializer_list>

#include "engine/graph/AudioProcessorGraph.h"

namespace deduvave
{

class XmlTextWriter;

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

    /** Writes the text that JUCE writes for createXml() with what `writeLast` writes appended
        as the root's last children (declaration, lines wrapped at 60 characters, "\r\n"),
        straight to the stream, one element at a time: no element is built, so writing takes
        time in proportion to the project and memory only for its largest block.

        The file keeps within what an open accepts, so that a project saved always opens: what
        would break a cap is left out and listed in `leftOut`, one line each in the user's words
        (attributes beyond the different names a file may hold, the names of `namesOfLast`,
        what `writeLast` writes, reserved first; properties beyond what an element may hold; a
        block state larger than a state may be). Fails, having stopped writing, when the text
        grows past the size of a project file: the stream was refused what went beyond. */
    juce::Result writeTo (juce::OutputStream& out, const std::function<void (XmlTextWriter&)>& writeLast,
                          std::initializer_list<const char*> namesOfLast, juce::StringArray& leftOut) const;

    /** Which wires a snapshot keeps. */
    using WireFilter = std::function<bool (const GraphConnection&)>;

    /** The text of createXml()'s element, as writeTo writes it but without the declaration and
        with nothing left out (it is read back here, never opened as a file), and only the wires
        `keep` keeps (null: all): what an undo step keeps of the project. */
    void writeSnapshot (juce::OutputStream& out, const WireFilter& keep) const;

    /** The selection form: the listed nodes and the wires among them. */
    std::unique_ptr<juce::XmlElement> createXml (const juce::Array<NodeID>& nodeIds) const;

    /** One node as a "FILTER" element; null for a node without a plug-in instance. */
    static std::unique_ptr<juce::XmlElement> createNodeXml (GraphNode& node);

private:
    /** The whole project's root element: started, its attributes, blocks, wires and tabs, left
        open for what follows; only the wires `keep` keeps (null: all). */
    template <typename Sink, typename Scratch>
    void writeProject (Sink& sink, Scratch& scratch, const WireFilter& keep = {}) const;

    const AudioProcessorGraph& graph;
    const juce::NamedValueSet& properties;
    const juce::XmlElement& tabs;

    JUCE_DECLARE_NON_COPYABLE (ProjectWriter)
};

} // namespace deduvave
