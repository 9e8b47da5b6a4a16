#pragma once

namespace deduvave
{

class PropertyListBuilder;
class WithProperties;

/** The inspector rows of a graph node (name and ID, label, note, position and size). The
    engine's GraphNode asks for them through its rows maker, which this class installs: the
    engine itself draws nothing. Message thread. */
struct NodeInspectorRows
{
    /** Adds the rows, bound to the target, to the builder. */
    static void add (PropertyListBuilder& builder, WithProperties& target);

    /** Makes add() every GraphNode's rows maker; returns true. */
    static bool install() noexcept;
};

} // namespace deduvave
