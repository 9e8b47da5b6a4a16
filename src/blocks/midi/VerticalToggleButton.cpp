/*
 * Paints a toggle with its box at the bottom and its text in the space left above, both sized from
 * the button's height.
 */
#include "blocks/midi/VerticalToggleButton.h"

namespace deduvave
{

void VerticalToggleButton::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();
    // A height of 20 gives a 13 pixel box; from about 22 upwards the box stays at 14. The text
    // uses the same size.
    const auto tickSize = juce::jmin (0.65f * (float) h, 14.0f);

    drawTickBox (g, button, 4.0f, (float) h - tickSize, tickSize, tickSize,
                 button.getToggleState(), button.isEnabled(),
                 shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (tickSize);

    // setOpacity alters the current colour, so it must follow setColour.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    const auto r = juce::roundToInt (tickSize);
    // The 12 is the 2 pixels above the text and a 10 pixel gap below it. At height 40 the box
    // takes 14 and the text 14; when nothing would be left, the height is 0 rather than negative.
    const auto textHeight = (h - r - 10 <= 2) ? 0 : h - r - 12;

    g.drawFittedText (button.getButtonText(), 0, 2, w, textHeight,
                      juce::Justification::centredTop, 10, 0.0f);
}

void VerticalToggleButton::drawTickBox (juce::Graphics& g, juce::Component& component,
                                        float x, float y, float w, float h,
                                        bool ticked, bool /*isEnabled*/,
                                        bool /*shouldDrawButtonAsHighlighted*/, bool /*shouldDrawButtonAsDown*/)
{
    const juce::Rectangle<float> box (x, y, w, h);

    g.setColour (component.findColour (juce::ToggleButton::tickDisabledColourId));
    g.drawRoundedRectangle (box, 0.0f, 1.0f);

    if (ticked)
    {
        g.setColour (component.findColour (juce::ToggleButton::tickColourId));
        const auto tick = getTickShape (0.75f);
        // The false lets the tick stretch out of proportion to fill its area: 6 x 4 in a 14 pixel
        // box.
        g.fillPath (tick, tick.getTransformToScaleToFit (box.reduced (4.0f, 5.0f), false));
    }
}

} // namespace deduvave
