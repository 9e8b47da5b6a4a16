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

    /** What the colour of small type (10 to 14 pixels) and of thin strokes (dashed or dotted
        wires) needs against its background for the strongest pixels drawn to reach those
        ratios: their edges rarely cover a pixel whole, so a colour at the bare ratio draws below
        it (a colon or a comma at 4.5:1 draws at about 3:1). */
    static constexpr float smallTextColourContrast = 8.0f, thinMarkColourContrast = 3.6f;

    /** How far apart two colours read (their alpha is ignored), as the ratio of their
        relative luminances: 1 the same, 21 black on white. */
    static float ratio (juce::Colour a, juce::Colour b);

    /** The colour itself when it reads on the background by the ratio, else the colour moved
        towards white (dark background) or black (light one) just far enough. */
    static juce::Colour readableOn (juce::Colour colour, juce::Colour background, float minimumRatio);

    /** As readableOn, for a colour drawn with its own alpha over an opaque background: what
        the eye sees is the blend, so the colour moves until the blend reads. Keeps the alpha. */
    static juce::Colour readableWhenDrawnOn (juce::Colour colour, juce::Colour background, float minimumRatio);

    /** The background itself when the colour (with its alpha) drawn on it reads by the ratio,
        else the background moved away from the colour's lightness just far enough. */
    static juce::Colour backgroundFor (juce::Colour colour, juce::Colour background, float minimumRatio);

    /** The opaque shade nearest the colour (moved towards white or black, whichever gets there
        sooner) that stands apart from `first` by `firstRatio` and from `second` by
        `secondRatio`: a mark between two others, or a text over two parts. Where no shade does
        both, the nearest that stands apart from `first`; the colour itself when it already does. */
    static juce::Colour apartFrom (juce::Colour colour, juce::Colour first, float firstRatio,
                                   juce::Colour second, float secondRatio);
};

} // namespace deduvave
