/*
 * Positions a window by its outer rectangle, frame included, then takes the frame off again to set
 * the bounds. centreWhenShown repeats this through a listener that owns itself and is deleted
 * along with the window.
 */
#include "look/ScreenPlacement.h"

namespace deduvave
{

void ScreenPlacement::centre (juce::Component& window, juce::Component* owner)
{
    constexpr int margin = 12;
    auto& displays = juce::Desktop::getInstance().getDisplays();
    // An empty rectangle stands for "no usable owner" and selects the primary display below.
    const auto ownerArea = owner != nullptr && owner->isShowing() ? owner->getScreenBounds() : juce::Rectangle<int>();
    const auto* display = ownerArea.isEmpty() ? displays.getPrimaryDisplay() : displays.getDisplayForRect (ownerArea);
    if (display == nullptr)
        return;

    const auto* peer = window.getPeer();
    juce::BorderSize<int> frame;
    if (peer != nullptr)
        if (const auto known = peer->getFrameSizeIfPresent())
            frame = *known;
    auto outer = frame.addedTo (window.getScreenBounds());
    outer.setCentre (ownerArea.isEmpty() ? display->userArea.getCentre() : ownerArea.getCentre());
    const auto& area = display->userArea;
    // The margin shrinks with the space left: 1040 high with a window of 1030 gives 5, not 12. A
    // window larger than the screen gets 0, and constrainedWithin cuts it to fit.
    const auto room = juce::jmax (0, juce::jmin (margin, (area.getHeight() - outer.getHeight()) / 2, (area.getWidth() - outer.getWidth()) / 2));
    outer = outer.constrainedWithin (area.reduced (room));
    window.setBounds (frame.subtractedFrom (outer));
}

namespace
{
    /** Lives as long as the window it places. */
    class PlacedWhenShown final : private juce::ComponentListener
    {
    public:
        PlacedWhenShown (juce::Component& w, juce::Component* o) : window (w), owner (o)
        {
            window.addComponentListener (this);
        }

    private:
        void componentVisibilityChanged (juce::Component& c) override
        {
            // Hiding is reported here too, so only a window now on screen is placed.
            if (c.isShowing())
                ScreenPlacement::centre (c, owner.getComponent());
        }

        void componentBeingDeleted (juce::Component& c) override
        {
            c.removeComponentListener (this);
            delete this;
        }

        juce::Component& window;
        juce::Component::SafePointer<juce::Component> owner;
    };
}

void ScreenPlacement::centreWhenShown (juce::Component& window, juce::Component* owner)
{
    new PlacedWhenShown (window, owner);
}

} // namespace deduvave
