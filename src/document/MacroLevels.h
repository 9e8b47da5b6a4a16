#pragma once

#include "engine/graph/AudioProcessorGraph.h"

namespace deduvave
{

class LoadProblems;

/** The level of the canvas a block shows on: the top, or inside the "Macro" its "parentMacro"
    names. A block whose "parentMacro" names a block the project does not hold, or a block that
    is no Macro, and a Macro in a loop of macros (inside itself, or inside one it holds), would
    show on no level: nobody could reach it to see or delete it, and it may be making sound.
    Message thread. */
class MacroLevels
{
public:
    /** Whether the node is a "Macro", whose members show inside it. */
    static bool isMacro (const GraphNode& node);

    /** Brings each of `members` (nodes that may name a parent) that no level would show, and
        each Macro in a loop, to the top level, with a line in the report for each. Members of
        a loop's macros then show inside them. */
    static void placeUnreachableAtTop (AudioProcessorGraph& graph, const juce::Array<GraphNode*>& members, LoadProblems& problems);

    /** The same for every node of the graph. */
    static void placeUnreachableAtTop (AudioProcessorGraph& graph, LoadProblems& problems);
};

} // namespace deduvave
