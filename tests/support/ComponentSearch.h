#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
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

/** The showing item of an open pop-up menu (or any showing component on the desktop) whose
    accessible title is the text, searching the newest windows first; null when none shows. */
inline juce::Component* findShowingMenuItem (const juce::String& text)
{
    std::function<juce::Component* (juce::Component&)> search = [&] (juce::Component& root) -> juce::Component*
    {
        for (auto* child : root.getChildren())
        {
            if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text && child->isShowing())
                return child;
            if (auto* found = search (*child))
                return found;
        }
        return nullptr;
    };

    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing())
            if (auto* item = search (*window))
                return item;
    return nullptr;
}

} // namespace deduvave::test
