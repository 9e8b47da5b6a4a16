#pragma once

#include <map>

#include "engine/graph/GraphNode.h"

namespace deduvave
{

/** Prepared nodes kept outside the live graph for presets: one shared list, and one pool per
    preset key. A node here is not rendered; it waits to be adopted into the graph. Message thread. */
class OfflineNodePools
{
public:
    using NodeList = juce::ReferenceCountedArray<GraphNode>;

    NodeList& getSharedNodes() noexcept  { return shared; }

    /** The pool under a key, made empty when new. */
    NodeList& getPool (const juce::String& poolKey)  { return pools[poolKey]; }

    /** The node of that "uuid" in the shared list, or (usePool) in the pool of that key; null
        when there is none or the key is empty. */
    GraphNode* find (const juce::String& uuid, bool usePool, const juce::String& poolKey) const;

    /** Drops the node of that uuid from the pool, or the whole pool when uuid is empty. */
    void remove (const juce::String& poolKey, const juce::String& uuid);

    void clear();

    /** The first node of the list whose "uuid" property is that text, or null. */
    static GraphNode* findByUuid (const NodeList& list, const juce::String& uuid);

private:
    NodeList shared;
    std::map<juce::String, NodeList> pools;
};

} // namespace deduvave
