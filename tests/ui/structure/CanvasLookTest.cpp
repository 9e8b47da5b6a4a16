#include "ui/structure/CanvasRig.h"
#include "ui/structure/CanvasImageCache.h"
#include "look/ColourContrast.h"
#include "engine/graph/MacroPins.h"
#include "engine/properties/NodeProperties.h"
#include "ui/structure/EditsFixture.h"

namespace deduvave::test::canvas_look_test
{

namespace
{
    constexpr int midi0 = (int) midiSignal;
    constexpr int value0 = (int) valueSignal;

    /** The canvas as the window shows it, drawn without the kept picture. */
    juce::Image drawnAfresh (CanvasRig& rig)
    {
        auto& view = rig.canvas->getViewport();
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (view.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
        g.setOrigin (view.getLocalPoint (rig.canvas.get(), juce::Point<int>()));
        rig.canvas->paintEntireComponent (g, false);
        return image;
    }
}

/** A small graph of blocks from several families with MIDI, value and audio wires in
    distinct colours, drawn in both orientations for a person to look at. */
TEST (CanvasLook, BlocksAndWiresInBothOrientations)
{
    for (int orientation : { 0, 1 })
    {
        CanvasRig rig (900, 620);
        rig.doc->properties.set ("orientation", orientation);
        const auto keys = rig.add ("MIDI Transposer Up", 64, 64);
        const auto split = rig.add ("MIDI Splitter 1x2", 64, 256);
        const auto down = rig.add ("MIDI Transposer Down", 320, 448);
        const auto constant = rig.add ("Constant", 448, 64);
        const auto add = rig.add ("Add", 448, 256);
        const auto click = rig.add ("Click", 704, 64);
        const auto gain = rig.add ("Gain", 704, 256);
        const auto send = rig.add ("Send", 64, 448);
        rig.connect (keys, midi0, split, midi0);
        rig.connect (split, midi0, down, midi0);
        rig.connect (split, midi0 + 1, send, midi0);
        rig.connect (constant, value0, add, value0);
        rig.connect (click, 0, gain, 0);
        rig.doc->sendSynchronousChangeMessage();
        rig.settle();

        const juce::uint32 colours[] = { 0xffe0a030, 0xff40c0e0, 0xff80e060 };
        auto colourWire = [&] (NodeID a, int ca, NodeID b, int cb, juce::uint32 colour)
        {
            auto* w = rig.wire (a, ca, b, cb);
            ASSERT_NE (w, nullptr);
            w->setProperty ("Colour", juce::String::toHexString ((int) colour));
            rig.canvas->getSelection().selectOnly (w);   // drawn opaque
        };
        colourWire (constant, value0, add, value0, colours[1]);
        colourWire (click, 0, gain, 0, colours[2]);

        auto image = rig.snapshot();
        ASSERT_TRUE (writePng (image, getPictureFolder().getChildFile (juce::String ("canvas-") + (orientation == 0 ? "vertical" : "horizontal") + ".png")));

        // Each block's body differs from the empty canvas around it.
        const auto empty = image.getPixelAt (860, 600);
        for (auto id : { keys, split, down, constant, add, click, gain, send })
        {
            const auto centre = rig.block (id)->getBounds().getCentre();
            EXPECT_NE (image.getPixelAt (centre.x, centre.y), empty) << "block " << id.uid << " not drawn";
        }

        // The selected audio wire shows its colour along its path.
        auto* audio = rig.wire (click, 0, gain, 0);
        // Wires leave and reach pins at the blocks' bottom edges in the vertical orientation,
        // so the curve may sag well below both ends: search the area around them.
        const auto a = audio->getStart(), b = audio->getEnd();
        const auto area = juce::Rectangle<float> (a, b).expanded (60.0f, 320.0f).toNearestInt()
                              .getIntersection (image.getBounds());
        bool found = false;
        for (int y = area.getY(); y < area.getBottom() && ! found; ++y)
            for (int x = area.getX(); x < area.getRight() && ! found; ++x)
                found = image.getPixelAt (x, y).getARGB() == colours[2];
        EXPECT_TRUE (found) << "no pixel of the audio wire's colour near its path";
    }
}

namespace
{
    struct Step { const char* what; std::function<void()> change; };

    /** After each step, the picture the canvas keeps shows what a canvas drawing everything
        afresh draws (half-covered pixels may round differently through the kept picture: a
        few steps of 255; and `roundedElsewhere` pixels more). */
    void expectTheKeptPictureMatchesAFreshDrawing (CanvasRig& rig, const std::vector<Step>& steps, int roundedElsewhere = 0)
    {
        ASSERT_NE (rig.canvas->getCachedComponentImage(), nullptr);
        auto differingPixels = [&rig] (const juce::Image& x, const juce::Image& y)
        {
            int n = 0;
            auto& view = rig.canvas->getViewport();   // the scroll bars are the viewport's own
            for (int j = 0; j < view.getMaximumVisibleHeight(); ++j)
                for (int i = 0; i < view.getMaximumVisibleWidth(); ++i)
                {
                    const auto p = x.getPixelAt (i, j), q = y.getPixelAt (i, j);
                    n += std::abs (p.getRed() - q.getRed()) > 3 || std::abs (p.getGreen() - q.getGreen()) > 3
                         || std::abs (p.getBlue() - q.getBlue()) > 3 ? 1 : 0;
                }
            return n;
        };
        for (auto& step : steps)
        {
            SCOPED_TRACE (step.what);
            step.change();
            const auto kept = rig.snapshot();
            EXPECT_LE (differingPixels (kept, drawnAfresh (rig)), roundedElsewhere);
        }
    }
}

/** The canvas keeps what it drew: a repaint draws what a canvas drawing everything afresh
    draws, after a block moved, a wire was selected, a wire was added, the view scrolled, the
    canvas grew and shrank (as a side panel opening and closing makes it), a wire and a block
    were deleted (each repaints its own area) and another project replaced everything. */
TEST (CanvasLook, TheKeptPictureMatchesAFreshDrawingAfterEachChange)
{
    CanvasRig rig (600, 400);
    const auto a = rig.add ("MIDI Transposer Up", 64, 64);
    const auto b = rig.add ("MIDI Transposer Up", 64, 300);
    const auto c = rig.add ("MIDI Transposer Down", 500, 600);
    rig.connect (a, midi0, b, midi0);
    rig.settle();

    expectTheKeptPictureMatchesAFreshDrawing (rig, {
        { "first paint",      [] {} },
        { "a block moved",    [&] { rig.canvas->moveNodeAction (b, { 256, 200 }); rig.canvas->updateComponents (-1); } },
        { "a wire selected",  [&] { rig.canvas->getSelection().selectOnly (rig.wire (a, midi0, b, midi0)); } },
        { "a wire added",     [&] { rig.connect (b, midi0, c, midi0); rig.settle(); } },
        { "scrolled",         [&] { rig.canvas->getViewport().setViewPosition (200, 250); } },
        { "canvas grown",     [&] { rig.canvas->setCoveredOnRight (300); } },
        { "a block moved out of the grown part", [&] { rig.canvas->moveNodeAction (c, { 700, 500 }); rig.canvas->updateComponents (-1); } },
        { "canvas shrunk",    [&] { rig.canvas->setCoveredOnRight (0); } },
        { "nothing",          [] {} },
        { "a wire deleted",   [&] { rig.canvas->deleteConnectionAction (rig.wire (a, midi0, b, midi0)->getConnection()); rig.settle(); } },
        { "a block deleted",  [&] { rig.canvas->getSelection().selectOnly (rig.block (c)); rig.canvas->deletePluginsAction(); rig.settle(); } },
        { "another project opened", [&]
        {
            rig.canvas->cleanUp (true);
            EXPECT_TRUE (rig.open (*rig.doc, rig.writeFile ("other.ndg", "<FILTERGRAPH>" + DocumentFixture::blockFilter (9, "t", "MIDI Transposer Up", "MIDI Transformer") + "</FILTERGRAPH>")).wasOk());
            rig.canvas->updateComponents (-1);
            rig.settle();
            EXPECT_EQ (rig.canvas->getBlocks().size(), 1);
            EXPECT_TRUE (rig.canvas->getWires().isEmpty());
        } },
    });
}

/** A canvas too large for one picture keeps the part around the window: it shows what a fresh
    drawing shows there, and again once the window moves far along it and back. Kept, a repaint
    with nothing changed draws nothing again. */
TEST (CanvasLook, AHugeCanvasKeepsThePartAroundTheWindow)
{
    CanvasRig rig (600, 400);
    const auto a = rig.add ("MIDI Transposer Up", 64, 64);
    const auto b = rig.add ("MIDI Transposer Up", 300, 300);
    const auto distant = rig.add ("MIDI Transposer Down", 20000, 1200);   // the canvas: over 20,000 x 1,200 pixels
    rig.connect (a, midi0, b, midi0);
    rig.connect (a, midi0, distant, midi0);
    rig.settle();
    rig.canvas->updateComponents (-1);
    ASSERT_GT ((juce::int64) rig.canvas->getWidth() * rig.canvas->getHeight(), (juce::int64) CanvasImageCache::maxPixels);
    auto& view = rig.canvas->getViewport();
    auto* cache = dynamic_cast<CanvasImageCache*> (rig.canvas->getCachedComponentImage());
    ASSERT_NE (cache, nullptr);

    auto keptPartHoldsTheWindow = [&]
    {
        const auto part = cache->getImageArea();
        EXPECT_LE ((juce::int64) part.getWidth() * part.getHeight(), (juce::int64) CanvasImageCache::maxPixels);
        EXPECT_TRUE (part.contains (view.getViewArea()));
        juce::RectangleList<int> notKept (view.getViewArea());
        notKept.subtract (cache->getValidArea());
        EXPECT_TRUE (notKept.isEmpty()) << "what the window shows is not kept";
    };
    // 20,000 pixels out a float holds a coordinate to 1/512 of a pixel, about the renderer's
    // own step: drawn at the part's origin rather than the window's, an edge pixel or two
    // there may round another way.
    constexpr int roundedFarOut = 6;
    expectTheKeptPictureMatchesAFreshDrawing (rig, {
        { "first paint",      [] {} },
        { "kept",             [&] { keptPartHoldsTheWindow(); } },
        { "scrolled far",     [&] { view.setViewPosition (19800, 1000); } },
        { "kept far",         [&] { keptPartHoldsTheWindow(); } },
        { "a wire added far", [&] { rig.connect (b, midi0, distant, midi0); rig.settle(); } },
        { "scrolled back",    [&] { view.setViewPosition (0, 0); } },
        { "a wire selected",  [&] { rig.canvas->getSelection().selectOnly (rig.wire (a, midi0, b, midi0)); } },
        { "canvas grown",     [&] { rig.canvas->setCoveredOnRight (300); } },
        { "kept again",       [&] { keptPartHoldsTheWindow(); } },
    }, roundedFarOut);
}

/** Each wire kind drawn straight (side by side, horizontal wiring) has its look: dashes of 8
    in 11 px for values, dots of 1 in 3 for MIDI, a solid line for audio, as wide as its kind's
    stroke. Measured as covered area, so it holds wherever the pattern starts. */
TEST (CanvasLook, EachWireKindHasItsPatternAndWidth)
{
    struct Case { const char* from; const char* to; int channel; float on, period, width; };
    const Case cases[] = {
        { "Constant",           "Add",                value0, 8.0f, 11.0f, 3.0f },
        { "MIDI Transposer Up", "MIDI Transposer Up", midi0,  1.0f, 3.0f,  5.0f },
        { "Gain",               "Gain",               0,      1.0f, 1.0f,  2.0f },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.from);
        CanvasRig rig (900, 400);
        rig.doc->properties.set ("orientation", 1);
        const auto a = rig.add (c.from, 40, 100);
        const auto b = rig.add (c.to, 600, 100);
        rig.connect (a, c.channel, b, c.channel);
        rig.doc->sendSynchronousChangeMessage();
        rig.settle();
        auto* w = rig.wire (a, c.channel, b, c.channel);
        ASSERT_NE (w, nullptr);
        rig.canvas->getSelection().selectOnly (w);   // drawn opaque: alpha is coverage
        ASSERT_EQ (w->getStart().y, w->getEnd().y);
        ASSERT_GT (w->getEnd().x - w->getStart().x, 200.0f);

        juce::Image image (juce::Image::ARGB, rig.canvas->getWidth(), rig.canvas->getHeight(), true);
        {
            juce::Graphics g (image);
            w->paintEntireComponent (g, false);
        }
        auto coverage = [&image] (int x, int y) { return image.getPixelAt (x, y).getFloatAlpha(); };

        // Over whole periods from anywhere, on / period of the line is covered, as wide as the stroke.
        const int y = (int) w->getStart().y;   // the middle row lies wholly within every stroke
        const int periods = (int) (99.0f / c.period);
        const int span = (int) ((float) periods * c.period);
        for (int x0 : { (int) w->getStart().x + 40, (int) w->getStart().x + 45 })
        {
            float along = 0.0f, area = 0.0f;
            for (int x = x0; x < x0 + span; ++x)
            {
                along += coverage (x, y);
                for (int dy = -6; dy <= 6; ++dy)
                    area += coverage (x, y + dy);
            }
            EXPECT_NEAR (along, (float) periods * c.on, 1.0f) << "from x " << x0;
            EXPECT_NEAR (area / along, c.width, 0.1f) << "from x " << x0;
        }
    }
}

namespace
{
    /** Long crossing wires of every kind, hanging in curves through most of a canvas. */
    struct CrossingWires : CanvasRig
    {
        CrossingWires() : CanvasRig (700, 500)
        {
            const auto keys = add ("MIDI Transposer Up", 40, 40);
            const auto down = add ("MIDI Transposer Down", 900, 60);
            const auto constant = add ("Constant", 820, 20);
            const auto sum = add ("Add", 60, 300);
            const auto click = add ("Click", 400, 30);
            const auto gain = add ("Gain", 30, 700);
            connect (keys, midi0, down, midi0);
            connect (constant, value0, sum, value0);
            connect (click, 0, gain, 0);
            connect (keys, midi0, add ("Send", 300, 900), midi0);
            settle();
            for (auto* w : canvas->getWires())
                canvas->getSelection().addToSelection (w);   // opaque: a piece left out shows fully
        }

        /** The wires drawn in the given parts one by one, as repaints of those parts draw
            them, or else filled there with the outline of each whole wire. */
        juce::Image drawnIn (const juce::Array<juce::Rectangle<int>>& parts, bool wholeOutlines) const
        {
            juce::Image image (juce::Image::ARGB, canvas->getWidth(), canvas->getHeight(), true);
            juce::Graphics g (image);
            for (auto& part : parts)
                for (auto* w : canvas->getWires())
                {
                    juce::Graphics::ScopedSaveState state (g);
                    g.reduceClipRegion (part);
                    if (! wholeOutlines)
                    {
                        w->paintEntireComponent (g, false);
                        continue;
                    }
                    g.reduceClipRegion (w->getDrawnArea());
                    g.setColour (w->getDrawnColour());
                    g.fillPath (w->getWirePath());
                }
            return image;
        }
    };

    /** Pixels of the two pictures that differ by more than `steps` in some channel, outside
        the areas left out. */
    int pixelsDiffering (const juce::Image& x, const juce::Image& y, int steps = 0, const juce::RectangleList<int>& leftOut = {})
    {
        int n = 0;
        for (int j = 0; j < x.getHeight(); ++j)
            for (int i = 0; i < x.getWidth(); ++i)
            {
                if (leftOut.containsPoint ({ i, j }))
                    continue;
                const auto p = x.getPixelAt (i, j), q = y.getPixelAt (i, j);
                n += std::abs (p.getAlpha() - q.getAlpha()) > steps || std::abs (p.getRed() - q.getRed()) > steps
                     || std::abs (p.getGreen() - q.getGreen()) > steps || std::abs (p.getBlue() - q.getBlue()) > steps ? 1 : 0;
            }
        return n;
    }
}

/** A repaint of a part draws there exactly what the wires' whole outlines draw there, for
    wires that run in and out of it: each draws only its pieces near the part, and no piece
    that reaches into it may be left out. (Against a whole repaint, the renderer itself rounds
    a few pixels differently where a shape is cut by the clip, culled or not.) */
TEST (CanvasLook, APartialRepaintDrawsWhatTheWholeOutlinesDraw)
{
    CrossingWires rig;
    ASSERT_EQ (rig.canvas->getWires().size(), 4);

    const juce::Point<int> tileSizes[] = { { 37, 23 }, { 101, 3 }, { 4, 160 }, { 2000, 2000 } };
    for (auto size : tileSizes)
    {
        SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y));
        juce::Array<juce::Rectangle<int>> tiles;
        for (int y = 0; y < rig.canvas->getHeight(); y += size.y)
            for (int x = 0; x < rig.canvas->getWidth(); x += size.x)
                tiles.add ({ x, y, size.x, size.y });
        const auto drawn = rig.drawnIn (tiles, false);
        EXPECT_EQ (pixelsDiffering (drawn, rig.drawnIn (tiles, true)), 0);
        EXPECT_GT (pixelsDiffering (drawn, juce::Image (juce::Image::ARGB, drawn.getWidth(), drawn.getHeight(), true)), 2000);
    }
}

/** A wire whose every part lay out of view draws when the view scrolls onto it, the same as
    a fresh drawing there. */
TEST (CanvasLook, AWireScrolledIntoViewDraws)
{
    CanvasRig rig (300, 200);
    const auto a = rig.add ("Constant", 700, 500);
    const auto b = rig.add ("Add", 1300, 560);
    rig.connect (a, value0, b, value0);
    rig.settle();
    auto* w = rig.wire (a, value0, b, value0);
    ASSERT_NE (w, nullptr);
    rig.canvas->getSelection().selectOnly (w);

    const auto empty = rig.snapshot();
    auto& view = rig.canvas->getViewport();
    ASSERT_FALSE (w->getDrawnArea().intersects (view.getViewArea()));

    // Onto the lowest part of the wire, below its ends, where no block is.
    const auto hang = w->getWirePath().getBounds();
    const auto middle = juce::Point<float> (hang.getCentreX(), hang.getBottom() - 2.0f).toInt();
    view.setViewPosition (middle - juce::Point<int> (150, 100));
    ASSERT_TRUE (view.getViewArea().contains (middle));
    for (auto* block : rig.canvas->getBlocks())
        ASSERT_FALSE (block->getBounds().intersects (view.getViewArea()));
    const auto shown = rig.snapshot();

    EXPECT_GT (pixelsDiffering (shown, empty), 100) << "the wire is not drawn";
    rig.canvas->getCachedComponentImage()->invalidateAll();
    EXPECT_EQ (pixelsDiffering (shown, rig.snapshot()), 0);
}

namespace
{
    /** The canvas's wires drawn one by one as the canvas paints them, or else each filled with
        the library's own dashed stroke of its centre line. */
    juce::Image drawWiresOf (CanvasRig& rig, bool asTheLibraryStrokes)
    {
        const auto background = rig.canvas->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        juce::Image image (juce::Image::RGB, rig.canvas->getWidth(), rig.canvas->getHeight(), false);
        juce::Graphics g (image);
        g.fillAll (background);
        for (auto* w : rig.canvas->getWires())
        {
            if (! w->isVisible())
                continue;
            juce::Graphics::ScopedSaveState state (g);   // as the canvas paints each child
            if (! asTheLibraryStrokes)
            {
                w->paintEntireComponent (g, false);
                continue;
            }
            const bool midi = w->getDrawnKind() == midi0;
            const float pattern[] = { midi ? 1.0f : 8.0f, midi ? 2.0f : 3.0f };
            juce::Path dashes;
            juce::PathStrokeType (midi ? 5.0f : 3.0f, juce::PathStrokeType::beveled, juce::PathStrokeType::butt)
                .createDashedStroke (dashes, w->getCentreLine(), pattern, 2);
            g.setColour (w->getDrawnColour());
            g.fillPath (dashes);
        }
        return image;
    }

    /** Our drawing against the library's, both written for a person to compare. */
    void expectLooksAsTheLibrarysStrokes (CanvasRig& rig, const char* name, int atLeastDrawn)
    {
        const auto ours = drawWiresOf (rig, false), theLibrarys = drawWiresOf (rig, true);
        writePng (ours, getPictureFolder().getChildFile (juce::String (name) + ".png"));
        writePng (theLibrarys, getPictureFolder().getChildFile (juce::String (name) + "-library-stroke.png"));

        const juce::Image empty (juce::Image::RGB, ours.getWidth(), ours.getHeight(), true);
        const int drawn = pixelsDiffering (theLibrarys, empty, 0);
        ASSERT_GT (drawn, atLeastDrawn);
        // Edges of pieces round a little differently where two dashes' pieces meet at a bend.
        EXPECT_LT (pixelsDiffering (ours, theLibrarys, 24), drawn / 200);
    }
}

/** A dense canvas (every block feeding two inputs of every later one, MIDI and value wires
    crossing everywhere) looks as the library's own dashed stroke of each wire's centre line
    draws it: both pictures are written for a person to compare. */
TEST (CanvasLook, ADenseCanvasLooksAsTheLibrarysDashedStrokesDrawIt)
{
    CanvasRig rig (1000, 700);
    juce::Array<NodeID> mergers;
    for (int i = 0; i < 14; ++i)
        mergers.add (rig.add ("MIDI Merger 4x1", 40 + (i % 5) * 190, 40 + (i / 5) * 220));
    for (int i = 0; i < mergers.size(); ++i)
        for (int j = i + 1; j < mergers.size(); ++j)
            for (int input = 0; input < 2; ++input)
                rig.connect (mergers[i], midi0, mergers[j], midi0 + input);
    const auto constant = rig.add ("Constant", 900, 40), sum = rig.add ("Add", 60, 600);
    rig.connect (constant, value0, sum, value0);
    rig.settle();
    ASSERT_EQ (rig.canvas->getWires().size(), 14 * 13 + 1);

    expectLooksAsTheLibrarysStrokes (rig, "dense-wires", 20000);
}

/** A macro of many value ports, each pin fed by one Constant: long dashed wires fanning out
    across the canvas to one wide block, drawn as the library's dashed strokes draw them. */
TEST (CanvasLook, AMacroOfManyPortsLooksAsTheLibrarysDashedStrokesDrawIt)
{
    CanvasRig rig (1200, 500);
    const auto macro = rig.add ("Macro", 300, 300);
    const auto constant = rig.add ("Constant", 40, 40);
    for (int i = 0; i < 60; ++i)
        rig.add ("Macro Input (Value)", (i % 10) * 90, (i / 10) * 60, (int) macro.uid);
    rig.settle();
    auto& graph = rig.doc->getGraph();
    for (const auto& pin : MacroPins::update (graph, macro))
        graph.addConnection (GraphConnection ({ constant, value0 }, pin.end));
    rig.settle();
    ASSERT_EQ (rig.block (macro)->getPins().size(), 60);
    int shown = 0;
    for (auto* w : rig.canvas->getWires())
        shown += w->isVisible() ? 1 : 0;
    ASSERT_EQ (shown, 60);

    expectLooksAsTheLibrarysStrokes (rig, "macro-port-wires", 10000);
}

} // namespace deduvave::test

namespace deduvave::test::canvas_look_test
{

/** Fast rubber bands over many blocks and the wires between them, each drawn by the window
    through the kept picture: afterwards every block shows as a fresh drawing shows it. */
TEST (CanvasLook, FastRubberBandsOverManyWiredBlocksHideNoBlock)
{
    CanvasRig rig (900, 620);
    if (! rig.showInWindow())
        GTEST_SKIP() << "no display";

    juce::Array<NodeID> ids;
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 6; ++column)
            ids.add (rig.add (row % 2 == 0 ? "MIDI Transposer Up" : "MIDI Transposer Down", 32 + column * 144, 32 + row * 112));
    for (int i = 0; i + 7 < ids.size(); ++i)
        rig.connect (ids[i], midi0, ids[i + (i % 2 == 0 ? 6 : 7)], midi0);
    rig.settle();
    rig.canvas->updateComponents (-1);
    rig.settle();

    auto fresh = [&rig] { return drawnAfresh (rig); };
    auto differingInBlocks = [&rig] (const juce::Image& x, const juce::Image& y)
    {
        juce::StringArray hidden;
        for (auto* block : rig.canvas->getBlocks())
        {
            auto& view = rig.canvas->getViewport();   // the scroll bars are the viewport's own
            const auto area = block->getBounds().getIntersection ({ 0, 0, view.getMaximumVisibleWidth(), view.getMaximumVisibleHeight() });
            int n = 0;
            for (int j = area.getY(); j < area.getBottom(); ++j)
                for (int i = area.getX(); i < area.getRight(); ++i)
                {
                    const auto p = x.getPixelAt (i, j), q = y.getPixelAt (i, j);
                    n += std::abs (p.getRed() - q.getRed()) > 3 || std::abs (p.getGreen() - q.getGreen()) > 3
                         || std::abs (p.getBlue() - q.getBlue()) > 3 ? 1 : 0;
                }
            if (n > area.getWidth() * area.getHeight() / 20)
                hidden.add (block->getName() + " at " + block->getPosition().toString());
        }
        return hidden;
    };

    // Bands from empty spots, across blocks and wires, some reversed, some ending outside the
    // view; between the moves only what the window paints, as a fast hand leaves it.
    juce::Random random (7);
    for (int band = 0; band < 40; ++band)
    {
        SCOPED_TRACE (band);
        juce::Point<int> from;
        do
            from = { random.nextInt (860), random.nextInt (580) };
        while (rig.canvas->getComponentAt (from) != rig.canvas.get());
        const juce::Point<int> to (random.nextInt (1000) - 50, random.nextInt (700) - 40);
        rig.press (from);
        for (int step = 1; step <= 3; ++step)
        {
            rig.dragTo (from + (to - from) * step / 3);
            pumpMessages (random.nextInt (3) * 10);
        }
        rig.release (to);
        rig.settle();
        const auto hidden = differingInBlocks (rig.snapshot(), fresh());
        EXPECT_TRUE (hidden.isEmpty()) << hidden.joinIntoString (", ");
        if (! hidden.isEmpty())
        {
            writePng (rig.snapshot(), getPictureFolder().getChildFile ("canvas-rubber-band-hidden.png"));
            break;
        }
    }
}

} // namespace deduvave::test::canvas_look_test

namespace deduvave::test::canvas_look_test
{

// A block a project places at the largest coordinate an int holds once made a canvas of a
// billion pixels: growing the wires' bounds with it overflowed, and the library's edge tables
// could not draw there. The block stands at the farthest place the canvas can draw, and is drawn.
TEST (CanvasLook, ABlockPlacedFarBeyondTheScreenStandsWhereTheCanvasCanDrawIt)
{
    struct Case { const char* name; const char* x; const char* y; juce::Point<int> at; };
    const Case cases[] {
        { "far right", "2147483647", "100", { NodeProperties::maxPosition, 100 } },
        { "far down", "96", "2147483647", { 96, NodeProperties::maxPosition } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CanvasRig rig (600, 400);
        const auto text = "<FILTERGRAPH>" + EditsFixture::handFilter ("MIDI Transposer Up", 1, 0, 64, 64)
                        + EditsFixture::handFilter ("MIDI Transposer Down", 2, 0).replace ("xAsInt=\"0\" yAsInt=\"0\"",
                              "xAsInt=\"" + juce::String (c.x) + "\" yAsInt=\"" + juce::String (c.y) + "\"")
                        + "<CONNECTION srcFilter=\"1\" srcChannel=\"4096\" dstFilter=\"2\" dstChannel=\"4096\"/></FILTERGRAPH>";
        ASSERT_TRUE (rig.open (*rig.doc, rig.writeFile ("far.ndg", text)).wasOk());
        rig.settle();
        rig.canvas->updateComponents (-1);
        rig.settle();

        const auto far = NodeID (2);
        ASSERT_NE (rig.block (far), nullptr);
        EXPECT_EQ (rig.doc->getNodePosition (far), c.at);
        EXPECT_LE (rig.canvas->getWidth(), 2 * NodeProperties::maxPosition);
        EXPECT_LE (rig.canvas->getHeight(), 2 * NodeProperties::maxPosition);

        ASSERT_EQ (rig.canvas->getWires().size(), 1);
        EXPECT_TRUE (rig.canvas->getWires()[0]->getBounds().contains (rig.canvas->getLocalBounds()));

        // Scrolled to it, the window shows it drawn, as a fresh drawing does.
        auto& view = rig.canvas->getViewport();
        const auto shown = rig.canvas->getLocalArea (rig.block (far), rig.block (far)->getLocalBounds());
        view.setViewPosition (shown.getPosition() - juce::Point<int> (50, 50));
        const auto image = drawnAfresh (rig);
        const auto blockInView = shown.translated (-view.getViewPositionX(), -view.getViewPositionY()).getIntersection (image.getBounds());
        ASSERT_FALSE (blockInView.isEmpty());
        const auto background = view.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        int drawn = 0;
        for (int y = blockInView.getY(); y < blockInView.getBottom(); ++y)
            for (int x = blockInView.getX(); x < blockInView.getRight(); ++x)
                drawn += image.getPixelAt (x, y) != background ? 1 : 0;
        EXPECT_GT (drawn, blockInView.getWidth() * blockInView.getHeight() / 2);
    }
}

} // namespace deduvave::test::canvas_look_test
