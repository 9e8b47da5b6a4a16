#pragma once

namespace juce { class AudioProcessor; }

namespace deduvave
{

class GraphNode;

/** What a block is to the graph's structure, beyond its pins: a Macro, one of a macro's
    port blocks, or a Send or Receive of a hidden link. The macro family's types state their
    role (InternalPlugin::getGraphRole); every other block, and every processor that is no
    block of ours, has none. Layers above the catalogue ask this, never a type's name. */
enum class GraphRole
{
    none,
    macro,
    macroInput,
    macroOutput,
    send,
    receive
};

/** The role of a processor; none for null and for a processor that is not one of our blocks.
    Any thread: reads a constant of the block's type. */
GraphRole graphRoleOf (const juce::AudioProcessor* processor) noexcept;
/** The role of a node's processor; none for a null node. */
GraphRole graphRoleOf (const GraphNode* node) noexcept;

inline bool isMacroPort (GraphRole role) noexcept   { return role == GraphRole::macroInput || role == GraphRole::macroOutput; }
inline bool isTeleport (GraphRole role) noexcept    { return role == GraphRole::send || role == GraphRole::receive; }
/** The macro family as a whole: a Macro, its ports, Send and Receive. Their edits change other
    blocks' pins or wires. */
inline bool isMacroFamily (GraphRole role) noexcept { return role != GraphRole::none; }

/** A block whose data comes from elsewhere (a macro's input port, a Receive): it shows no
    input pins. */
inline bool takesFromElsewhere (GraphRole role) noexcept { return role == GraphRole::macroInput || role == GraphRole::receive; }
/** A block whose data goes elsewhere (a macro's output port, a Send): it shows no output pins. */
inline bool givesToElsewhere (GraphRole role) noexcept   { return role == GraphRole::macroOutput || role == GraphRole::send; }

} // namespace deduvave
