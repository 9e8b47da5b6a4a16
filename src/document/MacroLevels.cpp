/*
 * Repairs the parent links of blocks so that following them upward ends at the top level. A first
 * pass over the given nodes resets a link to a block that is absent or no Macro; a second climbs
 * the remaining links and breaks loops. Both write the property that parentOf reads, so the second
 * pass sees what the first changed. Each reset adds one line to the report.
 */
#include "document/MacroLevels.h"
#include "document/LoadProblems.h"
#include "document/ProjectXmlValues.h"
#include "engine/block/BlockLabel.h"
#include "engine/block/GraphRole.h"
#include "engine/properties/NodeProperties.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace deduvave
{

namespace
{
    juce::uint32 parentOf (GraphNode& node)
    {
        // A missing or negative value becomes 0, which the callers take as the top level.
        return (juce::uint32) juce::jmax (0, ProjectXmlValues::parseInt (node.getProperty (NodeProperties::parentMacro, 0).toString()));
    }

    /** The block as every report line names it. */
    juce::String labelOf (GraphNode& node)
    {
        return BlockLabel::reportName (*node.getProcessor(), node.getProperty (NodeProperties::displayName, juce::String()).toString());
    }
}

bool MacroLevels::isMacro (const GraphNode& node)
{
    return graphRoleOf (&node) == GraphRole::macro;
}

void MacroLevels::placeUnreachableAtTop (AudioProcessorGraph& graph, const juce::Array<GraphNode*>& members, LoadProblems& problems)
{
    static const juce::String top ("0");

    const auto placeAtTop = [&] (GraphNode& node, const juce::String& why)
    {
        node.setProperty (NodeProperties::parentMacro, top, false);
        problems.add (labelOf (node) + " was in " + why + "; placed at the top level");
    };

    for (auto* node : members)
    {
        const auto parent = parentOf (*node);

        if (parent == 0)
            continue;

        if (auto* holder = graph.getNodeForId (NodeID (parent)); holder == nullptr)
            placeAtTop (*node, "macro " + juce::String (parent) + ", which the project does not hold");
        else if (! isMacro (*holder))
            placeAtTop (*node, labelOf (*holder) + ", which is no macro");
    }

    // Each chain walked up once: a node met again on the walk that first met it closes a loop.
    // What is left names Macros only.
    std::unordered_map<juce::uint32, int> walkThatMet;
    std::vector<GraphNode*> path;

    for (int walk = 0; walk < members.size(); ++walk)
    {
        path.clear();

        for (auto* node = members.getUnchecked (walk); node != nullptr;)
        {
            // emplace leaves an existing entry alone, so a node keeps the number of the walk that
            // first met it.
            const auto met = walkThatMet.emplace (node->nodeID.uid, walk);

            if (! met.second)
            {
                // A node met by an earlier walk has its chain settled already. With A in B, B in C
                // and C in B, the walk from A gathers A, B, C and meets B again: B and C go to the
                // top, A stays in B.
                if (met.first->second == walk)
                    for (auto loop = std::find (path.begin(), path.end(), node); loop != path.end(); ++loop)
                        placeAtTop (**loop, "a macro that contains itself");

                break;
            }

            path.push_back (node);
            const auto parent = parentOf (*node);
            node = parent != 0 ? graph.getNodeForId (NodeID (parent)) : nullptr;
        }
    }
}

void MacroLevels::placeUnreachableAtTop (AudioProcessorGraph& graph, LoadProblems& problems)
{
    juce::Array<GraphNode*> members;

    for (auto* node : graph.getNodes())
        if (parentOf (*node) != 0)
            members.add (node);

    placeUnreachableAtTop (graph, members, problems);
}

} // namespace deduvave
