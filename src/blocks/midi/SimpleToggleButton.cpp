/*
 * Paints a toggle as a translucent tint under a thin square-cornered outline, with a filled centre
 * while it is on.
 */
#include "blocks/midi/SimpleToggleButton.h"

namespace deduvave
{

void SimpleToggleButton::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
    {
        // The tick colour at about half strength while pressed, a quarter while only hovered;
        // pressed wins when both are true.
        g.setColour (button.findColour (juce::ToggleButton::tickColourId).withAlpha ((juce::uint8) (shouldDrawButtonAsDown ? 0x7f : 0x3f)));
        g.fillRect (button.getLocalBounds());
    }

    // Inset by one pixel on each side, so that the outline's stroke is not cut off at the button's
    // edge.
    drawTickBox (g, button, 1.0f, 1.0f, (float) button.getWidth() - 2.0f, (float) button.getHeight() - 2.0f,
                 button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void SimpleToggleButton::drawTickBox (juce::Graphics& g, juce::Component& component,
                                      float x, float y, float w, float h,
                                      bool ticked, bool /*isEnabled*/,
                                      bool /*shouldDrawButtonAsHighlighted*/, bool /*shouldDrawButtonAsDown*/)
{
    g.setColour (component.findColour (juce::ToggleButton::tickDisabledColourId));
    g.drawRoundedRectangle ({ x, y, w, h }, 0.0f, 1.0f);

    if (ticked)
    {
        g.setColour (component.findColour (juce::ToggleButton::tickColourId));
        // A 20 x 20 button has an 18 x 18 box at (1, 1), so the fill is 10 x 8 at (5, 6). The jmax
        // stops tiny buttons from giving a negative size.
        g.fillRect (juce::Rectangle<float> (x + 4.0f, y + 5.0f, juce::jmax (0.0f, w - 8.0f), juce::jmax (0.0f, h - 10.0f)));
    }
}

} // namespace deduvave
