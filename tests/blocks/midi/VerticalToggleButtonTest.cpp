/*
 * Tests a look-and-feel that draws a toggle button with its text above the tick box, and the use
 * count of its shared instance. The drawing test paints a button into an image with a different
 * colour for each part, then finds each part by the bounds of its colour. The instance and its
 * count are static and outlive a test, so both tests deal with deleting them.
 */
#include "blocks/midi/VerticalToggleButton.h"

#include <gtest/gtest.h>

namespace deduvave
{
namespace
{

juce::Image paintToggle (bool on, int w, int h)
{
    juce::ToggleButton button ("10");
    button.setLookAndFeel (VerticalToggleButton::getInstance());
    button.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    button.setColour (juce::ToggleButton::tickColourId, juce::Colours::red);
    button.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::blue);
    button.setSize (w, h);
    button.setToggleState (on, juce::dontSendNotification);
    // The image starts transparent, so the alpha checks of the predicates leave out untouched
    // pixels.
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    button.paintEntireComponent (g, false);
    // Detached before the button goes, so nothing still refers to the shared instance when the
    // caller deletes it.
    button.setLookAndFeel (nullptr);
    return image;
}

// The bounds of the pixels that satisfy a predicate, or empty.
template <typename Predicate>
juce::Rectangle<int> boundsOf (const juce::Image& image, Predicate predicate)
{
    juce::Rectangle<int> r;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (predicate (image.getPixelAt (x, y)))
                r = r.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : r.getUnion ({ x, y, 1, 1 });
    return r;
}

TEST (VerticalToggleButton, TickBoxSitsBottomLeftAndTextAboveIt)
{
    // 20 x 35, as in the channel filter: tick size min (0.65 * 35, 14) = 14.
    const auto off = paintToggle (false, 20, 35);
    const auto on = paintToggle (true, 20, 35);

    const auto isBlue = [] (juce::Colour c) { return c.getBlue() > 128 && c.getRed() < 100 && c.getAlpha() > 100; };
    const auto isRed = [] (juce::Colour c) { return c.getRed() > 128 && c.getBlue() < 100 && c.getAlpha() > 100; };
    // The limits are lower than for the other colours because thin, smoothed glyphs leave faint
    // pixels.
    const auto isWhite = [] (juce::Colour c) { return c.getRed() > 100 && c.getGreen() > 100 && c.getBlue() > 100 && c.getAlpha() > 60; };

    const auto outline = boundsOf (off, isBlue);
    // The 14-pixel box spans 4 to 18 across and 21 to 35 down, flush with the bottom edge;
    // smoothing may move an edge by one pixel.
    EXPECT_NEAR (outline.getX(), 4, 1);
    EXPECT_NEAR (outline.getY(), 21, 1);
    EXPECT_NEAR (outline.getRight(), 18, 1);
    EXPECT_NEAR (outline.getBottom(), 35, 1);

    EXPECT_TRUE (boundsOf (off, isRed).isEmpty());
    const auto tick = boundsOf (on, isRed);
    ASSERT_FALSE (tick.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (7, 25, 12, 8).contains (tick)) << tick.toString();

    const auto text = boundsOf (off, isWhite);
    ASSERT_FALSE (text.isEmpty());
    EXPECT_GE (text.getY(), 2);
    // 21 is the top of the tick box, so the text may touch it but not overlap it.
    EXPECT_LE (text.getBottom(), 21);

    VerticalToggleButton::deleteInstance();
}

TEST (VerticalToggleButton, SharedInstanceCountsItsUsages)
{
    // Clears whatever an earlier test left, so the count starts afresh.
    VerticalToggleButton::deleteInstance();
    auto* first = VerticalToggleButton::getInstance();
    EXPECT_EQ (VerticalToggleButton::usages, 1);
    EXPECT_EQ (VerticalToggleButton::getInstance(), first);
    EXPECT_EQ (VerticalToggleButton::usages, 1);
    // Unlike a repeated getInstance, create adds a use even though the instance exists.
    VerticalToggleButton::create();
    EXPECT_EQ (VerticalToggleButton::instance, first);
    EXPECT_EQ (VerticalToggleButton::usages, 2);
    VerticalToggleButton::releaseSharedInstance();
    EXPECT_EQ (VerticalToggleButton::instance, first) << "still used twice";
    // Set by hand so that the next release is the last one, whatever count the previous release
    // left.
    VerticalToggleButton::usages = 1;
    VerticalToggleButton::releaseSharedInstance();
    EXPECT_EQ (VerticalToggleButton::instance, nullptr);
}

} // namespace
} // namespace deduvave
