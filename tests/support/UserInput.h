#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "MessagePump.h"

namespace deduvave::test
{

/** Mouse and keys as a user gives them: each event enters through the window's peer, exactly
    where the platform would hand it over, so JUCE's own hit testing, drag tracking, double
    clicks and focus decide which component gets it. Positions are given in the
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

    /** Gives the target's window the keyboard focus of the X server, as a click does under a
        window manager; the pointer goes onto the target. */
    static bool focusWindow (juce::Component& target)
    {
        auto* peer = target.getPeer();
        if (peer == nullptr)
            return false;

        juce::Desktop::setMousePosition (target.getScreenBounds().getCentre());
        if (! peer->isFocused())
            peer->grabFocus();

        return pumpUntil ([&] { return target.getPeer() == peer && peer->isFocused(); }, 2000);
    }

    static void press (juce::Component& target, juce::Point<int> local,
                       juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        focusWindow (target);
        moveTo (target, local);
        currentButtons = buttons;
        lastPressTime = juce::Time::currentTimeMillis();
        send (target, local, buttons);
    }

    static void release (juce::Component& target, juce::Point<int> local)
    {
        currentButtons = currentButtons.withoutMouseButtons();
        send (target, local, currentButtons);
    }

    /** The target (and its window) may be gone after the press: the release then goes nowhere. */
    static void click (juce::Component& target, juce::Point<int> local,
                       juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        // The X server gives the point to the topmost window there, as it would a real click.
        if (auto* peer = target.getPeer())
            peer->getComponent().toFront (false);

        const juce::Component::SafePointer<juce::Component> safeTarget (&target);
        auto* peer = target.getPeer();
        press (target, local, buttons);

        if (safeTarget != nullptr && safeTarget->getPeer() == peer)
            release (target, local);
        else
            currentButtons = currentButtons.withoutMouseButtons();

        deliverPendingMessages();
    }

    static void clickCentre (juce::Component& target)
    {
        click (target, target.getLocalBounds().getCentre());
    }

    static void rightClick (juce::Component& target, juce::Point<int> local)
    {
        click (target, local, juce::ModifierKeys::rightButtonModifier);
    }

    /** The platform stamps a user's presses when they are made, a few milliseconds apart
        however long the program takes over the first click: stamped alike here, so that a
        first click slowed by a loaded machine never splits a double click into two single
        ones (JUCE counts clicks by the stamps). */
    static void doubleClick (juce::Component& target, juce::Point<int> local)
    {
        // A new double click, as a user's is: JUCE counts an earlier press on the same spot
        // as a first click within the double-click time, and as the first of three within
        // twice that (the second click then counts three, not two).
        const auto since = juce::Time::currentTimeMillis() - lastPressTime;
        const auto fresh = 2 * juce::MouseEvent::getDoubleClickTimeout();
        if (since <= fresh)
            pumpMessages ((int) (fresh - since) + 1);
        const HeldClock held;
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

private:
    /** While one lives, events are stamped a millisecond apart from when it was made. */
    struct HeldClock
    {
        HeldClock() noexcept    { heldTime = juce::Time::currentTimeMillis(); }
        ~HeldClock()            { heldTime = 0; }
    };

    static juce::int64 eventTime() noexcept
    {
        return heldTime != 0 ? ++heldTime : juce::Time::currentTimeMillis();
    }

    static void send (juce::Component& target, juce::Point<int> local, juce::ModifierKeys buttons)
    {
        auto* peer = target.getPeer();
        jassert (peer != nullptr);
        if (peer == nullptr)
            return;

        const auto inPeer = peer->getComponent().getLocalPoint (&target, local.toFloat());
        // Parts of JUCE (popup menus, hover checks) read the pointer itself, so it goes there too.
        juce::Desktop::setMousePosition (target.localPointToGlobal (local));
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons()
                                                   .withFlags (buttons.getRawFlags());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, buttons,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                eventTime());
    }

    static inline juce::ModifierKeys currentButtons;
    static inline juce::int64 heldTime = 0, lastPressTime = 0;
};

} // namespace deduvave::test
