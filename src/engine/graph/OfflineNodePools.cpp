/*
 * Keeps nodes in one shared list and in separate pools by key, and finds them by comparing their
 * uuid property one after another. The lists hold counted references, so dropping an entry frees
 * the node only if nothing else still refers to it.
 */
#include "engine/graph/OfflineNodePools.h"
#include "engine/properties/NodeProperties.h"

namespace deduvave
{

GraphNode* OfflineNodePools::findByUuid (const NodeList& list, const juce::String& uuid)
{
    for (auto* n : list)
        if (n->getProperty (NodeProperties::uuid).toString() == uuid)
            return n;

    return nullptr;
}

GraphNode* OfflineNodePools::find (const juce::String& uuid, bool usePool, const juce::String& poolKey) const
{
    if (! usePool)
        return findByUuid (shared, uuid);

    // Looks the key up without operator[], so that asking for an unknown pool does not create one.
    const auto it = pools.find (poolKey);
    return poolKey.isEmpty() || it == pools.end() ? nullptr : findByUuid (it->second, uuid);
}

void OfflineNodePools::remove (const juce::String& poolKey, const juce::String& uuid)
{
    const auto it = pools.find (poolKey);

    if (it == pools.end())
        return;

    if (uuid.isEmpty())
    {
        pools.erase (it);
        return;
    }

    auto& pool = it->second;
    // Runs from the end because a removal shifts the later entries down; going up would skip one.
    for (int i = pool.size(); --i >= 0;)
        if (pool.getUnchecked (i)->getProperty (NodeProperties::uuid).toString() == uuid)
            pool.remove (i);
}

void OfflineNodePools::clear()
{
    // One by one from the end, as the graph always dropped its nodes.
    for (int i = shared.size(); --i >= 0;)
        shared.remove (i);

    pools.clear();
}

} // namespace deduvave
