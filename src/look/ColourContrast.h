#pragma once

#include <juce_graphics/juce_graphics.h>

namespace deduvave
{

/** Whether a colour reads on another, for what a theme may leave too faint. */
struct ColourContrast
{
    /** The least ratio of the marks drawn on panels (close crosses, scroll thumbs, row
        numbers, the canvas's wires) against what they sit on, and of small text against its row. */
    static constexpr float minimumMarkContrast = 3.0f, minimumTextContrast = 4.5f;

    /** How far apart two colours read (their alpha is ignored), as the ratio of their
        relative luminances: 1 the same, 21 black on white. */
    static float ratio (juce::Colour a, juce::Colour b);

    /** The colour itself when it reads on the background by the ratio, else the colour moved
        towards white (dark background) or black (light one) just far enough. */
    static juce::Colour readableOn (juce::Colour colour, juce::Colour background, float minimumRatio);
};

} // namespace deduvave
