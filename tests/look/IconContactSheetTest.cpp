// Renders every icon drawing on one sheet (build/look/icon_contact_sheet.png) so the
// family can be judged side by side: large, at 20 and 16 px, as the filled outline
// the icon buttons show, and stretched as the block browser tiles draw it.
#include <gtest/gtest.h>

#include "look/IconFactory.h"
#include "look/LookTestSupport.h"

namespace deduvave
{

TEST (IconContactSheet, RendersEveryDrawingOnOneSheet)
{
    IconFactory::init();

    // One cell per drawing, naming every key that shares it.
    juce::StringArray resources;
    juce::OwnedArray<juce::StringArray> keysPerDrawing;

    for (auto& key : IconFactory::getKeys())
    {
        const auto res = IconFactory::getResourceName (key);
        auto index = resources.indexOf (res);

        if (index < 0)
        {
            resources.add (res);
            keysPerDrawing.add (new juce::StringArray());
            index = resources.size() - 1;
        }

        keysPerDrawing[index]->add (key);
    }

    ASSERT_EQ (resources.size(), 72);

    const int columns = 8, cellW = 170, cellH = 118;
    const int rows = (resources.size() + columns - 1) / columns;
    juce::Image sheet (juce::Image::ARGB, columns * cellW, rows * cellH, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colours::white);

    for (int i = 0; i < resources.size(); ++i)
    {
        const auto& keys = *keysPerDrawing[i];
        const int cx = (i % columns) * cellW, cy = (i / columns) * cellH;
        auto icon = IconFactory::createIcon (keys[0]);
        ASSERT_NE (icon, nullptr) << keys[0];

        g.setColour (juce::Colour (0xffeeeeee));
        g.drawRect (cx, cy, cellW, cellH);

        icon->drawWithin (g, { (float) cx + 8, (float) cy + 8, 48, 48 }, juce::RectanglePlacement::centred, 1.0f);
        icon->drawWithin (g, { (float) cx + 64, (float) cy + 8, 20, 20 }, juce::RectanglePlacement::centred, 1.0f);
        icon->drawWithin (g, { (float) cx + 90, (float) cy + 8, 16, 16 }, juce::RectanglePlacement::centred, 1.0f);

        // The icon button's view: the outline filled in grey on a dark title bar.
        g.setColour (juce::Colour (0xff263238));
        g.fillRect (cx + 64, cy + 34, 50, 26);
        const auto outline = IconFactory::getPath (keys[0]);
        g.setColour (juce::Colour (0xffd3d3d3));
        g.fillPath (outline, outline.getTransformToScaleToFit ({ (float) cx + 67, (float) cy + 37, 20, 20 }, true));
        g.fillPath (outline, outline.getTransformToScaleToFit ({ (float) cx + 93, (float) cy + 39, 16, 16 }, true));

        // The tile's view: stretched onto 20 x 20.
        g.setColour (juce::Colour (0xff999999));
        g.fillRect (cx + 120, cy + 8, 28, 28);
        icon->drawWithin (g, { (float) cx + 124, (float) cy + 12, 20, 20 }, juce::RectanglePlacement::stretchToFit, 1.0f);

        g.setColour (juce::Colours::black);
        g.setFont (11.0f);
        g.drawFittedText (keys.joinIntoString (", "), cx + 4, cy + 62, cellW - 8, cellH - 64,
                          juce::Justification::topLeft, 4, 1.0f);
    }

    const auto file = test::getPictureFolder().getChildFile ("icon_contact_sheet.png");
    ASSERT_TRUE (test::writePng (sheet, file));
    EXPECT_GT (file.getSize(), 10000);
    std::cout << "[ contact sheet ] " << file.getFullPathName() << std::endl;
}

// A closer look at chosen keys: DEDUVAVE_ICON_ZOOM="Key one;Key two" writes icon_zoom.png.
TEST (IconContactSheet, ZoomOnRequest)
{
    const auto request = juce::SystemStats::getEnvironmentVariable ("DEDUVAVE_ICON_ZOOM", {});

    if (request.isEmpty())
        GTEST_SKIP() << "set DEDUVAVE_ICON_ZOOM to a ';'-separated list of keys";

    const auto keys = juce::StringArray::fromTokens (request, ";", "");
    juce::Image image (juce::Image::ARGB, keys.size() * 140, 140, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);

    for (int i = 0; i < keys.size(); ++i)
        if (auto icon = IconFactory::createIcon (keys[i]))
            icon->drawWithin (g, { (float) i * 140 + 10, 10, 120, 120 }, juce::RectanglePlacement::centred, 1.0f);

    EXPECT_TRUE (test::writePng (image, test::getPictureFolder().getChildFile ("icon_zoom.png")));
}

} // namespace deduvave
