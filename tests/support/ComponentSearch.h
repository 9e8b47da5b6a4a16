#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <vector>

#include "UserInput.h"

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

/** The newest window of a type on the desktop (a prompt, an alert), or null. */
template <typename Window>
Window* newestWindowOf()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<Window*> (desktop.getComponent (i)))
            return window;
    return nullptr;
}

/** The first component below the root, depth first, whose accessible title is the text, among
    the children that `counts` (and below those only); null when there is none. */
inline juce::Component* findTitled (juce::Component& root, const juce::String& text,
                                    const std::function<bool (juce::Component&)>& counts)
{
    for (auto* child : root.getChildren())
    {
        if (! counts (*child))
            continue;
        if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
            return child;
        if (auto* found = findTitled (*child, text, counts))
            return found;
    }
    return nullptr;
}

/** The showing item of an open pop-up menu (or any showing component on the desktop) whose
    accessible title is the text, searching the newest windows first; null when none shows. */
inline juce::Component* findShowingMenuItem (const juce::String& text)
{
    // Below a showing window a visible component shows.
    const auto visible = [] (juce::Component& c) { return c.isVisible(); };
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing())
            if (auto* item = findTitled (*window, text, visible))
                return item;
    return nullptr;
}

/** Clicks the item of the open pop-up menu whose accessible title is the text, as a user does:
    once it shows, after the menu's first moments (it ignores clicks in its first 250 ms), with
    the pointer moved onto it first. False when it does not show within the timeout, or when the
    menu closes before the click: on a bare X server a menu now and then loses the focus and
    closes, and its items are deleted with it, so the item is held weakly and never touched
    once gone. */
inline bool clickShowingMenuItem (const juce::String& text, int timeoutMs = 5000)
{
    juce::Component::SafePointer<juce::Component> item;
    if (! pumpUntil ([&] { return (item = findShowingMenuItem (text)) != nullptr; }, timeoutMs))
        return false;

    const auto stillShowing = [&] { return item != nullptr && item->isShowing(); };
    pumpMessages (300);   // past the first moments, when it ignores clicks
    if (! stillShowing())
        return false;
    UserInput::moveTo (*item, item->getLocalBounds().getCentre());
    pumpMessages (100);   // the menu's timer sees the pointer on the item
    if (! stillShowing())
        return false;
    UserInput::click (*item, item->getLocalBounds().getCentre());
    return true;
}

} // namespace deduvave::test
