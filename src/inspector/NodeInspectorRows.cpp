/*
 * Fills the inspector with a graph node's rows and connects them to the node for refreshing.
 * create() picks the target, add() makes the rows in display order, and the node then receives
 * them.
 */
#include "inspector/NodeInspectorRows.h"

#include "engine/graph/GraphNode.h"
#include "engine/properties/NodeProperties.h"
#include "inspector/NumericalPropertyComponent.h"
#include "inspector/PropertyListBuilder.h"
#include "inspector/RefusalsPropertyComponent.h"
#include "inspector/TextPropertyComponent.h"

namespace deduvave
{

void NodeInspectorRows::add (PropertyListBuilder& builder, WithProperties& target, GraphNode& node)
{
    // The last argument is the editable flag: this row is read-only, the next two are not.
    builder.add (std::make_unique<TextPropertyComponent> (&target, NodeProperties::nameID, "Name | ID", 64, false, false));
    builder.add (std::make_unique<TextPropertyComponent> (&target, NodeProperties::displayName, "Label", 64, false, true));
    builder.add (std::make_unique<TextPropertyComponent> (&target, NodeProperties::note, "Note", 64000, true, true));

    for (auto* name : { "X", "Y", "Width", "Height" })
        builder.add (std::make_unique<NumericalPropertyComponent> (&target, name, name));

    addRefusals (builder, node);
}

void NodeInspectorRows::addRefusals (PropertyListBuilder& builder, GraphNode& node)
{
    // Bound to the node itself, even when the other rows edit a different target.
    builder.add (std::make_unique<RefusalsPropertyComponent> (node));
}

void NodeInspectorRows::create (PropertyListBuilder& builder, GraphNode& node, WithProperties* target)
{
    add (builder, target != nullptr ? *target : node, node);
    // Must follow add(): getMonitors() returns only rows already in the builder.
    node.init (builder.getMonitors());
}

} // namespace deduvave
