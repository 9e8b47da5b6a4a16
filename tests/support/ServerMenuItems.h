#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

#include "ComponentSearch.h"
#include "MessagePump.h"
#include "ServerInput.h"

namespace deduvave::test
{

/** The item of an open pop-up menu whose accessible title is the text, searching the newest
    menus first; null when none shows. Only a menu's own window counts (a temporary one): a
    label showing the same text in the window behind, the time signature's "4", is no item.
    Asks the X server nothing, so it may be polled: `isShowing` asks the server whether a window
    is minimised, and the reply draws the program's waiting events into the library's queue,
    where the message loop, which wakes on the connection's socket, leaves them until the
    server sends more (polled every few milliseconds, a press read no more). */
inline juce::Component* findShowingPopupMenuItem (const juce::String& text)
{
    const auto visible = [] (juce::Component& c) { return c.isVisible(); };

    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isVisible())
            if (auto* peer = window->getPeer(); peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0)
                if (auto* item = findTitled (*window, text, visible))
                    return item;
    return nullptr;
}

/** Clicks the item of the open pop-up menu through the X server, as a hand does: once it shows
    and the menu's first quarter second (when it ignores a click) has passed. False when it does
    not show within the timeout, or the menu closed before the click. */
inline bool clickPopupMenuItemThroughServer (const juce::String& text, int timeoutMs = 5000)
{
    juce::Component::SafePointer<juce::Component> item;
    if (! pumpUntil ([&] { return (item = findShowingPopupMenuItem (text)) != nullptr; }, timeoutMs))
        return false;
    pumpMessages (300);   // past the menu's first moments
    if (item == nullptr || findShowingPopupMenuItem (text) != item)
        return false;
    ServerInput::click (item->getScreenBounds().getCentre());
    return true;
}

} // namespace deduvave::test
