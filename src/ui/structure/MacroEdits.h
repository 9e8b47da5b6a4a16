#pragma once

#include <vector>

#include "ui/structure/StructureEdits.h"

namespace deduvave
{

/** The graph side of making and dissolving macros. The graph is flat: a macro's members are
    the blocks whose "parentMacro" holds its node ID. Message thread. */
struct MacroEdits
{

    struct Outcome
    {
        bool changed = false;
        juce::Array<NodeID> members;             // the blocks that moved level
        std::vector<GraphConnection> removed;    // wires taken out (their removal is posted)
        NodeID macro;                            // the Macro block made
    };

    /** Moves the macro's members one level up (port blocks that would reach the top level are
        removed), then removes the Macro block and the wires drawn on its pins. */
    static Outcome dissolve (StructureEdits& edits, NodeID macro);

    /** Makes a Macro block at the middle of the blocks (or of the canvas when there are none)
        on the top level and moves the blocks into it; wires between a moved block and one
        left outside are removed. Nothing changes when the Macro block cannot be made (the
        document has reported it). */
    static Outcome make (StructureEdits& edits, const juce::Array<NodeID>& blocks, juce::Point<int> canvasSize);
};

} // namespace deduvave
