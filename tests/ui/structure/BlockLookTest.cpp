// Contact sheets of blocks of every family, in both orientations and both views, for a person
// to look at; each block must show its frame and its body colour.
#include "ui/structure/CanvasRig.h"
#include "document/FakeHostedFormat.h"
#include "engine/graph/AudioGraphIOProcessor.h"

namespace deduvave::test
{

// Renders one sheet for each pairing of orientation and view, writes it as a PNG and then counts
// pixels in it. Each round builds a fresh canvas, adds the listed types plus a hosted plugin and a
// MIDI device, switches the view, and only then measures and places the blocks, since their sizes
// depend on it. Wires, bypass and selection come after the placement, and a last canvas pass
// brings them into the picture. The pixel check runs over the same ids and leaves out the two
// blocks whose shades were changed on purpose.
TEST (BlockLook, EveryFamilyInBothOrientationsAndViews)
{
    // The order matters: later code picks blocks by their place in this list, such as 5 and 6 for
    // the MIDI wire, 2 for the selected block and 3 for the bypassed one. Insert new types after
    // the last place used, or adjust those numbers.
    const char* types[] = {
        "Wave Gen", "Gain", "Click", "ADSR",                                   // audio
        "MIDI Ch Filter", "MIDI Transposer Up", "Gate", "MIDI Velocity Amplifier", // MIDI
        "MIDI Clock", "MIDI Delay", "Time Display",                            // timing
        "Constant", "Smoother", "Abs",                                         // value
        "Send", "Receive", "Macro", "Macro Input (MIDI)", "Macro Output (Audio)",
    };

    for (int orientation : { 0, 1 })
        for (bool compact : { false, true })
        {
            CanvasRig rig (1240, 760);
            rig.doc->properties.set ("orientation", orientation);
            std::vector<NodeID> ids;
            for (auto* type : types)
                ids.push_back (rig.add (type, 0, 0));

            int live = 0;
            juce::String error;
            NodeID hosted, device;
            ASSERT_TRUE (rig.doc->addFilterCallback (std::make_unique<FakeFormatInstance> (rig.fake->describe ("Reverb"), live), error, {}, hosted));
            ASSERT_TRUE (rig.doc->addFilterCallback (std::make_unique<AudioGraphIOProcessor> (AudioGraphIOProcessor::midiInputNode, "Keyboard"), error, {}, device));
            ids.push_back (hosted);
            ids.push_back (device);
            rig.settle();
            rig.canvas->updateComponents (-1);

            // Lay the blocks out in rows as they come, each at its own size.
            int x = 24, y = 32, rowHeight = 0;
            for (auto id : ids)
            {
                auto* b = rig.block (id);
                ASSERT_NE (b, nullptr);
                b->toggleCompactView (compact, true, false);
                const int w = b->getWidth() + 14, h = b->getHeight() + (orientation == 1 ? 14 : 0);
                // A block that would pass x = 1210 on the 1240-pixel sheet starts a new row, 40
                // pixels below the tallest block of the row above.
                if (x + w > 1210)
                {
                    x = 24;
                    y += rowHeight + 40;
                    rowHeight = 0;
                }
                rig.doc->setNodePosition (id, { x, y });
                x += w + 36;
                rowHeight = juce::jmax (rowHeight, h);
            }
            rig.connect (ids[5], (int) midiSignal, ids[6], (int) midiSignal);
            rig.connect (ids[11], (int) valueSignal, ids[12], (int) valueSignal);
            rig.connect (ids[0], 0, ids[1], 0);
            rig.block (ids[3])->setBypass (true);
            rig.canvas->getSelection().selectOnly (rig.block (ids[2]));
            rig.doc->sendSynchronousChangeMessage();
            rig.settle();
            rig.canvas->updateComponents (-1);

            const auto image = rig.snapshot();
            const auto name = juce::String ("blocks-") + (orientation == 0 ? "vertical" : "horizontal") + (compact ? "-compact" : "-full") + ".png";
            ASSERT_TRUE (writePng (image, getPictureFolder().getChildFile (name)));

            for (size_t i = 0; i < ids.size(); ++i)
            {
                if (i == 2 || i == 3)
                    continue;   // selected and bypassed ones are drawn in other shades
                auto* b = rig.block (ids[i]);
                // Only the part of the block that lies on the sheet is searched, which also keeps
                // the pixel reads inside the image.
                const auto area = b->getBounds().getIntersection (image.getBounds());
                ASSERT_FALSE (area.isEmpty()) << name << " block " << (int) i << " off the sheet";
                int frame = 0, body = 0;
                for (int py = area.getY(); py < area.getBottom(); ++py)
                    for (int px = area.getX(); px < area.getRight(); ++px)
                    {
                        const auto c = image.getPixelAt (px, py);
                        frame += c == juce::Colour (0xff999999) ? 1 : 0;
                        body += c == b->getBlockColour() ? 1 : 0;
                    }
                // The frame must fill more than a tenth of the visible area, so a 100 by 50 block
                // needs over 500 pixels of exactly this grey.
                EXPECT_GT (frame, area.getWidth() * area.getHeight() / 10) << name << " " << b->getDisplayName() << ": frame";
                if (orientation == 0 || b->hasInputs() || b->hasOutputs())   // side bars belong to pin columns
                {
                    EXPECT_GT (body, 10) << name << " " << b->getDisplayName() << ": body colour";
                }
            }
        }
}

} // namespace deduvave::test
