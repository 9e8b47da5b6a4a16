#include "ui/structure/CanvasRig.h"
#include "look/CustomLookAndFeel.h"
#include "look/ColourContrast.h"

namespace deduvave::test::connector_geometry_test
{

namespace
{
    constexpr int midi0 = (int) midiSignal;
}

/** Two blocks one above the other and the wire between them; the lower one moves to set the
    distance between the wire's ends. */
struct WireRig : CanvasRig
{
    WireRig()
    {
        a = add ("MIDI Transposer Up", 64, 64);
        b = add ("MIDI Transposer Up", 64, 300);
        connect (a, midi0, b, midi0);
        settle();
        w = wire (a, midi0, b, midi0);
    }

    /** Puts the destination end exactly `distance` pixels below the source end. */
    void placeAtDistance (int distance)
    {
        const auto start = block (a)->getPinPos (midi0, false);
        const auto endNow = block (b)->getPinPos (midi0, true);
        const auto blockPos = doc->getNodePosition (b);
        const int dy = (int) std::lround (start.y + (float) distance - endNow.y);
        const int dx = (int) std::lround (start.x - endNow.x);
        canvas->moveNodeAction (b, blockPos + juce::Point<int> (dx, dy));
        w->update (true);
        ASSERT_NEAR (w->getStart().getDistanceFrom (w->getEnd()), (float) distance, 0.5f);
    }

    NodeID a, b;
    ConnectorComponent* w = nullptr;
};

TEST (ConnectorGeometry, SagFollowsTensionAndDistance)
{
    WireRig rig;
    ASSERT_NE (rig.w, nullptr);

    struct Case { int tensionRow; int distance; int sag; };
    const Case cases[] = {
        { 0,    0,   450 },   // tension 0 hangs 450 at distance 0
        { 0,    900, 308 },   // the distance counts up to 800: 450 - 5 * sqrt (800)
        { 350,  0,   100 },   // a dragged wire's tension
        { 350,  300, 15 },    // the floor
        { 400,  49,  15 },
        { -400, 900, 708 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("Tension ") + juce::String (c.tensionRow) + ", distance " + juce::String (c.distance));
        rig.w->setProperty ("Tension", c.tensionRow);
        EXPECT_EQ (rig.w->getConnection().tension, -c.tensionRow);
        rig.placeAtDistance (c.distance);
        EXPECT_EQ (rig.w->getSag(), c.sag);
    }
}

TEST (ConnectorGeometry, ColourAndTensionEditsReachTheGraphAndSurviveARebuild)
{
    WireRig rig;
    rig.w->setProperty ("Colour", "ff112233");
    rig.w->setProperty ("Tension", 120);

    const auto stored = rig.doc->getGraph().getConnections()[0];
    EXPECT_EQ (stored.colour, 0xff112233u);
    EXPECT_EQ (stored.tension, -120);
    EXPECT_EQ (rig.pin (rig.a, midi0, false)->colour, juce::Colour (0xff112233));

    rig.canvas->cleanUp (true);
    rig.canvas->updateComponents (-1);
    auto* rebuilt = rig.wire (rig.a, midi0, rig.b, midi0);
    ASSERT_NE (rebuilt, nullptr);
    EXPECT_EQ (rebuilt->getConnection().colour, 0xff112233u);
    EXPECT_EQ ((int) rebuilt->getProperty ("Tension", 0), 120);
}

TEST (ConnectorGeometry, KindsAndOrientationsShapeTheWire)
{
    struct Case { int sourceChannel, destinationChannel, kind; };
    const Case kinds[] = {
        { 0, 0, (int) audioSignal },
        { midi0, midi0, (int) midiSignal },
        { (int) valueSignal, (int) valueSignal + 3, (int) valueSignal },
        { -1, 5000, (int) midiSignal },   // a negative channel counts by the other end
    };
    for (auto& k : kinds)
        EXPECT_EQ (ConnectorComponent::kindOfChannels (GraphConnection ({ NodeID (1), k.sourceChannel },
                                                                          { NodeID (2), k.destinationChannel })),
                   k.kind);

    WireRig rig;
    rig.placeAtDistance (200);
    const auto vertical = rig.w->getWirePath().getBounds();
    EXPECT_GT (vertical.getBottom(), rig.w->getEnd().y + 3.0f) << "a vertical wire hangs below its ends";

    rig.doc->properties.set ("orientation", 1);
    rig.doc->sendSynchronousChangeMessage();
    rig.w->update (true);
    const auto horizontal = rig.w->getWirePath().getBounds();
    EXPECT_LE (horizontal.getBottom(), juce::jmax (rig.w->getStart().y, rig.w->getEnd().y) + 5.0f)
        << "a horizontal wire is straight";
}

TEST (ConnectorGeometry, HitTestAndPaintFollowTheSelection)
{
    WireRig rig;
    rig.placeAtDistance (200);
    auto* w = rig.w;
    const auto start = w->getStart();
    EXPECT_FALSE (w->hitTest ((int) start.x, (int) start.y)) << "the exact end point never hits";
    // A point on the curve (the path's lowest point is on the wire in vertical wiring).
    const auto bounds = w->getWirePath().getBounds();
    EXPECT_TRUE (w->hitTest ((int) bounds.getCentreX(), (int) bounds.getBottom() - 2));
    EXPECT_FALSE (w->hitTest ((int) bounds.getCentreX() + 60, (int) bounds.getBottom() - 2));

    w->setProperty ("Colour", "00ff0000");   // alpha 0 is still drawn
    auto alphaAt = [&] (bool selected)
    {
        if (selected) rig.canvas->getSelection().selectOnly (w);
        else          rig.canvas->getSelection().deselectAll();
        juce::Image image (juce::Image::ARGB, rig.canvas->getWidth(), rig.canvas->getHeight(), true);
        juce::Graphics g (image);
        w->paintEntireComponent (g, false);
        return image.getPixelAt ((int) bounds.getCentreX(), (int) bounds.getBottom() - 1).getAlpha();
    };
    EXPECT_EQ (alphaAt (true), 255);
    EXPECT_NEAR (alphaAt (false), 145, 2);
}

/** In the vertical orientation both pins face down: a wire hangs below the lower of its ends,
    by its tension, but never further than its ends lie apart sideways allows. A wire into a
    block straight below runs close under it; one between blocks side by side hangs between
    them; neither falls far down through the blocks below. */
TEST (ConnectorGeometry, VerticalWiresHangBelowTheLowerEndByTheirSidewaysSpan)
{
    struct Case { const char* what; int tensionRow; juce::Point<int> lowerBlock; float minHang, maxHang; };
    const Case cases[] = {
        { "straight below, slack",          0,    { 64, 300 },  3.0f,  20.0f },
        { "straight below, tight",          350,  { 64, 300 },  3.0f,  20.0f },
        { "below and aside, slack",         0,    { 364, 300 }, 40.0f, 140.0f },
        { "side by side, slack",            0,    { 464, 64 },  60.0f, 180.0f },
        { "side by side, tight",            350,  { 464, 64 },  3.0f,  20.0f },   // its sag is the floor, 15
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        WireRig rig;
        rig.w->setProperty ("Tension", c.tensionRow);
        rig.canvas->moveNodeAction (rig.b, c.lowerBlock);
        rig.w->update (true);

        const auto a = rig.w->getStart(), b = rig.w->getEnd();
        const auto lowerEnd = juce::jmax (a.y, b.y);
        const auto bottom = rig.w->getWirePath().getBounds().getBottom();
        EXPECT_GE (bottom - lowerEnd, c.minHang);
        EXPECT_LE (bottom - lowerEnd, c.maxHang);
        EXPECT_LE (ConnectorComponent::getHang (a, b, rig.w->getSag()), rig.w->getSag()) << "never deeper than the tension says";
    }
}

/** The canvas reaches as far as its wires do: a wire hanging below the last row of blocks
    can be scrolled to, even in the smallest window. */
TEST (ConnectorGeometry, TheCanvasExtentHoldsEveryWire)
{
    CanvasRig rig (400, 300);
    const auto a = rig.add ("MIDI Transposer Up", 32, 160);
    const auto b = rig.add ("MIDI Transposer Up", 700, 160);
    rig.connect (a, midi0, b, midi0);
    rig.settle();
    auto* w = rig.wire (a, midi0, b, midi0);
    ASSERT_NE (w, nullptr);
    w->setProperty ("Tension", 0);
    rig.canvas->updateComponents (-1);

    const auto wireArea = w->getWirePath().getBounds().getSmallestIntegerContainer();
    ASSERT_GT (wireArea.getBottom(), rig.block (a)->getBottom() + StructurePanel::gridSize) << "the case needs a wire below the blocks";
    EXPECT_GE (rig.canvas->getHeight(), wireArea.getBottom());
    EXPECT_GE (rig.canvas->getWidth(), wireArea.getRight());
}

/** A wire whose colour is close to the canvas's background is drawn, and a new one made,
    in a colour that stands out from it, in every colour theme; a colour that stands out
    already is kept as it is. */
TEST (ConnectorGeometry, WireColoursStandOutFromTheCanvasInEveryTheme)
{
    TempSettings themes;
    ColourTheme::writeDefaultCustomThemeIfAbsent (themes.settings);
    for (int theme : { cyanTheme, violetTheme, greyTheme, customTheme })
    {
        SCOPED_TRACE (ColourTheme::getShortName (theme));
        CustomLookAndFeel look;
        look.setTheme (theme, themes.settings);
        const auto background = look.findColour (juce::ResizableWindow::backgroundColourId);

        for (auto wire : { background, background.darker (0.4f), background.brighter (0.1f), juce::Colour (0x00000000),
                           juce::Colours::black, juce::Colours::white, juce::Colours::darkgrey.darker (0.4f) })
        {
            const auto drawn = ColourContrast::readableOn (wire, background, ColourContrast::minimumMarkContrast);
            EXPECT_GE (ColourContrast::ratio (drawn, background), ColourContrast::minimumMarkContrast)
                << wire.toString() << " on " << background.toString();
            if (ColourContrast::ratio (wire, background) >= ColourContrast::minimumMarkContrast)
            {
                EXPECT_EQ (drawn.withAlpha (1.0f), wire.withAlpha (1.0f));
            }
        }

        // A new wire from a block coloured like the canvas: the rule's colour (the block's,
        // darkened) would vanish into the background.
        WireRig rig;
        rig.canvas->getViewport().setLookAndFeel (&look);
        rig.block (rig.a)->setProperty ("dominantColour", juce::String::toHexString ((int) background.getARGB()));
        if (! rig.showInWindow())
            GTEST_SKIP() << "no display";
        rig.doc->getGraph().removeConnection (rig.w->getConnection());
        rig.settle();
        rig.drag (rig.pinCentre (rig.a, midi0, false), rig.pinCentre (rig.b, midi0, true));
        auto* made = rig.wire (rig.a, midi0, rig.b, midi0);
        ASSERT_NE (made, nullptr) << "the drag made no wire";
        EXPECT_GE (ColourContrast::ratio (juce::Colour (made->getConnection().colour), background),
                   ColourContrast::minimumMarkContrast);

        const auto image = rig.snapshot();
        ASSERT_TRUE (writePng (image, getPictureFolder().getChildFile ("canvas-wire-" + ColourTheme::getShortName (theme) + ".png")));
        rig.canvas->getViewport().setLookAndFeel (nullptr);
    }
}

} // namespace deduvave::test

