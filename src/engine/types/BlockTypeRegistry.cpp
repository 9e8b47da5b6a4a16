/*
 * Holds the block types in a map from name to description and builds blocks from it. add() tests
 * each entry against those already held, then either stores it or records why not. The lookups
 * read that same map, whose sorted keys give the name order. Nothing here locks, so the filling
 * has to be over before other threads look anything up.
 */
#include "engine/types/BlockTypeRegistry.h"

#include "engine/block/InternalPlugin.h"

#include <algorithm>
#include <limits>

namespace deduvave
{

void BlockTypeRegistry::add (const BlockTypeInfo& info)
{
    const juce::String name (info.typeName);

    // Any number of types may share the unlisted order, so for them the search is skipped; end()
    // means that no place is contested.
    const auto placeHolder = info.listOrder == BlockTypeInfo::unlisted
                           ? types.end()
                           : std::find_if (types.begin(), types.end(),
                                           [&] (auto& entry) { return entry.second.listOrder == info.listOrder; });

    juce::String refusal;
    // The first reason that fits wins. The name is tested before the place, so a listed type added
    // twice is reported as a repeat, not as clashing with its own place.
    if (name.isEmpty())
        refusal = "a block type without a name";
    else if (info.create == nullptr)
        refusal = "\"" + name + "\" builds no block";
    else if (types.count (name) != 0)
        refusal = "\"" + name + "\" is registered twice";
    else if (placeHolder != types.end())
        refusal = "\"" + name + "\" takes list place " + juce::String (info.listOrder) + " of \"" + placeHolder->first + "\"";

    if (refusal.isNotEmpty())
    {
        // A release build must show it too: the type would silently be missing from the lists.
        refusals.add (refusal);
        juce::Logger::writeToLog ("Block type refused: " + refusal);
        jassertfalse;
        return;
    }

    // The copy keeps bare pointers to the type's texts, so those must outlive the registry, as
    // string literals do.
    types.emplace (name, info);
}

bool BlockTypeRegistry::contains (const juce::String& typeName) const
{
    return types.count (typeName) != 0;
}

// The pointer leads into the map's own node, which later additions do not move.
const BlockTypeInfo* BlockTypeRegistry::find (const juce::String& typeName) const
{
    const auto found = types.find (typeName);
    return found != types.end() ? &found->second : nullptr;
}

std::unique_ptr<InternalPlugin> BlockTypeRegistry::create (const juce::String& typeName) const
{
    const auto* info = find (typeName);
    return info != nullptr ? info->create() : nullptr;
}

juce::StringArray BlockTypeRegistry::getTypeNames() const
{
    juce::StringArray names;
    for (auto& entry : types)
        names.add (entry.first);
    return names;
}

std::vector<BlockTypeInfo> BlockTypeRegistry::getTypesInListOrder() const
{
    std::vector<BlockTypeInfo> ordered;
    ordered.reserve (types.size());
    for (auto& entry : types)
        ordered.push_back (entry.second);

    // Unlisted types (order 0) go last; the map already sorted them by name.
    std::stable_sort (ordered.begin(), ordered.end(), [] (const BlockTypeInfo& a, const BlockTypeInfo& b)
    {
        // Orders 0, 3, 1 compare as the largest int, 3, 1 and so come out as 1, 3, 0.
        const auto key = [] (const BlockTypeInfo& t) { return t.listOrder == BlockTypeInfo::unlisted ? std::numeric_limits<int>::max() : t.listOrder; };
        return key (a) < key (b);
    });
    return ordered;
}

} // namespace deduvave
