/*
 * Checks the table of icon drawings behind IconFactory against a key list kept here: that every
 * key resolves, which keys share a drawing, what the SVG texts may contain, and how the drawings
 * look at 16 pixels. The factory's state is static and shared by the tests, so svgOf() calls
 * init() before it reads the texts, and the release test shows that a later lookup loads the icons
 * again. An SVG text identifies a drawing, while outlines are compared as path strings.
 */
#include <gtest/gtest.h>

#include "look/IconFactory.h"
#include "support/BuildFolders.h"

namespace deduvave
{

namespace
{
    // The table's keys, written out independently of the code under test.
    const char* const allKeys[] = {
        "keyboard", "display", "script", "MIDI Input", "Audio Input", "MIDI Output", "Audio Output", "notes remap",
        "merger", "splitter", "filter", "clock", "transpose up", "transpose down", "expression", "random",
        "send message", "sysex", "velocity", "channel remap", "channel splitter", "delay", "player", "transport",
        "monitor", "curve", "controller", "zones", "notes filter", "channel filter", "map", "program", "External",
        "Plugins", "Blocks", "Settings", "Undo", "Redo", "Delete", "switch 1->2", "switch 2->1", "mixer",
        "macro input", "macro output", "macro", "Toggle macro", "gate", "patchbay", "store and recall", "send",
        "receive", "Power", "Engine", "Edit", "Level up", "Copy", "Cut", "Paste", "Compact view", "Compact view all",
        "Show editor as a tab", "Show editor as a window", "Rename", "Add custom tab", "Close current tab", "Play",
        "Stop", "Plus", "Minus", "Locked", "Unlocked", "Internal", "Effects", "Synths", "MIDI Panic", "Import",
        "Export"
    };

    juce::String svgOf (const juce::String& key)
    {
        IconFactory::init();
        return IconFactory::binData[key];
    }

    bool sameDrawing (const juce::String& a, const juce::String& b)
    {
        // Both the SVG text and the parsed outline must agree, so a difference in either counts as
        // another drawing.
        return svgOf (a) == svgOf (b) && IconFactory::getPath (a).toString() == IconFactory::getPath (b).toString();
    }
}

TEST (IconFactory, EveryKeyOfTheTableResolves)
{
    EXPECT_EQ (std::size (allKeys), 77u);
    EXPECT_EQ (IconFactory::getKeys().size(), 77);
    IconFactory::init();
    EXPECT_EQ (IconFactory::icons.size(), 77u);

    juce::StringArray drawings;

    for (auto* key : allKeys)
    {
        // Asserted before the lookup below, since operator[] on a standard map would insert a
        // missing key with a null icon.
        ASSERT_TRUE (IconFactory::icons.count (key) == 1) << key;
        EXPECT_NE (IconFactory::icons[key], nullptr) << key;
        EXPECT_FALSE (IconFactory::getPath (key).isEmpty()) << key;
        EXPECT_NE (IconFactory::createIcon (key), nullptr) << key;
        drawings.addIfNotAlreadyThere (svgOf (key));
    }

    // Five pairs of keys share a drawing (see KeysOfOneRowShareTheDrawing), so 77 keys give 77 - 5
    // = 72 distinct texts.
    EXPECT_EQ (drawings.size(), 72);
}

TEST (IconFactory, DrawingsAreBlackOnTransparentSvgExceptBlocks)
{
    for (auto* key : allKeys)
    {
        const auto text = svgOf (key);
        auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr) << key;
        EXPECT_TRUE (xml->hasTagName ("svg")) << key;
        EXPECT_FALSE (text.contains ("<text") || text.contains ("<image") || text.contains ("Gradient")) << key;

        // Every colour named is opaque black, so users can recolour by replacing black.
        juce::StringArray colours;
        // Takes seven characters from each '#', so "#ffcc66" becomes "#FFCC66", and searches on
        // from the next one. A text with no '#', a second colour or a '#' used for anything else
        // fails the "#000000" comparison below.
        for (int i = text.indexOfChar ('#'); i >= 0; i = text.indexOfChar (i + 1, '#'))
            colours.addIfNotAlreadyThere (text.substring (i, i + 7).toUpperCase());

        if (juce::String (key) == "Blocks")
        {
            // Only the presence of these four is required; other colours may appear as well.
            for (auto* fill : { "#FFCC66", "#48CFAD", "#656D78", "#ED7161" })
                EXPECT_TRUE (colours.contains (fill)) << fill;
        }
        else
            EXPECT_EQ (colours.joinIntoString (" "), "#000000") << key;
    }
}

TEST (IconFactory, KeysOfOneRowShareTheDrawing)
{
    // Block types share drawings by stating the same key; the table shares one between
    // keys of other uses.
    const std::vector<std::vector<const char*>> rows = {
        { "External", "Plugins" }, { "Power", "Engine" }, { "macro", "Toggle macro" },
        { "MIDI Input", "Audio Input" }, { "MIDI Output", "Audio Output" },
    };

    for (auto& row : rows)
        for (auto* key : row)
            EXPECT_TRUE (sameDrawing (row.front(), key)) << key;

    // Naming std::pair once gives the list its element type; the bare braces after it convert to
    // that.
    for (auto [a, b] : { std::pair { "Play", "Stop" }, { "Locked", "Unlocked" }, { "Undo", "Redo" },
                         { "switch 1->2", "switch 2->1" }, { "macro", "macro input" }, { "Import", "Export" } })
        EXPECT_FALSE (sameDrawing (a, b)) << a << " / " << b;
}

TEST (IconFactory, KeysMatchExactly)
{
    // A block type's name is no key: the type names its drawing's key itself.
    for (auto* nearMiss : { "Clock", "clock ", " clock", "MIDI Clock", "store recall", "MIDI Store\\Recall", "Gain", "",
                            "play", "switch 1-2" })
    {
        EXPECT_TRUE (IconFactory::getPath (nearMiss).isEmpty()) << nearMiss;
        EXPECT_EQ (IconFactory::createIcon (nearMiss), nullptr) << nearMiss;
        // Read after getPath() and createIcon(), so it also proves that a failed lookup adds no
        // entry.
        EXPECT_EQ (IconFactory::icons.count (nearMiss), 0u) << nearMiss;
    }

    EXPECT_FALSE (IconFactory::getPath ("clock").isEmpty());
    EXPECT_FALSE (IconFactory::getPath ("store and recall").isEmpty());
    EXPECT_TRUE (IconFactory::getPath ("Gain").isUsingNonZeroWinding());
}

TEST (IconFactory, CreatedIconsAreIndependentCopies)
{
    auto a = IconFactory::createIcon ("Edit");
    auto b = IconFactory::createIcon ("Edit");
    ASSERT_NE (a, nullptr);
    ASSERT_NE (a.get(), b.get());

    // Taken before a is changed, as the reference for b and for the factory's own path.
    const auto sharedOutline = IconFactory::getPath ("Edit").toString();
    a->setTransform (juce::AffineTransform::scale (3.0f));
    a->replaceColour (juce::Colours::black, juce::Colours::red);

    EXPECT_NE (a->getOutlineAsPath().toString(), b->getOutlineAsPath().toString());
    EXPECT_EQ (b->getOutlineAsPath().toString(), sharedOutline);
    EXPECT_EQ (IconFactory::getPath ("Edit").toString(), sharedOutline);
    // The icon handed out is a copy, not the cached object itself.
    EXPECT_NE (IconFactory::icons["Edit"].get(), a.get());
}

TEST (IconFactory, EmbeddedDrawingsMatchTheirFiles)
{
    // The build embeds resources/embedded/icons; a stale embedding means the binary data
    // was not regenerated after a drawing changed.
    const auto folder = test::sourceFolder().getChildFile ("resources/embedded/icons");

    for (auto& key : IconFactory::getKeys())
    {
        const auto resource = IconFactory::getResourceName (key);
        // A resource named "play_svg" is looked for as "play.svg".
        const auto file = folder.getChildFile (resource.upToLastOccurrenceOf ("_svg", false, false) + ".svg");
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
        EXPECT_EQ (svgOf (key), file.loadFileAsString()) << file.getFileName();
    }
}

TEST (IconFactory, StrokeOnlyDrawingsHaveAnOutline)
{
    // "Engine" is drawn with strokes only; its outline is the outline of the strokes.
    const auto engine = IconFactory::getPath ("Engine");
    EXPECT_FALSE (engine.isEmpty());
    EXPECT_GT (engine.getBounds().getWidth(), 12.0f);
    EXPECT_FALSE (engine.contains (12.0f, 13.0f));   // the ring is hollow
}

TEST (IconFactory, IconsComeBackAfterTheQuitTimeRelease)
{
    const auto before = IconFactory::getPath ("Play").toString();
    // The three checks that follow read the static members directly and must come before the next
    // getPath(), which loads the icons again.
    IconFactory::release();

    EXPECT_FALSE (IconFactory::initialized);
    EXPECT_TRUE (IconFactory::icons.empty());
    EXPECT_TRUE (IconFactory::binData.contains ("Play"));   // the texts stay

    // No init() call here: getPath() has to load by itself, and the outline parsed anew must equal
    // the one saved before the release.
    EXPECT_EQ (IconFactory::getPath ("Play").toString(), before);
    EXPECT_TRUE (IconFactory::initialized);
    EXPECT_EQ (IconFactory::icons.size(), 77u);
}

TEST (IconFactory, IconsStayLegibleAtSixteenPixels)
{
    // Each drawing covers a fair part of a 16 px square and, but for the solid "Stop", leaves some of it empty.
    for (auto& key : IconFactory::getKeys())
    {
        auto icon = IconFactory::createIcon (key);
        // Starts fully transparent, so alpha alone tells ink from background.
        juce::Image image (juce::Image::ARGB, 16, 16, true);
        {
            // The Graphics ends with this block, so that all drawing has reached the image before
            // its pixels are read.
            juce::Graphics g (image);
            icon->drawWithin (g, { 0, 0, 16, 16 }, juce::RectanglePlacement::centred, 1.0f);
        }

        // Of the 256 pixels, those more than half opaque are counted; 21 to 229 of them pass.
        // "Minus" is excused from the lower limit and "Stop" from the upper.
        int inked = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                inked += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;

        if (key != "Minus")
        {
            EXPECT_GT (inked, 20) << key;
        }
        if (key != "Stop")
        {
            EXPECT_LT (inked, 230) << key;
        }
    }
}

} // namespace deduvave
