/*
 * Draws the parts of CustomLookAndFeel into images and checks single pixels or pixel counts at
 * places worked out from the geometry, along with the sizes and fonts it returns. Tests on the
 * CyanLook fixture start from fresh temporary settings and the cyan theme, then set strong,
 * distinct colours so that one channel tells which part was drawn. Where a component is needed,
 * snapshot gives it the look and renders it; otherwise the draw method is called directly on an
 * image. The plain tests cover arrow shapes, file rows on three themes and JUCE's own alert boxes
 * on a real screen. Tests that need a window system are skipped without a display.
 */
#include <gtest/gtest.h>

#include "look/CustomLookAndFeel.h"
#include "look/ArrowShapes.h"
#include "look/ColourContrast.h"
#include "look/LookTestSupport.h"
#include "look/DefaultCustomLook.h"
#include "support/Display.h"
#include "support/MessagePump.h"

namespace deduvave
{

namespace custom_look_and_feel_test
{
    // settings is declared before look, so it is built first and destroyed last. Components made
    // inside a test body are gone before the fixture's look is, as JUCE requires of a look still
    // in use.
    struct CyanLook : public ::testing::Test
    {
        CyanLook() { look.setTheme (cyanTheme, settings.settings); }

        // Scale 1 makes image pixels equal to component coordinates, which the pixel checks rely
        // on. The look stays attached afterwards, so later snapshots of the same component only
        // pick up its changed state.
        juce::Image snapshot (juce::Component& c)
        {
            c.setLookAndFeel (&look);
            return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        }

        test::TempSettings settings;
        CustomLookAndFeel look;
    };

    /** The largest value of one channel over the pixels of an image (0 = red, 1 = green, 2 = blue). */
    int maxChannel (const juce::Image& image, int channel, juce::Rectangle<int> area = {})
    {
        // An empty rectangle, the default, stands for the whole image.
        if (area.isEmpty())
            area = image.getBounds();

        int best = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // A channel number other than 0 or 1 reads blue.
                best = juce::jmax (best, (int) (channel == 0 ? c.getRed() : channel == 1 ? c.getGreen() : c.getBlue()));
            }
        return best;
    }

    // Counts the pixels that pass the test, with the same rule for an empty area as maxChannel.
    // Pixels beyond the image read as transparent black, so an area that sticks out still counts
    // them if the test accepts that colour.
    int countPixels (const juce::Image& image, std::function<bool (juce::Colour)> pred, juce::Rectangle<int> area = {})
    {
        if (area.isEmpty())
            area = image.getBounds();

        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += pred (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    }

//==============================================================================
TEST_F (CyanLook, TextButtonStatesPickFillAndTextColours)
{
    // Off-colour text is pure blue and on-colour text pure red, so the red and blue maxima tell
    // which text colour was used. The wide letters leave some pixels fully covered, which brings
    // the maximum near 255.
    juce::TextButton button ("MMMM");
    button.setSize (200, 40);
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff202020));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff000000));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff0000ff));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffff0000));

    // Held down but not toggled: on-colour fill and on-colour text; square corners.
    button.setState (juce::Button::buttonDown);
    auto down = snapshot (button);
    // Two opposite corners carry the full fill colour; rounded corners would leave them partly
    // transparent.
    EXPECT_EQ (down.getPixelAt (0, 0).getARGB(), 0xff000000u);
    EXPECT_EQ (down.getPixelAt (199, 39).getARGB(), 0xff000000u);
    EXPECT_GT (maxChannel (down, 0), 200);
    EXPECT_EQ (maxChannel (down, 2), 0);

    // Under the mouse: the button colour made brighter by 0.5, off-colour text.
    button.setState (juce::Button::buttonOver);
    auto over = snapshot (button);
    // For 0x20 that is 255 - (255 - 32) / 1.5 = 106, so each channel becomes 0x6a.
    EXPECT_EQ (over.getPixelAt (0, 0), juce::Colour (0xff202020).brighter (0.5f));

    // Disabled: the text keeps its full alpha.
    button.setState (juce::Button::buttonNormal);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    // Taken with the same colours and state as the disabled picture below, so that the enabled
    // flag is the only difference between the two.
    const int enabledBlue = maxChannel (snapshot (button), 2);
    button.setEnabled (false);
    const int disabledBlue = maxChannel (snapshot (button), 2);
    EXPECT_GT (enabledBlue, 200);
    // Text dimmed for the disabled state would give a lower blue maximum than the enabled button.
    EXPECT_EQ (disabledBlue, enabledBlue);

    // Toggled on: on-colour text even at rest.
    button.setEnabled (true);
    button.setToggleState (true, juce::dontSendNotification);
    auto toggled = snapshot (button);
    EXPECT_GT (maxChannel (toggled, 0), 200);
    EXPECT_EQ (maxChannel (toggled, 2), 0);
}

TEST_F (CyanLook, TickBoxIsASquareOutlineAndTheTickFillsInside)
{
    // The outline is green and the tick red, while the label is made transparent, so a red pixel
    // can only come from the tick. The outline takes the disabled tick colour although the button
    // is enabled.
    juce::ToggleButton toggle ("option");
    toggle.setSize (120, 20);
    toggle.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (0xff00ff00));
    toggle.setColour (juce::ToggleButton::tickColourId, juce::Colour (0xffff0000));
    toggle.setColour (juce::ToggleButton::textColourId, juce::Colours::transparentBlack);

    // fontSize 15, tick box 12 wide at (1.5, 4).
    const juce::Rectangle<int> inside (5, 8, 5, 5);
    auto off = snapshot (toggle);
    // The 1-wide outline is centred on the box's edge x = 1.5: it covers pixel column 1 fully.
    EXPECT_EQ (off.getPixelAt (1, 10).getARGB(), 0xff00ff00u);
    // An outline centred on x = 13.5 runs from 13 to 14, which is pixel column 13.
    EXPECT_EQ (off.getPixelAt (13, 10).getARGB(), 0xff00ff00u);   // right edge, 1.5 + 12
    EXPECT_EQ (countPixels (off, [] (juce::Colour c) { return c.getRed() > 100; }), 0);

    toggle.setToggleState (true, juce::dontSendNotification);
    auto on = snapshot (toggle);
    // The tested square covers columns 5 to 9 and rows 8 to 12, well clear of the outline around
    // the box.
    EXPECT_GT (countPixels (on, [] (juce::Colour c) { return c.getRed() > 100; }, inside), 0);
    // The box ends at 13.5, so from column 16 on a red pixel would mean that the tick runs into
    // the label.
    EXPECT_EQ (countPixels (on, [] (juce::Colour c) { return c.getRed() > 100; }, { 16, 0, 100, 20 }), 0);
}

TEST_F (CyanLook, AWideProgressBarFillsAlongItsLengthOthersSpinAndZeroPercentIsHidden)
{
    // Fill is red, track is blue, and isText takes whatever else is not fully transparent,
    // including the blended edges of the green letters.
    const auto isRed  = [] (juce::Colour c) { return c.getRed() > 200 && c.getBlue() < 50; };
    const auto isBlue = [] (juce::Colour c) { return c.getBlue() > 200 && c.getRed() < 50; };
    const auto isText = [] (juce::Colour c) { return c.getAlpha() > 0 && ! (c.getBlue() > 200 && c.getRed() < 50) && ! (c.getRed() > 200 && c.getBlue() < 50); };

    // A bar showing that value (with its percentage), as the scan's progress window shows one.
    const auto picture = [this] (double value, int w, int h)
    {
        // The bar keeps a reference to the value, which is why it is read from a parameter that
        // lives as long as the bar.
        juce::ProgressBar bar (value);
        bar.setSize (w, h);
        bar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xff0000ff));
        bar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xffff0000));
        bar.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff00ff00));
        bar.setLookAndFeel (&look);
        bar.setPercentageDisplay (true);
        auto image = snapshot (bar);
        bar.setLookAndFeel (nullptr);
        return image;
    };

    // Known progress on a wide bar: filled up to its share, the percentage on it ("0%" not).
    struct Case { double value; int filledUpTo; };
    for (auto c : { Case { 0.0, 0 }, Case { 0.1, 20 }, Case { 0.4, 80 }, Case { 1.0, 200 } })
    {
        SCOPED_TRACE (c.value);
        const auto image = picture (c.value, 200, 20);
        // Samples at 5, 15 and so on up to 185. The gap of 3 either side of the fill's end leaves
        // room for a blended edge; with the present cases the nearest samples lie 5 away, so none
        // is skipped.
        for (int x = 5; x < 195; x += 10)
            if (x < c.filledUpTo - 3 || x > c.filledUpTo + 3)
            {
                // Row 3 lies above the area searched for text below, so letters do not disturb the
                // colour.
                EXPECT_TRUE (x < c.filledUpTo ? isRed (image.getPixelAt (x, 3)) : isBlue (image.getPixelAt (x, 3))) << "x " << x;
            }
        if (c.value == 0.0)
        {
            // The area keeps 4 pixels away from the sides, where blended edge pixels would count
            // as text.
            EXPECT_EQ (countPixels (image, isText, { 4, 4, 192, 12 }), 0) << "\"0%\" is not drawn";
        }
        else
            EXPECT_GT (countPixels (image, isText, { 60, 4, 80, 12 }), 0) << "the percentage shows";
    }

    // A bar about as tall as wide spins: a ring with the text inside, nothing in the corners.
    const auto square = picture (0.5, 40, 40);
    EXPECT_EQ (square.getPixelAt (1, 1).getAlpha(), 0) << "a ring, not a filled box";
    // The searched square stays 8 pixels inside the 40 by 40 picture, and the green can only be
    // text.
    EXPECT_GT (countPixels (square, [] (juce::Colour c) { return c.getGreen() > 100; }, { 8, 8, 24, 24 }), 0) << "the text inside it";
    EXPECT_GT (countPixels (square, isBlue), 0);

    // So does a wide one whose progress is not known. e = 32: the square (86, -4, 28, 28); the
    // ring passes x = 86 and x = 114 on the centre line.
    double unknownValue = 0.0;
    juce::ProgressBar unknownBar (unknownValue);
    unknownBar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xff0000ff));
    // Track and arc share one colour, so the result does not depend on where the arc stands when
    // the picture is taken.
    unknownBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff0000ff));   // the arc turns with time
    unknownBar.setSize (200, 20);
    juce::Image unknown (juce::Image::ARGB, 200, 20, true);
    {
        juce::Graphics g (unknown);
        // Called directly with -1.0, a value outside 0 to 1, which marks the progress as not
        // known.
        look.drawProgressBar (g, unknownBar, 200, 20, -1.0, {});
    }
    EXPECT_GT (unknown.getPixelAt (86, 10).getBlue(), 100);
    // The ring's right side passes x = 114, so its inner half falls on column 113.
    EXPECT_GT (unknown.getPixelAt (113, 10).getBlue(), 100);
    EXPECT_EQ (unknown.getPixelAt (20, 10).getAlpha(), 0) << "nothing along the length";
    EXPECT_EQ (unknown.getPixelAt (180, 10).getAlpha(), 0);
}

TEST_F (CyanLook, TooltipPlacementInEachQuarter)
{
    // Has to be fairly long: in the edge check the mouse is at 190, left of the middle, so the
    // window would start at 214 and only passes 400 if it is wider than 186.
    const juce::String tip ("Toggle compact view for all blocks");
    const auto layout = layoutTooltipText (tip, juce::Colours::black);
    // The text size plus 11 is cut to whole pixels, so the expected sizes have to be worked out
    // with the same cast.
    const int w = (int) (layout.getWidth() + 11.0f), h = (int) (layout.getHeight() + 11.0f);
    const juce::Rectangle<int> parent (0, 0, 1000, 800);

    struct Case { juce::Point<int> mouse; int x, y; };
    const Case cases[] = {
        { { 100, 100 }, 100 + 24,     100 + 6 },        // upper left
        { { 900, 100 }, 900 - 12 - w, 100 + 6 },        // upper right
        { { 100, 700 }, 100 + 24,     700 - 6 - h },    // lower left
        { { 900, 700 }, 900 - 12 - w, 700 - 6 - h },    // lower right
        { { 500, 400 }, 500 + 24,     400 + 6 },        // the centre itself counts as left and upper
    };

    // The window goes to the side with more room. At (900, 100) its right edge ends 12 left of the
    // mouse, at 888, and its top is 6 below it, at 106.
    for (auto& c : cases)
        EXPECT_EQ (look.getTooltipBounds (tip, c.mouse, parent), juce::Rectangle<int> (c.x, c.y, w, h))
            << c.mouse.toString();

    // Near the edge the window is pushed back inside the parent area.
    EXPECT_EQ (look.getTooltipBounds (tip, { 190, 5 }, { 0, 0, 400, 300 }).getRight(), 400);

    // Long texts wrap within 390.
    const auto longLayout = layoutTooltipText (juce::String::repeatedString ("word ", 200), juce::Colours::black);
    EXPECT_LE (longLayout.getWidth(), 390.0f);
    // Guards against a layout that stays within the width by cutting the text instead of wrapping
    // it.
    EXPECT_GT (longLayout.getNumLines(), 1);
}

TEST_F (CyanLook, TooltipIsAFlatRectangleWithTextInset)
{
    look.setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xff101010));
    look.setColour (juce::TooltipWindow::textColourId, juce::Colour (0xffffffff));

    // Starts out transparent, so a corner that is not painted would show up as alpha 0.
    juce::Image image (juce::Image::ARGB, 120, 30, true);
    {
        juce::Graphics g (image);
        look.drawTooltip (g, "Play", 120, 30);
    }

    EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), 0xff101010u);       // square corner, no outline
    EXPECT_EQ (image.getPixelAt (119, 29).getARGB(), 0xff101010u);
    // Text pixels are found by brightness, well above the background's 0x10. The first five
    // columns must hold none, which is the left inset.
    EXPECT_EQ (countPixels (image, [] (juce::Colour c) { return c.getRed() > 0x80; }, { 0, 0, 5, 30 }), 0);
    EXPECT_GT (countPixels (image, [] (juce::Colour c) { return c.getRed() > 0x80; }, { 5, 5, 110, 20 }), 0);
}

TEST_F (CyanLook, PropertyLabelWidthRule)
{
    struct Row : juce::PropertyComponent
    {
        Row() : juce::PropertyComponent ("Row") {}
        void refresh() override {}
    };

    Row row;
    // The label takes half the width, cut to whole pixels and at most 64: 127 gives 63, 129 gives
    // 64 and 300 stays at 64. The content gets the rest, and its height is one less than the row's
    // 25. Width 0 must give an empty area, not a negative one.
    for (auto [width, x] : { std::pair { 300, 64 }, { 100, 50 }, { 129, 64 }, { 127, 63 }, { 0, 0 } })
    {
        row.setSize (width, 25);
        EXPECT_EQ (look.getPropertyComponentContentPosition (row), juce::Rectangle<int> (x, 0, width - x, 24)) << width;
    }
}

TEST_F (CyanLook, PropertyLabelStaysLeftOfTheContent)
{
    struct Row : juce::PropertyComponent
    {
        Row() : juce::PropertyComponent ("A rather long property name that wraps") {}
        void refresh() override {}
    };

    Row row;
    row.setSize (300, 25);
    row.setColour (juce::PropertyComponent::backgroundColourId, juce::Colours::black);
    row.setColour (juce::PropertyComponent::labelTextColourId, juce::Colour (0xffff0000));

    // Red text on black: green stays low for each shade, and the limit of 60 leaves out the
    // faintest edge pixels.
    auto isLabel = [] (juce::Colour c) { return c.getRed() > 60 && c.getGreen() < 30; };
    const auto image = snapshot (row);

    // Indent min (10, 300 / 10) = 10; the label is fitted into (10, 0, 64 - 5, 24).
    EXPECT_GT (countPixels (image, isLabel, { 10, 0, 59, 25 }), 10);
    EXPECT_EQ (countPixels (image, isLabel, { 0, 0, 9, 25 }), 0);
    // The label area ends at 10 + 59 = 69, so from column 70 on no label pixel may appear.
    EXPECT_EQ (countPixels (image, isLabel, { 70, 0, 230, 25 }), 0);

    // Disabled: the label keeps its place at 60 % alpha.
    row.setEnabled (false);
    // 255 * 0.6 is 153; one more is allowed for rounding.
    EXPECT_LE (maxChannel (snapshot (row), 0), (int) (255 * 0.6f) + 1);
}

TEST_F (CyanLook, CornerResizerDrawsGreyDiagonals)
{
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (image);
        // The last two arguments are the mouse-over and dragging flags, both set here.
        look.drawCornerResizer (g, 40, 40, true, true);
    }

    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);          // the upper left half stays empty
    EXPECT_GT (image.getPixelAt (38, 38).getAlpha(), 0);
    int light = 0, dark = 0;
    for (int y = 20; y < 40; ++y)
        for (int x = 20; x < 40; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Only fully opaque pixels count, so blended line edges are left out, and the gap
            // between 0xb0 and 0xc0 keeps the two greys clearly apart.
            light += c.getAlpha() == 255 && c.getRed() > 0xc0 ? 1 : 0;
            dark += c.getAlpha() == 255 && c.getRed() < 0xb0 ? 1 : 0;
        }
    EXPECT_GT (light, 5);
    EXPECT_GT (dark, 5);
}

TEST_F (CyanLook, PopupItemSizesAndFonts)
{
    int w = 0, h = 0;
    // The second argument marks a separator. Its width is fixed at 50, and its height is 10 when
    // no standard height is given, otherwise a tenth of it: 25 / 10 is cut to 2.
    look.getIdealPopupMenuItemSize ("", true, 0, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 10);
    look.getIdealPopupMenuItemSize ("", true, 25, w, h);
    EXPECT_EQ (h, 2);

    const auto font = look.getPopupMenuFont();
    const juce::String text ("Show GUI as a tab");
    look.getIdealPopupMenuItemSize (text, false, 0, w, h);
    EXPECT_EQ (h, (int) font.getHeight());
    // The text width is rounded up so that the last letter fits, and the item's height is added
    // once for each side.
    EXPECT_EQ (w, (int) std::ceil (font.getStringWidthFloat (text)) + 2 * h);

    // A short standard height caps the font at height / 0.85.
    auto capped = font;
    // 10 / 0.85 is 11.76, and the item height is cut to 11. This only shows the cap because the
    // normal menu font is taller than that.
    capped.setHeight (10.0f / 0.85f);
    look.getIdealPopupMenuItemSize (text, false, 10, w, h);
    EXPECT_EQ (h, 11);
    EXPECT_EQ (w, (int) std::ceil (capped.getStringWidthFloat (text)) + 2 * h);

    juce::ComboBox box;
    box.setSize (100, 40);
    // The font follows the box's height: 16 for a box 40 high, 13 for one 20 high.
    EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), 16.0f);
    box.setSize (100, 20);
    EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), 13.0f);
    EXPECT_EQ (look.getDefaultScrollbarWidth(), 8);
}

TEST_F (CyanLook, BarSliderFillsItsWholeArea)
{
    juce::Slider slider (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5, juce::dontSendNotification);
    slider.setSize (200, 20);
    const auto track = juce::Colour (0xff00c000);
    slider.setColour (juce::Slider::trackColourId, track);
    slider.setLookAndFeel (&look);

    // Without a text box the bar must get the whole component, with no margin kept for a thumb.
    EXPECT_EQ (look.getSliderLayout (slider).sliderBounds, slider.getLocalBounds());

    auto image = snapshot (slider);
    // Value 0.5 of a range from 0 to 1 on 200 pixels ends at x = 100, so columns 2 and 98 lie in
    // the filled part. Rows 0 and 19 show that it has the full height.
    EXPECT_EQ (image.getPixelAt (2, 0), track);        // value bar of the full height
    EXPECT_EQ (image.getPixelAt (98, 19), track);
    // Right of the value the track is see-through: 0x59 is 89 of 255, about 35 %. The tolerance of
    // 2 covers rounding.
    EXPECT_NEAR (image.getPixelAt (150, 0).getAlpha(), 0x59, 2);
    EXPECT_NEAR (image.getPixelAt (199, 19).getAlpha(), 0x59, 2);
    slider.setLookAndFeel (nullptr);

    // The caller owns the label that is returned, hence the unique_ptr.
    auto textBox = std::unique_ptr<juce::Label> (look.createSliderTextBox (slider));
    EXPECT_FLOAT_EQ (textBox->getFont().getHeight(), 14.0f);
}

TEST_F (CyanLook, TwoValueSlidersHaveNoThumbThreeValueSlidersASquareOne)
{
    const auto thumb = juce::Colour (0xffff0000);
    // Draws a slider with the range 0.2 to 0.8, pointers and thumb in red and the track in blue.
    // The look is taken off again before the local slider goes away; the image returned is
    // independent of it.
    auto render = [&] (juce::Slider::SliderStyle style, bool enabled)
    {
        juce::Slider slider (style, juce::Slider::NoTextBox);
        slider.setRange (0.0, 1.0);
        slider.setMinAndMaxValues (0.2, 0.8, juce::dontSendNotification);
        // JUCE does not allow setValue on a two-value slider, which has only a minimum and a
        // maximum.
        if (style == juce::Slider::ThreeValueHorizontal)
            slider.setValue (0.5, juce::dontSendNotification);
        slider.setSize (220, 40);
        slider.setColour (juce::Slider::thumbColourId, thumb);
        slider.setColour (juce::Slider::trackColourId, juce::Colour (0xff0000ff));
        slider.setEnabled (enabled);
        slider.setLookAndFeel (&look);
        auto image = slider.createComponentSnapshot (slider.getLocalBounds(), true, 1.0f);
        slider.setLookAndFeel (nullptr);
        return image;
    };

    auto isThumb = [] (juce::Colour c) { return c.getRed() > 200 && c.getBlue() < 50; };
    const juce::Rectangle<int> middle (100, 0, 20, 40);   // value 0.5 sits at x = 110

    auto three = render (juce::Slider::ThreeValueHorizontal, true);
    auto two = render (juce::Slider::TwoValueHorizontal, true);
    EXPECT_GT (countPixels (three, isThumb, middle), 20);
    // The pointers sit away from the middle, at 0.2 and 0.8, so a red pixel here could only be a
    // thumb.
    EXPECT_EQ (countPixels (two, isThumb, middle), 0);

    // Both draw the two range pointers, at the ends of the range.
    EXPECT_GT (countPixels (two, isThumb, { 0, 0, 100, 40 }), 10);
    EXPECT_GT (countPixels (two, isThumb, { 120, 0, 100, 40 }), 10);

    // Square thumb: the corners of its square are covered (a round thumb would leave them empty).
    juce::Slider probe;
    const int half = look.getSliderThumbRadius (probe) / 2;
    // The thumb is centred on (110, 20). Both samples lie one pixel inside opposite corners: the
    // right and bottom edges are exclusive, hence - 2 there and + 1 on the other side.
    EXPECT_TRUE (isThumb (three.getPixelAt (110 - half + 1, 20 - half + 1)));
    EXPECT_TRUE (isThumb (three.getPixelAt (110 + half - 2, 20 + half - 2)));

    // Disabled: the pointers are darker, the value track lighter.
    auto disabled = render (juce::Slider::TwoValueHorizontal, false);
    EXPECT_EQ (countPixels (disabled, isThumb), 0);
    // The pointers' red falls from 255 to about 150, so isThumb with its limit of 200 no longer
    // finds them, while this narrower band does.
    EXPECT_GT (countPixels (disabled, [] (juce::Colour c) { return c.getRed() > 140 && c.getRed() < 160 && c.getBlue() < 30; }), 10);
}

TEST_F (CyanLook, PointerIsASquareShiftedHalfASideForDirectionsTwoAndFour)
{
    // The shift is half the side of 10. For direction 2 the square covers 10 to 20 instead of 15
    // to 25, so columns 11 and 18 are filled and column 7 is empty.
    for (auto [direction, dx] : { std::pair { 1, 0 }, { 2, -5 }, { 3, 0 }, { 4, 5 } })
    {
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        {
            juce::Graphics g (image);
            look.drawPointer (g, 15.0f, 15.0f, 10.0f, juce::Colours::white, direction);
        }
        EXPECT_EQ (image.getPixelAt (16 + dx, 16).getAlpha(), 255) << direction;    // corner area filled: square
        EXPECT_EQ (image.getPixelAt (23 + dx, 23).getAlpha(), 255) << direction;
        // Three pixels left of the square's edge at 15 + dx: nothing may stick out there, such as
        // the tip of an arrow.
        EXPECT_EQ (image.getPixelAt (12 + dx, 19).getAlpha(), 0) << direction;
    }
}

TEST_F (CyanLook, GroupFrameIsBlackWithAnOpenSquareOutline)
{
    juce::GroupComponent group ("g", "Title");
    group.setSize (100, 60);
    group.setColour (juce::GroupComponent::outlineColourId, juce::Colour (0xffffffff));
    auto image = snapshot (group);

    // The middle of the group is painted black and opaque, not left transparent for the parent to
    // show through.
    EXPECT_EQ (image.getPixelAt (50, 30).getARGB(), 0xff000000u);
    // The limit of 100 accepts a blended outline pixel but not the black fill.
    EXPECT_GT (image.getPixelAt (1, 30).getRed(), 100);     // left side of the 2-wide outline
    EXPECT_GT (image.getPixelAt (50, 59).getRed(), 100);    // bottom edge
}

TEST_F (CyanLook, ToolbarIsFlatInTheToolbarColour)
{
    juce::Toolbar toolbar;
    toolbar.setSize (100, 30);
    auto image = snapshot (toolbar);
    // The toolbar sets no colour of its own, so the look's colour is what it must draw. Two
    // opposite corners and the centre being equal rules out a gradient between them and a border.
    const auto colour = look.findColour (juce::Toolbar::backgroundColourId);
    EXPECT_EQ (image.getPixelAt (0, 0), colour);
    EXPECT_EQ (image.getPixelAt (99, 29), colour);
    EXPECT_EQ (image.getPixelAt (50, 15), colour);
}

TEST (ArrowShapes, ChevronsKeepTheirProportions)
{
    // Scaled into the square and centred in it.
    const auto down = getArrowDownShape (48.0f);
    // The chevron is 48 wide and 32 high, so (48 - 32) / 2 = 8 is left free above and below.
    EXPECT_EQ (down.getBounds(), juce::Rectangle<float> (0.0f, 8.0f, 48.0f, 32.0f));
    // The shape spans y = 8 to 40. The point is probed 4 above its lower end, the notch 4 below
    // the top edge.
    EXPECT_TRUE (down.contains (24.0f, 36.0f));    // the point
    EXPECT_FALSE (down.contains (24.0f, 12.0f));   // the notch

    const auto right = getArrowRightShape (48.0f);
    // The same proportions with the axes swapped, so the free 8 lie left and right.
    EXPECT_EQ (right.getBounds(), juce::Rectangle<float> (8.0f, 0.0f, 32.0f, 48.0f));
    EXPECT_TRUE (right.contains (36.0f, 24.0f));
    EXPECT_FALSE (right.contains (12.0f, 24.0f));
}

/** Each kind of alert draws its icon whole inside its box, in the column left of the text:
    nothing of the icon is cut off at the box's edge, nothing reaches into the text. */
TEST_F (CyanLook, AlertIconsLieInsideTheirBox)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "no display";   // an alert window asks the window system about other windows

    for (auto type : { juce::MessageBoxIconType::WarningIcon, juce::MessageBoxIconType::InfoIcon,
                       juce::MessageBoxIconType::QuestionIcon })
    {
        SCOPED_TRACE ((int) type);
        juce::AlertWindow alert ("Cannot detach GUI to window", "There are some custom tabs containing this plugin's GUI.", type);
        alert.setLookAndFeel (&look);
        alert.addButton ("OK", 1);

        // Drawn without text: what differs from the box's colour is the icon.
        juce::Image image (juce::Image::ARGB, alert.getWidth(), alert.getHeight(), true);
        {
            juce::Graphics g (image);
            // The empty layout stands in for the message, so no letters can be mistaken for parts
            // of the icon.
            juce::TextLayout noText;
            look.drawAlertBox (g, alert, alert.getLocalBounds(), noText);
        }
        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            ASSERT_TRUE (test::writePng (image, test::getPictureFolder().getChildFile ("alert-warning-box.png")));
        }

        // Every pixel that differs from this colour widens the drawn area. A frame or a
        // see-through corner would count as well and push the area out to the box's edge, failing
        // the check for the margin of 4.
        const auto box = alert.findColour (juce::AlertWindow::backgroundColourId);
        juce::Rectangle<int> drawn;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) != box)
                    drawn = drawn.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : drawn.getUnion ({ x, y, 1, 1 });

        // Stops here, since the size and position checks below mean nothing for an empty area.
        ASSERT_FALSE (drawn.isEmpty()) << "no icon drawn";
        EXPECT_TRUE (alert.getLocalBounds().reduced (4).contains (drawn)) << drawn.toString();
        EXPECT_LE (drawn.getRight(), 80) << "the icon reaches into the text";
        EXPECT_GE (drawn.getWidth(), 40) << "the icon is too small to read";
    }

    // The whole window, text and button included, for a person to look at.
    juce::AlertWindow alert ("Cannot detach GUI to window",
                             "There are some custom tabs containing this plugin's GUI - remove them first and try again please.",
                             juce::MessageBoxIconType::WarningIcon);
    // Only the writing of the picture is checked here; how it looks is left to the person who
    // opens it.
    alert.addButton ("OK", 1);
    ASSERT_TRUE (test::writePng (snapshot (alert), test::getPictureFolder().getChildFile ("alert-warning.png")));
}

/** A file chooser's names, sizes and dates are readable on every theme (the library's own grey
    all but vanished on the dark ones, and the Violet theme's names were barely readable). */
TEST (FileBrowserRows, SizeAndDateAreReadableOnEveryTheme)
{
    test::TempSettings settings;
    for (auto theme : { cyanTheme, violetTheme, greyTheme })
    {
        SCOPED_TRACE ((int) theme);
        // Declared before the list, so the list is destroyed first; it is also detached at the end
        // of each round.
        CustomLookAndFeel look;
        look.setTheme (theme, settings.settings);

        // The list component needs a contents object and that needs a thread, but the thread is
        // not started: no folder is read, and the list only serves as the source of colours.
        juce::TimeSliceThread thread ("file list");
        juce::DirectoryContentsList contents (nullptr, thread);
        juce::FileListComponent list (contents);
        list.setLookAndFeel (&look);

        const int width = 600, height = 22;
        const auto background = list.findColour (juce::ListBox::backgroundColourId);
        juce::Image row (juce::Image::RGB, width, height, true);
        {
            juce::Graphics g (row);
            // Contrast is measured against this colour, so the row is painted on it, as it would
            // be in the list.
            g.fillAll (background);
            look.drawFileBrowserRow (g, width, height, juce::File(), "song.ndg", nullptr, "12 KB", "14 Dec 2026 23:00",
                                     false, false, 0, list);
        }
        // Makes sure the row is wide enough for the size and date columns, should that limit ever
        // be raised.
        ASSERT_GT (width, CustomLookAndFeel::fileColumnsMinWidth);

        const auto mostContrast = [&] (int fromX, int toX)
        {
            // 1 is the ratio of two equal colours, so an area without text keeps it. The best
            // pixel stands for the text's real colour, as blended letter edges have less contrast.
            float best = 1.0f;
            for (int y = 0; y < height; ++y)
                for (int x = fromX; x < toX; ++x)
                    best = std::max (best, ColourContrast::ratio (row.getPixelAt (x, y), background));
            return best;
        };
        EXPECT_GE (mostContrast (24, width / 2), ColourContrast::minimumTextContrast);                      // name
        // For a width of 600 the name is looked for from 24 to 300, the size from 420 to 480 and
        // the date from 480 to 600.
        EXPECT_GE (mostContrast (width * 7 / 10, width * 8 / 10), ColourContrast::minimumTextContrast);   // size
        EXPECT_GE (mostContrast (width * 8 / 10, width), ColourContrast::minimumTextContrast);            // date
        list.setLookAndFeel (nullptr);
    }
}

/** The library's own alert boxes open wholly on the screen: with no owner, and with an owner
    that reaches past the screen's edge (a side panel half slid out), where centred on it they
    would open partly off it. */
TEST (DesktopAlertBoxes, OpenWhollyOnTheScreenWhereverTheirOwnerIs)
{
    if (! test::hasDisplay())
        GTEST_SKIP() << "no display";

    // showAsync builds the box itself and takes no look as an argument, so this object is held for
    // the whole test.
    const test::DefaultCustomLook look;

    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    juce::Component owner;
    // The owner reaches from 200 left of the screen to 100 inside it. Its centre is 50 outside, so
    // a box centred on it would lie at least half off the screen.
    owner.setBounds (screen.getX() - 200, screen.getY() + 100, 300, 200);
    owner.addToDesktop (0);
    owner.setVisible (true);
    // The owner must be showing before a box is tied to it; that takes some messages from the
    // window system.
    test::pumpUntil ([&] { return owner.isShowing(); });

    struct Case { const char* name; juce::Component* owner; };
    for (const auto& c : { Case { "no owner", nullptr }, Case { "an owner past the left edge", &owner } })
    {
        SCOPED_TRACE (c.name);
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle ("Audio device error")
                                          .withMessage ("The JACK server could not be reached: a message long enough to make the box wide.")
                                          .withButton ("OK")
                                          .withAssociatedComponent (c.owner),
                                      nullptr);
        juce::AlertWindow* box = nullptr;
        // showAsync returns at once, so messages are pumped until a modal alert window is showing.
        // The cast gives null for no modal component or one of another kind, and the pointer found
        // is kept in box.
        ASSERT_TRUE (test::pumpUntil ([&] { return (box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent())) != nullptr
                                                   && box->isShowing(); }, 3000));
        // Handles what is still queued, so that a late move of the box is done before its bounds
        // are read.
        test::deliverPendingMessages();
        EXPECT_TRUE (screen.contains (box->getScreenBounds())) << box->getScreenBounds().toString() << " on " << screen.toString();
        box->exitModalState (0);
        // Waits until the box is gone, as the next round would otherwise take it for its own. box
        // is not used after the modal state has ended.
        test::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 3000);
    }
}

} // namespace custom_look_and_feel_test

} // namespace deduvave
