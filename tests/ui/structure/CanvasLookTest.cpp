#include "ui/structure/CanvasRig.h"

namespace deduvave::test::canvas_look_test
{

namespace
{
    constexpr int midi0 = (int) midiSignal;
    constexpr int value0 = (int) valueSignal;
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
        auto colourWire = [&] (GraphNodeID a, int ca, GraphNodeID b, int cb, juce::uint32 colour)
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

/** The canvas keeps what it drew: a repaint draws what a canvas drawing everything afresh
    draws, after a block moved, a wire was selected, a wire was added and the view scrolled. */
TEST (CanvasLook, TheKeptPictureMatchesAFreshDrawingAfterEachChange)
{
    CanvasRig rig (600, 400);
    const auto a = rig.add ("MIDI Transposer Up", 64, 64);
    const auto b = rig.add ("MIDI Transposer Up", 64, 300);
    const auto c = rig.add ("MIDI Transposer Down", 500, 600);
    rig.connect (a, midi0, b, midi0);
    rig.settle();
    ASSERT_NE (rig.canvas->getCachedComponentImage(), nullptr);

    auto fresh = [&rig]
    {
        // The same canvas drawn without the kept picture.
        auto& view = rig.canvas->getViewport();
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (view.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
        g.setOrigin (view.getLocalPoint (rig.canvas.get(), juce::Point<int>()));
        rig.canvas->paintEntireComponent (g, false);
        return image;
    };
    // Half-covered pixels may round differently through the kept picture: a few steps of 255.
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

    struct Step { const char* what; std::function<void()> change; };
    const Step steps[] = {
        { "first paint",      [] {} },
        { "a block moved",    [&] { rig.canvas->moveNodeAction (b, { 256, 200 }); rig.canvas->updateComponents (-1); } },
        { "a wire selected",  [&] { rig.canvas->getSelection().selectOnly (rig.wire (a, midi0, b, midi0)); } },
        { "a wire added",     [&] { rig.connect (b, midi0, c, midi0); rig.settle(); } },
        { "scrolled",         [&] { rig.canvas->getViewport().setViewPosition (200, 250); } },
        { "nothing",          [] {} },
    };
    for (auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change();
        const auto kept = rig.snapshot();
        const auto drawn = fresh();
        EXPECT_EQ (differingPixels (kept, drawn), 0);
    }
}

} // namespace deduvave::test
