#include "look/WindowFocus.h"

namespace deduvave
{

bool WindowFocus::keepWithin (juce::Component& component)
{
    auto& window = *component.getTopLevelComponent();
    if (window.hasKeyboardFocus (true))
        return true;
    if (! window.isShowing() || window.getPeer() == nullptr || window.isCurrentlyBlockedByAnotherModalComponent())
        return false;

    // Wanting the focus only while taking it: a later click on a part that wants none then
    // leaves the focus where it is, as before.
    const bool wanted = window.getWantsKeyboardFocus();
    window.setWantsKeyboardFocus (true);
    window.grabKeyboardFocus();
    window.setWantsKeyboardFocus (wanted);
    return window.hasKeyboardFocus (true);
}

void WindowFocus::keepForPopup()
{
    if (juce::Component::getCurrentlyFocusedComponent() != nullptr)
        return;

    if (auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse())
        if (keepWithin (*under))
            return;

    if (auto* active = juce::TopLevelWindow::getActiveTopLevelWindow())
        keepWithin (*active);
}

} // namespace deduvave
