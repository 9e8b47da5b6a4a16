#include "ui/structure/CanvasRig.h"

namespace deduvave::test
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

    GraphNodeID a, b;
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
        EXPECT_EQ (ConnectorComponent::kindOfChannels (GraphConnection ({ GraphNodeID (1), k.sourceChannel },
                                                                          { GraphNodeID (2), k.destinationChannel })),
                   k.kind);

    WireRig rig;
    rig.placeAtDistance (200);
    const auto vertical = rig.w->getWirePath().getBounds();
    EXPECT_GT (vertical.getBottom(), rig.w->getEnd().y + 20.0f) << "a vertical wire hangs below its ends";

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

} // namespace deduvave::test
