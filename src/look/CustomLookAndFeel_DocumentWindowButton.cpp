/*
 * Paints one flat title-bar button in two colours: the title-bar background, looked up from the
 * parent window at each paint, and the button's own colour for its shape. Being disabled, held or
 * hovered only alters or swaps these colours, while the toggle state picks the shape.
 */
#include "look/CustomLookAndFeel_DocumentWindowButton.h"

namespace deduvave
{

CustomLookAndFeel_DocumentWindowButton::CustomLookAndFeel_DocumentWindowButton (const juce::String& name, juce::Colour c,
                                                                                const juce::Path& normal,
                                                                                const juce::Path& toggled)
    : juce::Button (name), colour (c), normalShape (normal), toggledShape (toggled)
{
}

CustomLookAndFeel_DocumentWindowButton::~CustomLookAndFeel_DocumentWindowButton() = default;

juce::Colour CustomLookAndFeel_DocumentWindowButton::getBackgroundColour() const
{
    if (auto* window = findParentComponentOfClass<juce::ResizableWindow>())
        if (auto* v4 = dynamic_cast<juce::LookAndFeel_V4*> (&window->getLookAndFeel()))
            return v4->getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground);

    // Reached while the button has no ResizableWindow above it, or when that window's look is not
    // a LookAndFeel_V4.
    return juce::Colours::grey;
}

void CustomLookAndFeel_DocumentWindowButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                                          bool shouldDrawButtonAsDown)
{
    auto background = getBackgroundColour();
    auto ink = (! isEnabled() || shouldDrawButtonAsDown) ? colour.withAlpha ((juce::uint8) 0x99) : colour;

    g.fillAll (background);

    if (shouldDrawButtonAsHighlighted)
    {
        // The ink may be translucent by now and blends with the background filled in above, so a
        // held button's fill is dimmed too.
        g.fillAll (ink);
        ink = background;
    }

    g.setColour (ink);

    const auto& shape = getToggleState() ? toggledShape : normalShape;
    const float h = (float) getHeight();
    // A centred square of 0.4 times the height: at height 26, 7.8 comes off each side and 10.4 is
    // left. The shape is scaled into it with its proportions kept.
    const auto target = juce::Rectangle<float> (h, h)
                            .withCentre (getLocalBounds().toFloat().getCentre())
                            .reduced (h * 0.3f);

    g.fillPath (shape, shape.getTransformToScaleToFit (target, true));
}

} // namespace deduvave
