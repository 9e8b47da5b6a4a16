#pragma once

namespace deduvave
{

class GraphNode;
class PropertyListBuilder;
class WithProperties;

/** The inspector rows of a graph node (name and ID, label, note, position and size, what it
    refused). The
    engine's GraphNode asks for them through its rows maker, which this class installs: the
    engine itself draws nothing. Message thread. */
struct NodeInspectorRows
{
    /** Adds the rows, bound to the target, to the builder. */
    static void add (PropertyListBuilder& builder, WithProperties& target, GraphNode& node);

    /** Adds the row of the node's refusal counts (RefusalsPropertyComponent). */
    static void addRefusals (PropertyListBuilder& builder, GraphNode& node);

    /** Makes add() every GraphNode's rows maker; returns true. */
    static bool install() noexcept;
};

} // namespace deduvave
