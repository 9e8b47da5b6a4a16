#pragma once

#include "support/FamilyRig.h"
#include "support/PinChangeRelay.h"

#include "engine/graph/MacroPins.h"

namespace deduvave::test
{

/** The types of the routing blocks built last: gate, switches, patchbays, teleports, macros. */
inline const juce::StringArray routingTypes {
    "Gate", "Switch 1->2", "Switch 2->1", "MIDI Patchbay 4x4", "MIDI Patchbay 8x8", "Send", "Receive", "Macro",
    "Macro Input (MIDI)", "Macro Output (MIDI)", "Macro Input (Audio)", "Macro Output (Audio)",
    "Macro Input (Value)", "Macro Output (Value)",
};

/** A graph of the family rig that plays the canvas's part for
    send, receive and macro blocks: their node properties, their pin changes (PinChangeRelay)
    and the wires to a macro's pins. */
struct RoutingGraph : FamilyRig
{
    explicit RoutingGraph (const RunSetup& setup = {}) : FamilyRig (setup) {}

    /** A Send or Receive of a name and kind. */
    InternalPlugin& teleport (const char* type, const juce::String& displayName, int kind = midiSignal)
    {
        auto& block = make (type);
        nodeOf (block).setProperty ("displayName", displayName, false);
        if (kind != midiSignal)
        {
            PinChangeRelay relay (*this, block);
            block.setProperty ("SignalType", kind, true);
            relay.settle();
        }
        return block;
    }

    using Links = std::vector<std::pair<const juce::AudioProcessor*, const juce::AudioProcessor*>>;

    /** The hidden wires, as (source, destination) blocks. */
    Links links() const
    {
        Links found;
        for (auto& c : graph.getConnections())
            if (c.hidden)
                found.emplace_back (graph.getNodeForId (c.source.nodeID)->getProcessor(),
                                    graph.getNodeForId (c.destination.nodeID)->getProcessor());
        return found;
    }

    /** A block of the type inside a macro. */
    InternalPlugin& inside (const InternalPlugin& macro, const char* type, const juce::String& displayName = {})
    {
        auto& block = make (type);
        nodeOf (block).setProperty ("parentMacro", (int) idOf (macro).uid, false);
        if (displayName.isNotEmpty())
            nodeOf (block).setProperty ("displayName", displayName, false);
        return block;
    }

    /** A wire to (isInput) or from a macro pin, by the pin's visible channel. */
    bool wireMacroPin (const juce::AudioProcessor& other, int otherChannel, const InternalPlugin& macro, int pin, bool isInput)
    {
        const auto end = MacroPins::endFor (graph, idOf (macro), pin, isInput);
        if (! end.has_value())
            return false;
        const GraphNodeAndChannel outside (idOf (other), otherChannel);
        return graph.addConnection (isInput ? GraphConnection (outside, *end) : GraphConnection (*end, outside));
    }

    /** Room in a sink's records for the given number of blocks, so that recording does not
        allocate on the audio thread. */
    static void reserve (SinkBlock& sink, int blocks, int blockSize)
    {
        for (auto& port : sink.midi)
            port.reserve ((size_t) (blocks * blockSize));
        for (auto& pin : sink.values)
            pin.reserve ((size_t) (blocks * 16));
        for (auto& channel : sink.audio)
            channel.reserve ((size_t) (blocks * blockSize));
        sink.blockSizes.reserve ((size_t) blocks);
    }
};

} // namespace deduvave::test
