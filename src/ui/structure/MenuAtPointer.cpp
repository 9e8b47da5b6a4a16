#include "ui/structure/MenuAtPointer.h"

namespace deduvave
{

juce::PopupMenu::Options MenuAtPointer::options()
{
    // A target of one pixel: the menu opens below it, or above it short of room, and the
    // pointer lies outside the menu either way.
    const auto pointer = juce::Desktop::getMousePosition();
    return juce::PopupMenu::Options().withTargetScreenArea ({ pointer.x, pointer.y, 1, 1 });
}

} // namespace deduvave
