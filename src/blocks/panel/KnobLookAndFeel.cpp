/*
 * Draws rotary knobs through one shared look object and manages that object's lifetime.
 * drawRotarySlider takes its sizes from geometryFor and its muted shade from dimColourOf, then
 * paints from back to front: the whole arc, the value arc, the pointer and the disc. getInstance
 * makes the object on demand, while create also counts a usage, and that count decides whether
 * releaseSharedInstance deletes it.
 */
#include "blocks/panel/KnobLookAndFeel.h"

#include "look/ColourContrast.h"
#include "look/CustomLookAndFeel.h"

namespace deduvave
{

KnobLookAndFeel* KnobLookAndFeel::instance = nullptr;
int KnobLookAndFeel::usages = 0;

KnobLookAndFeel::KnobLookAndFeel()
{
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
}

// Does not count the caller, so fetching the look here does not hold off its release.
KnobLookAndFeel* KnobLookAndFeel::getInstance()
{
    if (instance == nullptr)
        instance = new KnobLookAndFeel();
    return instance;
}

void KnobLookAndFeel::create()
{
    getInstance();
    ++usages;
}

void KnobLookAndFeel::releaseSharedInstance()
{
    // Only the holder that made it at start-up frees it; a count above one means another holder
    // still uses it, and then it stays.
    if (usages != 1)
        return;
    usages = 0;
    delete instance;
    instance = nullptr;
}

KnobLookAndFeel::Geometry KnobLookAndFeel::geometryFor (int x, int y, int width, int height) noexcept
{
    // The halves are whole pixels. A 100 x 60 area gives 0.85 * 30 = 25.5 for the radius, and a
    // ring 52 pixels square.
    const auto radius = 0.85f * (float) juce::jmin (width / 2, height / 2);
    const auto cx = (float) x + 0.5f * (float) width;
    const auto cy = (float) y + 0.5f * (float) height;
    return { radius, cx, cy, { cx - radius, cy - radius, 2.0f * radius + 1.0f, 2.0f * radius + 1.0f }, 0.6f };
}

juce::Colour KnobLookAndFeel::dimColourOf (juce::Colour track) noexcept
{
    // The cast drops the fraction: 255 becomes 127.
    const auto half = [] (juce::uint8 c) { return (juce::uint8) (c * 0.5f); };
    return juce::Colour (half (track.getRed()), half (track.getGreen()), half (track.getBlue()), (juce::uint8) 0x7f);
}

void KnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto geometry = geometryFor (x, y, width, height);
    const auto r = geometry.radius;
    const auto track = slider.findColour (juce::Slider::trackColourId);
    const auto dim = dimColourOf (track);
    const auto& box = geometry.ring;

    // The empty arc shows where the knob turns: it must stand out from what lies behind, and
    // from the value arc where one shade can do both.
    const auto behind = CustomLookAndFeel::backdropOf (slider);
    // The dim colour is translucent, so contrast is judged on what the eye gets: the dim colour
    // blended over the backdrop.
    const auto seen = behind.overlaidWith (dim);
    const auto moved = ColourContrast::apartFrom (seen, behind, ColourContrast::minimumMarkContrast,
                                                  track, ColourContrast::minimumMarkContrast);
    // If the blend already stands out, the translucent dim is kept, since painting it over the
    // backdrop gives that same blend.
    const auto empty = moved == seen ? dim : moved;
    juce::Path trackArc;
    trackArc.addPieSegment (box, rotaryStartAngle, rotaryEndAngle, geometry.holeProportion);
    g.setColour (empty);
    g.fillPath (trackArc);

    // Linear between the end angles: a sliderPos of 0 gives the start, 1 the end and 0.5 the
    // middle.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    juce::Path valueArc;
    valueArc.addPieSegment (box, rotaryStartAngle, angle, geometry.holeProportion);
    g.setColour (track);
    g.fillPath (valueArc);

    juce::Path pointer;
    // Built pointing straight up from the origin, then rotated, then moved; moving it first would
    // swing it around the wrong point. For a radius of 50 it runs from 51 down to 19.5 above the
    // centre, so its inner end just meets the disc of radius 20.
    pointer.addRectangle (-0.1f * r, -(r + 1.0f), 0.2f * r, 0.63f * r);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (geometry.centreX, geometry.centreY));
    g.setColour (dim);
    g.fillPath (pointer);

    g.fillEllipse (geometry.centreX - 0.4f * r, geometry.centreY - 0.4f * r, 0.8f * r, 0.8f * r);
}

} // namespace deduvave
