#pragma once

#include "document/GraphHolderDocument.h"

namespace deduvave
{

/** Blocks as XML in the project format, for the clipboard and macro files: the selection
    with the contents of its macros, and the paste that makes blocks and wires from such an
    element with new node IDs and uuids. Message thread. */
struct ClipboardXml
{

    /** Each listed node followed at once by the blocks inside it when it is a Macro block
        (depth first, in the graph's node order); every node once. */
    static juce::Array<NodeID> withContents (const AudioProcessorGraph& graph, const juce::Array<NodeID>& nodes);

    struct Pasted
    {
        juce::Array<NodeID> nodes;     // the pasted blocks that stayed, in the element's order
        juce::StringArray problems;    // blocks left out ("Missing plug-in: ...")
    };

    /** Makes the element's "FILTER" and "CONNECTION" children (any root, names in any case) in
        the graph on the level of `macro`: each block gets its "uid" when free (else the next
        free ID) and a fresh uuid when its own is taken; wires follow their blocks; blocks whose
        macro was not pasted land on that level; macro port blocks that would land on the top
        level are dropped. A device node already in the graph is not made again: the pasted
        wires to it reach the one there. Hosted plug-ins are made only when the document's policy allows. */
    static Pasted paste (GraphHolderDocument& document, const juce::XmlElement& element, NodeID macro);

    /** The block is a Macro (by its role). */
    static bool isMacro (const GraphNode* node);
    /** A macro port block (by its role). */
    static bool isMacroPort (const GraphNode* node);
    /** The smallest rectangle holding the nodes' positions; empty at (0, 0) for none. */
    static juce::Rectangle<int> boundsOfPositions (const GraphHolderDocument& document, const juce::Array<NodeID>& nodes);

    /** The device node already in the graph for a "FILTER" that describes a device node
        (audio or MIDI port, parameters); none for any other block or a device not there. */
    static NodeID deviceNodeFor (const AudioProcessorGraph& graph, const juce::XmlElement& filter);

    /** The node's "parentMacro" as an ID. */
    static NodeID parentOf (const GraphNode& node);
};

} // namespace deduvave
