#pragma once

#include <juce_graphics/juce_graphics.h>
#include <vector>

namespace deduvave
{

/** The dashes of a dotted or dashed wire that reach into an area, stroked exactly as JUCE's
    dashed stroke of the whole wire strokes them: drawn within the area, they give the same
    pixels, whatever area a paint asks for. A wire thousands of pixels long that crosses a
    window at one end costs the dashes in view (and one pass over its flattened line), not
    every dash along it. Message thread. */
class WireDashes
{
public:
    /** Dash and gap lengths: whole pixels, so positions along the wire add up exactly however
        many dashes a walk skips at once. */
    struct Pattern { float on, off; };

    /** Fills `out` with the outlines of the dashes, `width` wide with bevelled joins and flat
        ends, along `centreLine` (one open sub-path) that reach into `area`. */
    void stroke (const juce::Path& centreLine, Pattern pattern, float width, juce::Rectangle<float> area, juce::Path& out);

private:
    /** Ends the dash being walked: kept when it reaches into the area. */
    void endDash();

    juce::Path centres;                        // the kept dashes' centre lines
    std::vector<juce::Point<float>> dash;      // the one being walked
    juce::Rectangle<float> reach;              // the area grown by half a stroke
};

} // namespace deduvave
