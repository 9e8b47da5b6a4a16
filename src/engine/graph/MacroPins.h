#pragma once

#include "engine/graph/AudioProcessorGraph.h"
#include "engine/block/GraphRole.h"
#include "engine/graph/SignalType.h"

#include <optional>
#include <vector>

namespace deduvave
{

class InternalPlugin;

/** The graph side of a macro's pins. The graph is flat: a macro's members are the blocks whose
    node property "parentMacro" holds the Macro block's node ID, and each macro port block among
    them gives the Macro block one pin: an input port an input pin, an output port an output
    pin, of the port's kind. A wire to a Macro pin really ends on the port block's own pin (its
    input for an input port, its output for an output port) and names the Macro block and its
    pin as its visible end, which is what the canvas shows.

    Pin order, per side: the audio ports, then the MIDI ports, then the value ports, each in
    the order of their node IDs (the order they were made in); a side's pins are numbered from 1, and a pin's visible channel is
    its kind's base plus its place among the side's pins of that kind. Message thread. */
struct MacroPins
{
    /** One side and kind of a macro's ports. */
    struct PortWalk
    {
        GraphRole role;
        SignalType kind;
    };

    /** The order in which the ports make their pins: inputs, then outputs, each audio, MIDI, value. */
    static constexpr PortWalk portOrder[] {
        { GraphRole::macroInput, audioSignal },  { GraphRole::macroInput, midiSignal },  { GraphRole::macroInput, valueSignal },
        { GraphRole::macroOutput, audioSignal }, { GraphRole::macroOutput, midiSignal }, { GraphRole::macroOutput, valueSignal },
    };

    /** The kind of a macro port block: it has one input and one output of it. */
    static SignalType portKindOf (const InternalPlugin& port);

    struct Pin
    {
        GraphNodeAndChannel end;   // the port block's pin, with the Macro block as visible end
        bool isInput = true;
        int index = 1;             // from 1 on each side
        juce::String name;         // the port block's "displayName", else its type name
    };

    /** The Macro block's pins from the ports inside it, which also become the Macro block's pin
        counts (with processing suspended and the render sequence rebuilt when they change).
        Empty when the node is no Macro block. */
    static std::vector<Pin> update (AudioProcessorGraph& graph, NodeID macro);

    /** The port block's pin that a Macro pin (by visible channel, on one side) stands for, for
        the wire the canvas makes to that pin; none when the macro has no such pin. */
    static std::optional<GraphNodeAndChannel> endFor (AudioProcessorGraph& graph, NodeID macro,
                                                      int visibleChannel, bool isInput);
};

} // namespace deduvave
