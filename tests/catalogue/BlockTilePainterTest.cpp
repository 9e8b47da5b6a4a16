/*
 * Checks the tile drawn for a block in a list: its width and place in the row, the strip's colour,
 * the choice of icon, and the painted pixels. The pure functions are tested by value; the painting
 * tests render into an image and probe single pixels or count dark ones in an area. Those probes
 * take their coordinates from getTileWidth, so a wrong width upsets them too. The icons are
 * drawables shared through IconFactory, so painting must leave their transforms untouched.
 */
#include <gtest/gtest.h>

#include "catalogue/BlockTilePainter.h"
#include "look/IconFactory.h"

namespace deduvave
{

namespace
{
    const juce::Rectangle<int> rowBounds (0, 0, 300, 48);   // h = 45: upper part 30 high, strip 14 high from y = 31

    // The image starts cleared, so a pixel the painter never touched has alpha 0; the checks for
    // gaps and margins depend on that.
    juce::Image paintTile (const juce::String& name, const juce::String& category, bool centred = true)
    {
        juce::Image image (juce::Image::ARGB, rowBounds.getWidth(), rowBounds.getHeight(), true);
        juce::Graphics g (image);
        BlockTilePainter::paint (g, name, rowBounds, category, centred);
        return image;
    }

    int darkPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // Both tests are needed: a clear pixel has brightness 0 and would pass as dark
                // without the alpha test. The grey upper part (0x99 / 255 = 0.6) and the darkgrey
                // strip (0x55 / 255 = 0.33) stay above the limit, so neither counts as ink.
                n += (c.getAlpha() > 200 && c.getBrightness() < 0.3f) ? 1 : 0;
            }
        return n;
    }
}

// A tile is the name's width, rounded up and capped at 160, plus 32 for the icon and margins. It
// is centred in the row or set against its right edge.
TEST (BlockTilePainter, TileGeometry)
{
    const juce::Font font (13.0f);
    const juce::String shortName ("Gain");
    const int shortW = (int) std::ceil (font.getStringWidthFloat (shortName));

    EXPECT_EQ (BlockTilePainter::getTileWidth (shortName), shortW + 32);
    EXPECT_EQ (BlockTilePainter::getTileWidth (""), 32);
    EXPECT_EQ (BlockTilePainter::getTileWidth (juce::String::repeatedString ("Very long block name ", 5)), 192);

    // An offset and an odd width show that x is added and the half pixel dropped: 10 + 269 / 2 =
    // 144 centred, and 279 at the right edge.
    const juce::Rectangle<int> bounds (10, 5, 301, 48);
    EXPECT_EQ (BlockTilePainter::getTileX ("", bounds, true), 10 + (301 - 32) / 2);
    EXPECT_EQ (BlockTilePainter::getTileX ("", bounds, false), 10 + 301 - 32);
    EXPECT_EQ (BlockTilePainter::getTileX (shortName, bounds, false), 10 + 301 - shortW - 32);

    // Bounds narrower than the tile: the division truncates toward zero.
    EXPECT_EQ (BlockTilePainter::getTileX ("", { 0, 0, 25, 40 }, true), (25 - 32) / 2);
}

TEST (BlockTilePainter, StripColoursByCategoryThenNameThenCategory)
{
    struct Case { const char* name; const char* category; juce::uint32 argb; };
    // The order of the tests matters where a name and a category both have a colour: "Macro Input
    // (MIDI)" must get its port colour before the category "Macro" is looked at, yet "Send" under
    // "MIDI Input" takes the device's colour.
    const Case cases[] = {
        { "Dev (in)",             "MIDI Input",       0xff4d6a75 },
        { "Dev (out)",            "MIDI Output",      0xffc65a3c },
        { "Mic",                  "Audio Input",      0xff4d6a75 },
        { "Speakers",             "Audio Output",     0xffc65a3c },
        { "MIDI Transposer Up",   "MIDI Transformer", 0xff1c5741 },
        { "MIDI Clock",           "MIDI Generator",   0xffdeaf3a },
        { "MIDI Monitor",         "MIDI Monitor",     0xfff2e1ab },
        { "Some Plugin",          "External",         0xff555555 },   // Colours::darkgrey
        { "Macro Input (MIDI)",   "Macro",            0xff4d6a75 },
        { "Macro Output (MIDI)",  "Macro",            0xffc65a3c },
        { "Macro Input (Audio)",  "Macro",            0xff4d6a75 },
        { "Macro Output (Audio)", "Macro",            0xffc65a3c },
        { "Macro Input (Value)",  "Macro",            0xff4d6a75 },
        { "Macro Output (Value)", "Macro",            0xffc65a3c },
        { "Send",                 "Teleport",         0xffc65a3c },
        { "Receive",              "Teleport",         0xff4d6a75 },
        { "Macro",                "Macro",            0xff957dad },
        { "MIDI Gate",            "MIDI Logic",       0xff723e19 },
        { "Gain",                 "Audio",            0xffaa1111 },
        { "Value Constant",       "Events",           0xffd3d3d3 },   // Colours::lightgrey
        { "Knob",                 "Panel",            0xffd3d3d3 },
        { "LUA Script",           "Core",             0xffd3d3d3 },
        { "Send",                 "MIDI Input",       0xff4d6a75 },   // category tests come first
        { "Receive",              "External",         0xff555555 },
        { "Gain",                 "audio",            0xffd3d3d3 },   // exact, case-sensitive
    };

    for (auto& c : cases)
        EXPECT_EQ (BlockTilePainter::getStripColour (c.name, c.category).getARGB(), c.argb) << c.name << " / " << c.category;
}

TEST (BlockTilePainter, IconKeyRules)
{
    // For these categories the key is the category itself, and the name plays no part.
    for (auto* category : { "MIDI Input", "MIDI Output", "Audio Input", "Audio Output", "Parameters" })
        EXPECT_EQ (BlockTilePainter::getIconKey ("Device (in)", category), category);

    EXPECT_EQ (BlockTilePainter::getIconKey ("Some Plugin", "External"), "External");
    // A block type's tile shows the drawing its type names; one type's drawing may be another's.
    EXPECT_EQ (BlockTilePainter::getIconKey ("MIDI Clock", "MIDI Generator"), "clock");
    EXPECT_EQ (BlockTilePainter::getIconKey ("MIDI Merger 8x1", "MIDI Transformer"), "merger");
    EXPECT_EQ (BlockTilePainter::getIconKey ("Conditional Gate", "Universal"), "gate");
    EXPECT_EQ (BlockTilePainter::getIconKey ("Gain", "Audio"), "");
    EXPECT_EQ (BlockTilePainter::getIconKey ("Clock", "Events"), "") << "the value clock has no drawing";
    EXPECT_EQ (BlockTilePainter::getIconKey ("Undo", "Events"), "") << "an icon's key is no type";
}

TEST (BlockTilePainter, PaintsTwoPartsAGapTheNameAndTheIcon)
{
    const juce::String name ("MIDI Clock");
    const auto image = paintTile (name, "MIDI Generator");
    const int tileW = BlockTilePainter::getTileWidth (name);
    // Across the tile lie 4 free, 20 of icon, 4 free, the name and 4 free, which makes the 32
    // taken off here to get the name's width.
    const int left = (300 - tileW) / 2;
    const int nameW = tileW - 32;

    EXPECT_EQ (image.getPixelAt (left + tileW - 2, 28).getARGB(), 0xff999999u);    // upper part
    // Row 29 is the last of the upper part and row 31 the first of the strip; full colour one
    // pixel in from the side there shows that the corners facing the gap are not rounded.
    EXPECT_EQ (image.getPixelAt (left + 1, 29).getARGB(), 0xff999999u);            // square lower corners
    EXPECT_LT (image.getPixelAt (left, 0).getAlpha(), 255);                          // rounded top corners
    EXPECT_EQ (image.getPixelAt (left + tileW / 2, 30).getAlpha(), 0);               // the 1-pixel gap
    EXPECT_EQ (image.getPixelAt (left + tileW / 2, 38).getARGB(), 0xffdeaf3au);    // the strip
    EXPECT_EQ (image.getPixelAt (left + 1, 31).getARGB(), 0xffdeaf3au);            // square upper corners
    EXPECT_LT (image.getPixelAt (left, 44).getAlpha(), 255);                         // rounded bottom corners
    for (int y = 45; y < 48; ++y)
        EXPECT_EQ (image.getPixelAt (left + tileW / 2, y).getAlpha(), 0);            // 3 free below
    EXPECT_EQ (image.getPixelAt (left - 1, 20).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (left + tileW, 20).getAlpha(), 0);

    // The name: black text in (left + 28, 13, w, 13) and nowhere else right of the icon.
    EXPECT_GT (darkPixels (image, { left + 28, 13, nameW, 13 }), 15);
    // The name ends at left + tileW - 4, so these are the tile's last four columns.
    EXPECT_EQ (darkPixels (image, { left + 28 + nameW, 0, 4, 30 }), 0);
    EXPECT_EQ (darkPixels (image, { left + 26, 0, nameW, 12 }), 0);

    // The icon, stretched onto 20 x 20 at (left + 4, 4): ink near each of its edges, none outside.
    const juce::Rectangle<int> icon (left + 4, 4, 20, 20);
    EXPECT_GT (darkPixels (image, icon), 40);
    // Ink in the outer three columns and rows on all four sides shows that the drawing fills the
    // square; one fitted with its proportions kept could leave a side empty.
    EXPECT_GT (darkPixels (image, icon.withWidth (3)), 0);
    EXPECT_GT (darkPixels (image, icon.withTrimmedLeft (17)), 0);
    EXPECT_GT (darkPixels (image, icon.withHeight (3)), 0);
    EXPECT_GT (darkPixels (image, icon.withTrimmedTop (17)), 0);
    EXPECT_EQ (darkPixels (image, { left, 0, 4, 30 }), 0);

    // The shared drawable is left as it was.
    EXPECT_TRUE (IconFactory::icons["clock"]->getTransform().isIdentity());
}

TEST (BlockTilePainter, NoIconForTypesWithoutOneAndExternalIconForPlugins)
{
    const int gainLeft = (300 - BlockTilePainter::getTileWidth ("Gain")) / 2;
    const auto gain = paintTile ("Gain", "Audio");
    EXPECT_EQ (darkPixels (gain, { gainLeft + 4, 4, 20, 20 }), 0);
    // The name still starts 28 in, so the icon's room is kept even when there is no icon.
    EXPECT_GT (darkPixels (gain, { gainLeft + 28, 13, 40, 13 }), 10);
    EXPECT_EQ (gain.getPixelAt (gainLeft + 20, 38).getARGB(), 0xffaa1111u);

    const juce::String plugin ("Some Plugin");
    // Not centred, so the tile starts at the row's width less its own.
    const int pluginLeft = 300 - BlockTilePainter::getTileWidth (plugin);
    const auto external = paintTile (plugin, "External", false);
    EXPECT_GT (darkPixels (external, { pluginLeft + 4, 4, 20, 20 }), 30);
    EXPECT_EQ (external.getPixelAt (pluginLeft + 20, 38).getARGB(), 0xff555555u);
    EXPECT_EQ (external.getPixelAt (298, 38).getARGB(), 0xff555555u);    // ends at the right edge

    // An empty name gives a bare 32-wide tile.
    const auto empty = paintTile ("", "Events");
    // The tile covers columns (300 - 32) / 2 = 134 to 165, so 133 and 166 are the first clear ones
    // on either side.
    EXPECT_EQ (empty.getPixelAt (133, 38).getAlpha(), 0);
    EXPECT_EQ (empty.getPixelAt (150, 38).getARGB(), 0xffd3d3d3u);
    EXPECT_EQ (empty.getPixelAt (166, 38).getAlpha(), 0);
}

TEST (BlockTilePainter, RowsTooSmallForATilePaintWithoutHarm)
{
    // A row squeezed to nothing still paints; the tile simply has no room.
    for (auto bounds : { juce::Rectangle<int> (0, 0, 0, 0), juce::Rectangle<int> (5, 5, 10, 2),
                         juce::Rectangle<int> (0, 0, 300, 3) })
    {
        // No pixel is checked here; the calls only have to return. Taking the 3 free rows off the
        // heights 0, 2 and 3 leaves -3, -1 and 0, so sizes at and below zero are covered, and the
        // 300-wide row also overruns this 40-wide image.
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);
        BlockTilePainter::paint (g, "MIDI Clock", bounds, "MIDI Generator", true);
        BlockTilePainter::paint (g, "", bounds, "External", false);
    }

    // The same icon is painted again at full size, to show that the cramped calls left nothing
    // behind that spoils a later tile.
    const auto image = paintTile ("MIDI Clock", "MIDI Generator");
    EXPECT_TRUE (IconFactory::icons["clock"]->getTransform().isIdentity());
    EXPECT_GT (image.getPixelAt (150, 38).getAlpha(), 0);
}

TEST (BlockTilePainter, LongNamesStayOnOneLineWithinTheTile)
{
    const auto name = juce::String::repeatedString ("Long name ", 8);
    const auto image = paintTile (name, "Events");
    // 192 is the widest tile, 160 for the name and 32 beside it, so left is 54.
    const int left = (300 - 192) / 2;

    EXPECT_GT (darkPixels (image, { left + 28, 13, 160, 13 }), 30);
    // From column 242 to the image's edge and over all 48 rows: the tile's right margin and
    // everything beyond it must be free of text.
    EXPECT_EQ (darkPixels (image, { left + 28 + 160, 0, 300 - (left + 188), 48 }), 0);
    // The name's band ends at row 25, so wrapped text would show up in rows 27 to 30.
    EXPECT_EQ (darkPixels (image, { left, 27, 192, 4 }), 0);    // no second line
}

} // namespace deduvave
