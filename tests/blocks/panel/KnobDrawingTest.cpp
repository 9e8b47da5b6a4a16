// The knob drawing: the arcs' geometry and colours as painted, and the image strip's frame
// choice, cutting and opacity, painted offscreen.
#include "blocks/panel/ImageKnob.h"
#include "blocks/panel/KnobLookAndFeel.h"
#include "look/ColourContrast.h"

#include <gtest/gtest.h>

namespace deduvave::test
{
namespace
{

// The image starts fully transparent, so a pixel with alpha 0 afterwards is one the slider did not
// paint. The bounds are set before painting, as the knob's geometry follows from them; no window
// or display is needed.
juce::Image paintSlider (juce::Slider& slider, int w, int h)
{
    slider.setBounds (0, 0, w, h);
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    slider.paintEntireComponent (g, false);
    return image;
}

// The radius is 0.85 of half the shorter side, and that half drops its remainder: 128 gives 0.85 *
// 64 = 54.4, and 7 by 9 gives 0.85 * 3 = 2.55. The centre keeps its fraction, so x 10 with width 7
// lands on 13.5. The ring's box is one wider than the diameter, 109.8 for a radius of 54.4.
TEST (KnobDrawing, RadiusAndCentreFollowTheArea)
{
    struct Case { int x, y, w, h; float radius, cx, cy; };
    const Case cases[] {
        { 0, 0, 128, 128, 54.4f, 64.0f, 64.0f },
        { 0, 0, 200, 100, 42.5f, 100.0f, 50.0f },   // centred horizontally
        { 10, 20, 7, 9, 0.85f * 3.0f, 13.5f, 24.5f }, // halves are integer divisions
    };
    for (const auto& c : cases)
    {
        const auto geometry = KnobLookAndFeel::geometryFor (c.x, c.y, c.w, c.h);
        EXPECT_FLOAT_EQ (geometry.radius, c.radius);
        EXPECT_FLOAT_EQ (geometry.centreX, c.cx);
        EXPECT_FLOAT_EQ (geometry.centreY, c.cy);
        EXPECT_FLOAT_EQ (geometry.ring.getWidth(), 2.0f * c.radius + 1.0f);
    }
    // Each colour channel is halved with the remainder dropped, 255 to 127, while alpha is set to
    // 127 outright. A track at alpha 0x80 therefore also ends at 127 and not at 64.
    EXPECT_EQ (KnobLookAndFeel::dimColourOf (juce::Colours::white), juce::Colour ((juce::uint8) 127, (juce::uint8) 127, (juce::uint8) 127, (juce::uint8) 127));
    EXPECT_EQ (KnobLookAndFeel::dimColourOf (juce::Colour (0x80ff0000)), juce::Colour ((juce::uint8) 127, (juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 127)) << "alpha is 0x7f whatever the track's";
}

/** The value arc in the track colour from the start angle; the empty arc the dim track where it
    stands out from what lies behind and from the value arc, else a shade that does. */
TEST (KnobDrawing, TheValueArcCoversTheRingFromTheStartAngle)
{
    struct Case { juce::uint32 track, behind; bool dimReads; };
    const Case cases[] {
        { 0xffffffff, 0xff323e44, false },   // a translucent mid grey on a dark window: moved
        { 0xff000000, 0xffffffff, true },    // a translucent black on white reads as it is
    };
    for (const auto& c : cases)
    {
        const juce::Colour track (c.track), behind (c.behind);
        SCOPED_TRACE (track.toString() + " on " + behind.toString());
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setLookAndFeel (KnobLookAndFeel::getInstance());
        slider.setColour (juce::Slider::trackColourId, track);
        slider.setColour (juce::ResizableWindow::backgroundColourId, behind);
        slider.setRange (0.0, 127.0, 1.0);

        // A point in the middle of the ring straight up (0 rad), and one just right of the start
        // (bottom left) angle; the ring spans 0.6 to 1 of the radius, so 0.8 r lies inside it.
        const auto r = 54.4f;
        // Slider angles run clockwise from straight up, hence sine for x and a subtracted cosine
        // for y. Angle 0 gives y = 64 - 43.52, rounded to 20, so the top point is (64, 20).
        const auto ringPoint = [r] (float angle) { return juce::Point<int> ((int) std::lround (64.0 + 0.8 * r * std::sin (angle)), (int) std::lround (64.0 - 0.8 * r * std::cos (angle))); };
        const auto params = slider.getRotaryParameters();
        const auto top = ringPoint (0.0f);
        // At 0.8 of the radius, 0.3 rad is about 13 pixels along the ring, far enough from the
        // arc's end that its smoothed edge cannot touch the sampled pixel.
        const auto nearStart = ringPoint (params.startAngleRadians + 0.3f);
        const auto dim = KnobLookAndFeel::dimColourOf (track);

        slider.setValue (0.0);
        auto atMin = paintSlider (slider, 128, 128);
        const auto empty = atMin.getPixelAt (top.x, top.y);
        // The sampled pixel is translucent, so its contrast means nothing until it is laid over
        // the colour behind it. Both ratios below use the blended colour.
        const auto seen = behind.overlaidWith (empty);
        EXPECT_GE (ColourContrast::ratio (seen, behind), ColourContrast::minimumMarkContrast) << "the empty arc on what lies behind";
        EXPECT_GE (ColourContrast::ratio (seen, track), ColourContrast::minimumMarkContrast) << "the empty arc beside the value arc";
        if (c.dimReads)
        {
            EXPECT_EQ (empty.getAlpha(), 127) << "the dim track as it is";
            // The image stores premultiplied colour, so reading a translucent pixel back can be
            // off by one. Opaque pixels come back unchanged, which is why the value arc is
            // compared exactly.
            EXPECT_NEAR (empty.getRed(), dim.getRed(), 1);
        }
        // The disc keeps the plain dim colour in both cases, even where the empty arc had to move
        // to another shade to be seen.
        EXPECT_EQ (atMin.getPixelAt (64, 64).getAlpha(), 127) << "the centre disc";
        EXPECT_NEAR (atMin.getPixelAt (64, 64).getRed(), dim.getRed(), 1);
        EXPECT_EQ (atMin.getPixelAt (2, 2).getAlpha(), 0) << "nothing outside the knob";

        slider.setValue (127.0);
        auto atMax = paintSlider (slider, 128, 128);
        EXPECT_EQ (atMax.getPixelAt (top.x, top.y), track) << "the value arc covers the ring";
        EXPECT_EQ (atMax.getPixelAt (nearStart.x, nearStart.y), track);

        // With an interval of 1 the slider snaps 63.5 to a whole step, so the arc ends close to
        // the top. The two points checked lie near the ends of the travel, where that step makes
        // no difference.
        slider.setValue (63.5);
        auto half = paintSlider (slider, 128, 128);
        EXPECT_EQ (half.getPixelAt (nearStart.x, nearStart.y), track);
        const auto nearEnd = ringPoint (params.endAngleRadians - 0.3f);
        EXPECT_EQ (half.getPixelAt (nearEnd.x, nearEnd.y), empty) << "past the value only the empty arc";
        slider.setLookAndFeel (nullptr);
    }
}

// The index is the proportion times (frames - 1), rounded. Exact halves go to the even neighbour:
// 0.5 of 2 frames is 0.5 and gives 0, where rounding up would give 1. A proportion that is not a
// number falls back to frame 0.
TEST (KnobDrawing, TheFrameIndexRoundsHalvesToEven)
{
    struct Case { double p; int frames, expected; };
    const Case cases[] {
        { 0.0, 128, 0 }, { 1.0, 128, 127 }, { 0.5, 128, 64 },   // 63.5 -> 64
        { 0.5, 2, 0 }, { 0.51, 2, 1 }, { 0.0, 2, 0 }, { 1.0, 2, 1 },
        { 2.5 / 4.0, 5, 2 },                                    // 2.5 -> 2
        { 0.7, 1, 0 }, { 0.7, 0, 0 }, { 0.7, -3, 0 },           // below one frame: never divided
        { std::nan (""), 128, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ImageKnob::frameIndexFor (c.p, c.frames), c.expected) << c.p << " of " << c.frames;
}

// Orientation 0 cuts along the height and 1 along the width, by whole division: 11392 / 128 = 89
// rows, so frame 127 starts at 127 * 89 = 11303. With 20 frames in 10 rows the division gives 0,
// hence the empty frame.
TEST (KnobDrawing, FramesAreCutFromTheStripByOrientation)
{
    EXPECT_EQ (ImageKnob::frameArea (89, 11392, 128, 0, 0), juce::Rectangle<int> (0, 0, 89, 89));
    EXPECT_EQ (ImageKnob::frameArea (89, 11392, 128, 0, 127), juce::Rectangle<int> (0, 11303, 89, 89));
    EXPECT_EQ (ImageKnob::frameArea (300, 50, 3, 1, 2), juce::Rectangle<int> (200, 0, 100, 50));
    EXPECT_EQ (ImageKnob::frameArea (10, 10, 20, 0, 3).getHeight(), 0) << "more frames than rows: empty frames";
    EXPECT_EQ (ImageKnob::frameArea (10, 10, 0, 0, 0), juce::Rectangle<int> (0, 0, 10, 10)) << "no frame count: one frame";
}

/** A strip whose frame k is filled with the grey level 10 k, opaque. */
juce::Image levelsStrip (int frames, int size, bool sideBySide)
{
    juce::Image strip (juce::Image::ARGB, sideBySide ? size * frames : size, sideBySide ? size : size * frames, true);
    juce::Graphics g (strip);
    for (int k = 0; k < frames; ++k)
    {
        // greyLevel takes 0 to 1, so dividing by 255 makes the stored byte exactly 10 k. A painted
        // pixel then tells which frame was drawn: 30 means frame 3.
        g.setColour (juce::Colour::greyLevel ((float) (10 * k) / 255.0f));
        g.fillRect (sideBySide ? juce::Rectangle<int> (k * size, 0, size, size) : juce::Rectangle<int> (0, k * size, size, size));
    }
    return strip;
}

TEST (KnobDrawing, TheImageKnobPaintsTheFrameOfItsValue)
{
    for (const bool sideBySide : { false, true })
    {
        ImageKnob knob ("strip");
        // A range of 0 to 10 over 11 frames puts whole value v on frame v, so the grey read back
        // is 10 v. Each frame is one flat colour, so scaling 8 pixels up to 16 does not alter it.
        knob.setRange (0.0, 10.0, 0.0);
        knob.sourceImage = levelsStrip (11, 8, sideBySide);
        knob.frameOrientation = sideBySide ? 1 : 0;
        knob.frameCount = 11;
        // shownImage is made from sourceImage by this call, so it has to come after the strip is
        // assigned.
        knob.applyOpacity (1.0f);
        for (const auto value : { 0.0, 3.0, 10.0 })
        {
            knob.setValue (value);
            const auto image = paintSlider (knob, 16, 16);
            EXPECT_EQ (image.getPixelAt (8, 8).getRed(), (int) (10 * value)) << value << (sideBySide ? " side by side" : " stacked");
        }
    }

    ImageKnob broken ("no frames");
    broken.sourceImage = levelsStrip (2, 4, false);
    broken.frameCount = 0;
    broken.applyOpacity (1.0f);
    EXPECT_NO_FATAL_FAILURE (paintSlider (broken, 8, 8));

    ImageKnob empty ("no image");
    empty.frameCount = 128;
    empty.applyOpacity (0.5f);
    EXPECT_FALSE (empty.shownImage.isValid());
    EXPECT_EQ (paintSlider (empty, 8, 8).getPixelAt (4, 4).getAlpha(), 0);
}

TEST (KnobDrawing, OpacityScalesAlphaFromTheSourceEveryTime)
{
    ImageKnob knob ("strip");
    knob.sourceImage = levelsStrip (2, 4, false);
    // Two stacked frames of 4 rows put row 5 in the second one, whose grey is 10. Frame 0 is black
    // and would not show a change in colour.
    const auto source = knob.sourceImage.getPixelAt (1, 5);
    knob.frameCount = 2;
    knob.applyOpacity (0.5f);
    EXPECT_NEAR (knob.shownImage.getPixelAt (1, 5).getAlpha(), 128, 1);
    knob.applyOpacity (0.5f);
    // Half of 255 is about 128. Had the second call started from shownImage, the alpha would have
    // dropped to about 64, and full opacity below could not have brought the source pixel back
    // exactly.
    EXPECT_NEAR (knob.shownImage.getPixelAt (1, 5).getAlpha(), 128, 1) << "opacities do not accumulate";
    knob.applyOpacity (1.0f);
    EXPECT_EQ (knob.shownImage.getPixelAt (1, 5), source);
    EXPECT_EQ (knob.sourceImage.getPixelAt (1, 5), source) << "the source is never changed";
    EXPECT_TRUE (knob.getWantsKeyboardFocus());
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
}

} // namespace
} // namespace deduvave::test
