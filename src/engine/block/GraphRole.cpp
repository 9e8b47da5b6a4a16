/*
 * Finds a block's role by asking the block itself; a null pointer, a foreign processor or a node
 * without an internal block gives none instead of an error.
 */
#include "engine/block/GraphRole.h"

#include "engine/graph/GraphNode.h"
#include "engine/block/InternalPlugin.h"

namespace deduvave
{

GraphRole graphRoleOf (const juce::AudioProcessor* processor) noexcept
{
    auto* block = dynamic_cast<const InternalPlugin*> (processor);
    return block != nullptr ? block->getGraphRole() : GraphRole::none;
}

GraphRole graphRoleOf (const GraphNode* node) noexcept
{
    if (node == nullptr)
        return GraphRole::none;
    auto* block = node->getInternalPlugin();
    return block != nullptr ? block->getGraphRole() : GraphRole::none;
}

} // namespace deduvave
