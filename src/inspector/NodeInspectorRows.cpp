#include "ui/inspector/NodeInspectorRows.h"

#include "engine/GraphNode.h"
#include "engine/NodeProperties.h"
#include "ui/inspector/NumericalPropertyComponent.h"
#include "ui/inspector/PropertyListBuilder.h"
#include "ui/inspector/RefusalsPropertyComponent.h"
#include "ui/inspector/TextPropertyComponent.h"

namespace deduvave
{

void NodeInspectorRows::add (PropertyListBuilder& builder, WithProperties& target, GraphNode& node)
{
    builder.add (std::make_unique<TextPropertyComponent> (&target, NodeProperties::nameID, "Name | ID", 64, false, false));
    builder.add (std::make_unique<TextPropertyComponent> (&target, NodeProperties::displayName, "Label", 64, false, true));
    builder.add (std::make_unique<TextPropertyComponent> (&target, NodeProperties::note, "Note", 64000, true, true));

    for (auto* name : { "X", "Y", "Width", "Height" })
        builder.add (std::make_unique<NumericalPropertyComponent> (&target, name, name));

    addRefusals (builder, node);
}

void NodeInspectorRows::addRefusals (PropertyListBuilder& builder, GraphNode& node)
{
    builder.add (std::make_unique<RefusalsPropertyComponent> (node));
}

void NodeInspectorRows::create (PropertyListBuilder& builder, GraphNode& node, WithProperties* target)
{
    add (builder, target != nullptr ? *target : node, node);
    node.init (builder.getMonitors());
}

} // namespace deduvave
