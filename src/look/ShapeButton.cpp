/*
 * Draws an icon outline in colours chosen afresh at each paint from the button's enabled and
 * toggle states. State changes pass through applyToggledShape, which swaps outlines only when the
 * owner has switched that on.
 */
#include "look/ShapeButton.h"
#include "look/IconFactory.h"

namespace deduvave
{

ShapeButton::ShapeButton (const juce::String& name, const juce::String& tooltip)
    : juce::ShapeButton (name, juce::Colours::black, juce::Colours::black, juce::Colours::black)
{
    if (auto* v4 = dynamic_cast<juce::LookAndFeel_V4*> (&getLookAndFeel()))
    {
        const auto b = v4->getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground);
        themeNormalColour = b.contrasting (juce::Colours::grey, 0.3f).withSaturation (0.0f);
        themeOverColour   = b.contrasting (juce::Colours::lightgrey, 0.2f).withSaturation (0.0f);
        themeDownColour   = b.contrasting (juce::Colours::white, 0.1f).withSaturation (0.0f);
        setColours (themeNormalColour, themeOverColour, themeDownColour);
    }
    else
    {
        // Without a V4 theme the three greys stay transparent, as the colour members start out.
        setColours ({}, {}, {});
    }

    setTooltip (tooltip);

    iconShape = IconFactory::getPath (name);
    setShape (iconShape, true, true, false);

    // This also fires on hover and press. An owner that replaces the callback must call
    // applyToggledShape itself.
    onStateChange = [this] { applyToggledShape(); };
}

ShapeButton::~ShapeButton() = default;

void ShapeButton::applyToggledShape()
{
    if (! useToggledOnShape)
        return;

    setShape (getToggleState() ? toggledOnShape : iconShape, true, true, false);
    // setShape has just resized the button to the outline, so the bounds come after it; an unset
    // `fixedBounds` would shrink the button to nothing.
    setBounds (fixedBounds);
}

void ShapeButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // setColours only stores the colours (no repaint), so this is safe inside a paint.
    if (! isEnabled())
    {
        // The base class paints a disabled button in its normal colour, so only that one is
        // darkened.
        setColours (themeNormalColour.darker (0.5f), themeOverColour, themeDownColour);
    }
    else if (getToggleState())
    {
        const auto brighterGreen = juce::Colours::green.brighter (0.4f);
        setColours (juce::Colours::green, brighterGreen, brighterGreen);
    }
    else
    {
        setColours (themeNormalColour, themeOverColour, themeDownColour);
    }

    juce::ShapeButton::paintButton (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

} // namespace deduvave
