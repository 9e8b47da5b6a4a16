#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave
{

/** Where a menu that a press opens goes: at the pointer, its corner just beside it. The
    library's own placement puts the first item under the pointer, and a press held past a
    quarter second (a slow right click, a finger kept down after its long press) then chooses
    that item on its release: "Delete" for a block or a wire. Beside it, nothing is chosen until
    the user moves onto an item. Message thread. */
class MenuAtPointer
{
public:
    static juce::PopupMenu::Options options();
};

} // namespace deduvave
