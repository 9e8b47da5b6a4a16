#pragma once

namespace deduvave
{

class GraphNode;
class PropertyListBuilder;
class WithProperties;

/** The inspector rows of a graph node (name and ID, label, note, position and size, what it
    refused): the engine's node draws nothing itself. Message thread. */
struct NodeInspectorRows
{
    /** Adds the rows, bound to the target (the node when null), to the builder; the node
        then refreshes the builder's rows as its properties change. */
    static void create (PropertyListBuilder& builder, GraphNode& node, WithProperties* target = nullptr);

    /** Adds the rows, bound to the target, to the builder. */
    static void add (PropertyListBuilder& builder, WithProperties& target, GraphNode& node);

    /** Adds the row of the node's refusal counts (RefusalsPropertyComponent). */
    static void addRefusals (PropertyListBuilder& builder, GraphNode& node);
};

} // namespace deduvave
