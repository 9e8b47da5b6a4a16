#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace deduvave::test
{

/** Mouse events delivered through the window's peer, the road a real click takes: hit
    testing, the mouse source, enter/exit, and the component's own handlers. */
struct PeerMouse
{
    /** Moves onto the point (in the target's coordinates), presses and releases the left button.
        The target (and its window) may be gone afterwards. */
    static void click (juce::Component& target, juce::Point<int> local)
    {
        auto* peer = target.getPeer();
        jassert (peer != nullptr);

        // The X server gives the point to the topmost window there, as it would a real click.
        peer->getComponent().toFront (false);
        const auto inPeer = peer->getComponent().getLocalPoint (&target, local).toFloat();
        const juce::Component::SafePointer<juce::Component> window (&peer->getComponent());

        send (*peer, inPeer, juce::ModifierKeys());
        send (*peer, inPeer, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));

        if (window != nullptr && window->getPeer() == peer)
            send (*peer, inPeer, juce::ModifierKeys());
    }

    static void clickCentre (juce::Component& target)
    {
        click (target, target.getLocalBounds().getCentre());
    }

private:
    static void send (juce::ComponentPeer& peer, juce::Point<float> pos, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    }
};

} // namespace deduvave::test
