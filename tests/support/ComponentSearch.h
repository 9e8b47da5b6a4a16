#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

namespace deduvave::test
{

/** Every component of a type below the root, depth first, in child order. */
template <typename Type>
void collect (juce::Component& root, std::vector<Type*>& found)
{
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child))
            found.push_back (typed);

        collect (*child, found);
    }
}

template <typename Type>
std::vector<Type*> allOf (juce::Component& root)
{
    std::vector<Type*> found;
    collect (root, found);
    return found;
}

} // namespace deduvave::test
