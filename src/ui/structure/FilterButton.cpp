/*
 * Shades and paints a block's small buttons. Each paint asks getFillColour for the patch colour
 * from the hover and press state, fills the patch and lays a recoloured icon on it. The setters
 * store their value and repaint, so the next paint picks it up.
 */
#include "ui/structure/FilterButton.h"

#include "look/IconFactory.h"

namespace deduvave
{

juce::Colour darkenedBy (juce::Colour c, float amount)
{
    // With amount 0.2, f is 1 / 1.2 and a channel of 200 becomes 166. A negative amount would put
    // f above 1 and could push a channel past 255.
    const auto f = 1.0f / (1.0f + amount);
    return juce::Colour ((juce::uint8) (c.getRed() * f), (juce::uint8) (c.getGreen() * f),
                         (juce::uint8) (c.getBlue() * f), c.getAlpha());
}

juce::Colour brightenedBy (juce::Colour c, float amount)
{
    const auto f = 1.0f / (1.0f + amount);
    // Shrinks the distance to white: with amount 0.2, 100 becomes 255 - 155 / 1.2, which is 125.
    auto up = [f] (juce::uint8 v) { return (juce::uint8) (255.0f - (float) (255 - v) * f); };
    return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
}

FilterButton::FilterButton (const juce::String& text, juce::Colour c,
                            bool roundTopLeft, bool roundTopRight, bool roundBottomLeft, bool roundBottomRight)
    : juce::TextButton (text), colour (c),
      topLeft (roundTopLeft), topRight (roundTopRight), bottomLeft (roundBottomLeft), bottomRight (roundBottomRight)
{
}

void FilterButton::setColour (juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

void FilterButton::setBypassedLook (bool bypassed)
{
    if (bypassedLook == bypassed)
        return;
    bypassedLook = bypassed;
    repaint();
}

juce::Colour FilterButton::getFillColour (bool mouseOver, bool buttonDown) const
{
    // The press is tested first, as a pressed button is usually hovered too.
    auto c = buttonDown ? brightenedBy (colour, 0.2f) : mouseOver ? darkenedBy (colour, 0.2f) : colour;
    return bypassedLook ? c.withAlpha ((juce::uint8) 0x3f) : c;
}

void FilterButton::paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown)
{
    const auto bounds = getLocalBounds().toFloat();
    juce::Path patch;
    patch.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), 4.0f, 4.0f,
                               topLeft, topRight, bottomLeft, bottomRight);
    g.setColour (getFillColour (mouseOver, buttonDown));
    g.fillPath (patch);

    IconFactory::init();
    const auto found = IconFactory::icons.find (getButtonText() == "A" ? "Power" : "Edit");
    if (found == IconFactory::icons.end() || found->second == nullptr)
        return;

    // The icon map is shared, so the recolouring is done on a copy.
    auto drawable = found->second->createCopy();
    const auto iconColour = darkenedBy (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId), 0.8f);
    drawable->replaceColour (juce::Colours::black, iconColour);
    drawable->drawWithin (g, { 8.0f, 8.0f, 12.0f, 12.0f }, juce::RectanglePlacement::stretchToFit, 1.0f);
}

} // namespace deduvave
