#include "ui/structure/CanvasRig.h"

namespace deduvave::test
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
        const auto a = audio->getStart(), b = audio->getEnd();
        bool found = false;
        for (float t = 0.3f; t <= 0.7f && ! found; t += 0.05f)
            for (int dx = -6; dx <= 6 && ! found; ++dx)
                for (int dy = -60; dy <= 140 && ! found; ++dy)
                {
                    const auto p = a + (b - a) * t;
                    found = image.getPixelAt ((int) p.x + dx, (int) p.y + dy).getARGB() == colours[2];
                }
        EXPECT_TRUE (found) << "no pixel of the audio wire's colour near its path";
    }
}

} // namespace deduvave::test
