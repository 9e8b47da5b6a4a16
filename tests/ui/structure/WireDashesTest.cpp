#include "ui/structure/CanvasRig.h"
#include "ui/structure/WireDashes.h"

namespace deduvave::test::wire_dashes_test
{

namespace
{
    constexpr int midiPin = (int) midiSignal;

    /** What a paint of `area` draws, in an image of the area's size: the path filled in the
        colour with the clip set to the area. */
    juce::Image drawnWithin (juce::Rectangle<int> area, const std::function<void (juce::Graphics&)>& draw)
    {
        juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics g (image);
        g.setOrigin (-area.getPosition());
        g.reduceClipRegion (area);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 145));
        draw (g);
        return image;
    }

    /** Pixels that differ at all, and pixels drawn. */
    std::pair<int, int> compare (const juce::Image& a, const juce::Image& b)
    {
        int differing = 0, drawn = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
                drawn += b.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;
            }
        return { differing, drawn };
    }

    juce::Path hangingCurve (juce::Point<float> a, juce::Point<float> b, float depth)
    {
        juce::Path p;
        p.startNewSubPath (a);
        p.cubicTo (a.x, depth, b.x, depth, b.x, b.y);
        return p;
    }

    juce::Path straight (juce::Point<float> a, juce::Point<float> b)
    {
        juce::Path p;
        p.startNewSubPath (a);
        p.lineTo (b);
        return p;
    }
}

/** Any part of a wire drawn alone gives, pixel for pixel, what the whole wire's dashed stroke
    gives there; the outline holds only the dashes near that part. */
TEST (WireDashes, APartDrawsWhatTheWholeDashedWireDrawsThere)
{
    struct Wire { const char* what; juce::Path centre; };
    const Wire wires[] = {
        { "a short hanging wire",       hangingCurve ({ 40.5f, 30.0f }, { 300.0f, 120.0f }, 420.0f) },
        { "a wire thousands of px long", hangingCurve ({ 100.0f, 100.0f }, { 9000.0f, 30000.0f }, 30200.0f) },
        { "a straight slanted wire",    straight ({ 10.0f, 10.0f }, { 5000.3f, 2201.7f }) },
        { "a vertical wire",            straight ({ 200.0f, 0.0f }, { 200.0f, 6000.0f }) },
    };
    struct Kind { const char* what; WireDashes::Pattern pattern; float width; };
    const Kind kinds[] = { { "dotted", { 1.0f, 2.0f }, 5.0f }, { "dashed", { 8.0f, 3.0f }, 3.0f } };

    WireDashes dashes;
    juce::Path outline;

    for (const auto& wire : wires)
        for (const auto& kind : kinds)
        {
            juce::Path whole;
            const float lengths[] = { kind.pattern.on, kind.pattern.off };
            juce::PathStrokeType (kind.width, juce::PathStrokeType::beveled, juce::PathStrokeType::butt)
                .createDashedStroke (whole, wire.centre, lengths, 2, {}, 1.0f);
            const auto bounds = wire.centre.getBounds().getSmallestIntegerContainer();

            // Windows on the wire's start, its middle, its end, one edge through a dash, and
            // one that misses the wire.
            const juce::Rectangle<int> areas[] = {
                { bounds.getX() - 20, bounds.getY() - 20, 320, 240 },
                bounds.withSizeKeepingCentre (301, 173),
                { bounds.getRight() - 250, bounds.getBottom() - 150, 300, 200 },
                bounds.withWidth (57).withHeight (41).translated (3, 1),
                { bounds.getRight() + 50, bounds.getY(), 200, 200 },
            };

            int drawnSomewhere = 0;
            for (const auto area : areas)
            {
                SCOPED_TRACE (juce::String (wire.what) + ", " + kind.what + ", area " + area.toString());
                dashes.stroke (wire.centre, kind.pattern, kind.width, area.toFloat(), outline);

                const auto [differing, drawn] = compare (drawnWithin (area, [&] (juce::Graphics& g) { g.fillPath (outline); }),
                                                         drawnWithin (area, [&] (juce::Graphics& g) { g.fillPath (whole); }));
                EXPECT_EQ (differing, 0);
                drawnSomewhere += drawn;

                // Only dashes reaching into the area were made.
                if (! outline.isEmpty())
                    EXPECT_TRUE (area.toFloat().expanded (kind.pattern.on + kind.width).contains (outline.getBounds()))
                        << outline.getBounds().toString();
            }
            EXPECT_GT (drawnSomewhere, 0) << wire.what << ", " << kind.what;
        }
}

/** On the canvas: a long MIDI wire reaching far below the view draws only what is in view,
    and scrolled to its far end, draws there what its whole outline draws. */
TEST (WireDashes, AWireOutOfViewDrawsWhenScrolledIntoView)
{
    CanvasRig rig (600, 400);
    const auto a = rig.add ("MIDI Transposer Up", 64, 64);
    const auto b = rig.add ("MIDI Transposer Up", 2400, 3000);
    rig.connect (a, midiPin, b, midiPin);
    rig.settle();
    auto* w = rig.wire (a, midiPin, b, midiPin);
    ASSERT_NE (w, nullptr);
    ASSERT_TRUE (w->isVisible());
    w->setProperty ("Colour", "ffe0a030");

    // The wire alone, as the canvas draws it when the view shows `area`, against its whole
    // outline filled in the same colour.
    const auto colour = ConnectorComponent::readableOn (juce::Colour (0xffe0a030), w->getCanvasBackground()).withAlpha ((juce::uint8) 145);
    auto check = [&] (juce::Rectangle<int> area, const char* what)
    {
        SCOPED_TRACE (what);
        rig.canvas->getViewport().setViewPosition (area.getPosition());
        const auto canvasArea = rig.canvas->getViewport().getViewArea();
        const auto shown = drawnWithin (canvasArea, [&] (juce::Graphics& g) { w->paintEntireComponent (g, false); });
        const auto whole = drawnWithin (canvasArea, [&] (juce::Graphics& g)
        {
            g.setColour (colour);
            g.fillPath (w->getWirePath());
        });
        const auto [differing, drawn] = compare (shown, whole);
        EXPECT_EQ (differing, 0);
        EXPECT_GT (drawn, 50) << "the wire is in view there ";
        return shown;
    };

    check ({ 0, 0, 600, 400 }, "at the top left, the wire's start");
    const auto end = w->getEnd().toInt();
    check ({ end.x - 300, end.y - 200, 600, 400 }, "scrolled to the wire's end");
}

} // namespace deduvave::test::wire_dashes_test
