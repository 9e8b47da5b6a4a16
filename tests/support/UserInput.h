#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "MessagePump.h"

namespace deduvave::test
{

/** Mouse and keys as a user gives them: each event enters through the window's peer, exactly
    where the platform would hand it over, so JUCE's own hit testing, drag tracking, double
    clicks, focus and modal menus decide which component gets it. Positions are given in the
    coordinates of the component the user aims at. Message thread; the component must be
    showing on the desktop (under Xvfb in the tests). */
class UserInput
{
public:
    /** Moves the pointer onto the point without a button down. */
    static void moveTo (juce::Component& target, juce::Point<int> local)
    {
        send (target, local, currentButtons);
    }

    static void press (juce::Component& target, juce::Point<int> local,
                       juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        moveTo (target, local);
        currentButtons = buttons;
        send (target, local, buttons);
    }

    static void release (juce::Component& target, juce::Point<int> local)
    {
        currentButtons = currentButtons.withoutMouseButtons();
        send (target, local, currentButtons);
    }

    static void click (juce::Component& target, juce::Point<int> local,
                       juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        press (target, local, buttons);
        release (target, local);
        deliverPendingMessages();
    }

    static void rightClick (juce::Component& target, juce::Point<int> local)
    {
        click (target, local, juce::ModifierKeys::rightButtonModifier);
    }

    static void doubleClick (juce::Component& target, juce::Point<int> local)
    {
        click (target, local);
        click (target, local);
    }

    /** Press at one point, move in steps, release at the other; both in the target's coordinates. */
    static void drag (juce::Component& target, juce::Point<int> from, juce::Point<int> to,
                      juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier, int steps = 8)
    {
        press (target, from, buttons);
        for (int i = 1; i <= steps; ++i)
            send (target, from + (to - from) * i / steps, buttons);
        release (target, to);
        deliverPendingMessages();
    }

    /** Gives the key to the focused component of the window that shows the target, as a key
        press from the platform would; the target takes the keyboard focus first when nothing
        in its window has it. Returns whether a component used the key. */
    static bool key (juce::Component& target, const juce::KeyPress& keyPress)
    {
        auto* peer = target.getPeer();
        if (peer == nullptr)
            return false;

        if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused == nullptr || focused->getPeer() != peer)
            target.grabKeyboardFocus();

        const auto used = peer->handleKeyPress (keyPress);
        deliverPendingMessages();
        return used;
    }

    /** The open popup menu's item with that text (searched through its accessibility titles),
        or null while no such item is showing. */
    static juce::Component* findMenuItem (const juce::String& text)
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing())
                if (auto* item = findTitled (*window, text))
                    return item;

        return nullptr;
    }

    /** Waits for an open menu to show the item (submenus are opened by hovering their
        parent items, given before it), then clicks it. False when it never appears. */
    static bool chooseMenuItem (const juce::StringArray& path)
    {
        for (int i = 0; i < path.size(); ++i)
        {
            juce::Component* item = nullptr;
            if (! pumpUntil ([&] { return (item = findMenuItem (path[i])) != nullptr; }, 5000))
                return false;

            const auto centre = item->getLocalBounds().getCentre();
            pumpMessages (300); // a menu ignores clicks in its first 250 ms
            if (i + 1 < path.size())
            {
                moveTo (*item, centre);   // a submenu opens on hover
                pumpMessages (50);
                moveTo (*item, centre + juce::Point<int> (2, 0));
            }
            else
            {
                click (*item, centre);
            }
        }
        return true;
    }

private:
    static void send (juce::Component& target, juce::Point<int> local, juce::ModifierKeys buttons)
    {
        auto* peer = target.getPeer();
        jassert (peer != nullptr);
        if (peer == nullptr)
            return;

        const auto inPeer = peer->getComponent().getLocalPoint (&target, local.toFloat());
        // Popup menus follow the pointer itself, not the events, so it goes there too.
        juce::Desktop::setMousePosition (target.localPointToGlobal (local));
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons()
                                                   .withFlags (buttons.getRawFlags());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, buttons,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }

    static juce::Component* findTitled (juce::Component& root, const juce::String& text)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* handler = child->getAccessibilityHandler())
                if (handler->getTitle() == text && child->isShowing())
                    return child;

            if (auto* found = findTitled (*child, text))
                return found;
        }
        return nullptr;
    }

    static inline juce::ModifierKeys currentButtons;
};

} // namespace deduvave::test
