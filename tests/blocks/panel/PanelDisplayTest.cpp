// The Display: made by name, the value it holds from its input through the real graph (the last
// event of a block, held between events, 0 when a wire goes), its property handler (the font
// size limits), the label's text (number form, note line), the pictures in their four fittings
// (tiles never below 1 x 1 nor above the editor, no image of no size), saved state from a
// hand-written project, and pictures under build/look/.
#include "blocks/panel/PanelDisplay.h"
#include "blocks/panel/PanelDisplayEditor.h"
#include "catalogue/BlockCatalogue.h"
#include "document/DocumentFixture.h"
#include "document/GraphHolderDocument.h"
#include "engine/threads/ThreadChecks.h"
#include "look/AssetsStore.h"
#include "look/LookTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/FamilyRig.h"
#include "support/MessagePump.h"
#include "inspector/PropertyListBuilder.h"

#include <thread>

namespace deduvave::test
{
namespace displaytest
{

// Tests a block that holds a value and an editor that turns its properties into a label and a
// picture. Tests of properties and look make a single block with newDisplay, change it, deliver
// the messages and then read the editor; setAndDeliver keeps that order. Tests of the value's path
// wire the block to a source in a rig and render. There the current value can be read straight
// after a render, while the "Value" property follows with the messages. The last test renders on a
// second thread while this one pumps messages.
constexpr const char* metal1 = "E99C4A20-C3CE-4F30-A74B-53A7C4167B37";   // "Metal 1", a PNG background
constexpr const char* vector1 = "919AFD5B-D2F4-4920-AC43-49D298024D24";  // "Std vector 1", an SVG

std::unique_ptr<PanelDisplay> newDisplay()
{
    // The rig lives for this call alone; the block is released to the caller and outlives it. An
    // instance of another type would come back as null.
    FamilyRig rig;
    auto instance = rig.format.createInstance ("Display", {}, 48000.0, 256);
    return std::unique_ptr<PanelDisplay> (dynamic_cast<PanelDisplay*> (instance.release()));
}

// While a block has an open editor, createEditorIfNeeded() returns that same one, and two owners
// would then delete it twice. So the first editor must be reset before this is called again for
// the same block, and the editor must be destroyed before the block.
std::unique_ptr<PanelDisplayEditor> editorFor (PanelDisplay& display)
{
    // As a host opens it: the block then knows its editor.
    return std::unique_ptr<PanelDisplayEditor> (dynamic_cast<PanelDisplayEditor*> (display.createEditorIfNeeded()));
}

/** Sets a property and lets the editor hear of it: a bound Value relays its change with a
    message of its own, so the deliveries take more than one round. */
void setAndDeliver (WithProperties& block, const juce::String& name, const juce::var& value)
{
    block.setProperty (name, value, true);
    for (int round = 0; round < 3; ++round)
        deliverPendingMessages();
}

TEST (PanelDisplay, MadeByNameWithItsPinAndProperties)
{
    auto display = newDisplay();
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (display->getPluginDescriptionX().category, "Panel");
    EXPECT_NE (BlockCatalogue::findRow ("Display"), nullptr);
    EXPECT_EQ (display->getNumValueIns(), 1);
    // None of these counts can be negative, so a sum of 0 means that each of them is 0.
    EXPECT_EQ (display->getNumValueOuts() + display->getNumMidiIns() + display->getNumMidiOuts(), 0);
    EXPECT_EQ (display->getInputPinNames(), juce::StringArray ("Value Input"));
    EXPECT_EQ (display->getInputPinLabels(), juce::StringArray ("Value"));
    EXPECT_TRUE (display->isCompactViewDefault());
    EXPECT_EQ (display->fontSize, 10.0f);
    EXPECT_EQ (display->maskColour, juce::Colours::transparentWhite);
    EXPECT_EQ (display->getCustomActions().labelHook, nullptr) << "the canvas shows its name alone";

    // No editor is passed, so these rows come from the block alone. The editor is asked for the
    // same list in a later test; both compare the order as well as the names.
    PropertyListBuilder rows;
    display->createPropertyEditors (rows, nullptr);
    juce::StringArray names;
    for (auto* row : rows)
        names.add (row->getName());
    // The look too: the Properties page shows the block's rows, as the editor does.
    EXPECT_EQ (names, juce::StringArray ({ "Text", "Value", "Image", "Img fitting", "Img opacity", "Tile scale", "Back Colour",
                                           "Mask colour", "Text colour", "Font size", "Show text", "Show note", "Show value" }));
}

TEST (PanelDisplay, ShowsTheLastValueHeldAndZeroWhenTheWireGoes)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        FamilyRig rig ("Display", s);
        auto& display = rig.blockAs<PanelDisplay>();
        const auto at = s.samples (0.25);
        // All three events fall on the same sample, so the order of sending decides and 42.25
        // wins. The numbers are exact in binary, which lets the test compare without a tolerance.
        rig.sendValues (0, { { at, 3.0 }, { at, -7.5 }, { at, 42.25 } });
        rig.render (s.samples (0.5));
        EXPECT_EQ (display.getCurrentValue(), 42.25) << "the last event of the block";
        rig.render (s.samples (0.5));
        EXPECT_EQ (display.getCurrentValue(), 42.25) << "held between events";
        // The property is brought up to date by a message, so it is read after the delivery,
        // unlike getCurrentValue() above.
        deliverPendingMessages();
        EXPECT_EQ ((double) display.getProperty ("Value"), 42.25);

        rig.unwire (*rig.source, GraphHarness::value (0), display, GraphHarness::value (0));
        // Read before any further block is rendered: taking the wire away must itself clear the
        // value.
        EXPECT_EQ (display.getCurrentValue(), 0.0) << "at once";
        rig.render (s.samples (0.1));
        EXPECT_EQ (display.getCurrentValue(), 0.0);
    });
}

TEST (PanelDisplay, FontSizeIsKeptBetweenFiveAndAHundred)
{
    struct Case { juce::var in; float size; };
    // "junk" reads as the number 0 and so ends at the lower limit, 5. NaN has a case of its own
    // because every ordered comparison with it is false, so a simple range check could let it
    // through; it is expected to end at 100.
    for (const auto& c : { Case { 200, 100.0f }, Case { 2, 5.0f }, Case { 12.5, 12.5f }, Case { std::nan (""), 100.0f },
                           Case { "junk", 5.0f } })
    {
        auto display = newDisplay();
        display->setProperty ("FontSize", c.in, true);
        EXPECT_EQ (display->fontSize, c.size) << c.in.toString();
        // The property must hold the limited size too, not the number that was passed in: 200
        // reads back as 100.
        EXPECT_EQ ((double) display->getProperty ("FontSize"), (double) c.size) << c.in.toString();
    }
}

TEST (PanelDisplayEditor, TheLabelReadsTextValueAndNote)
{
    // The text has six significant digits, so the sum's tiny binary error disappears and 1234567
    // is rounded to 1.23457e+06.
    EXPECT_EQ (PanelDisplay::valueText (0.1 + 0.2), "0.3");
    EXPECT_EQ (PanelDisplay::valueText (1234567), "1.23457e+06");
    EXPECT_EQ (PanelDisplay::valueText (0.00001), "1e-05");
    EXPECT_EQ (PanelDisplay::valueText (3), "3");
    EXPECT_EQ (PanelDisplay::valueText (-0.5), "-0.5");

    auto display = newDisplay();
    auto editor = editorFor (*display);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 256);
    EXPECT_EQ (editor->getHeight(), 64);
    EXPECT_EQ (editor->getLabel().getText(), "0") << "a new Display";
    // The new editor has chosen these two colours. The test does not fix which they are, just that
    // they are eight hex digits with full alpha, and keeps them to compare with a second editor's
    // below.
    const auto back = display->getProperty ("Colour").toString(), fore = display->getProperty ("TextColour").toString();
    EXPECT_TRUE (back.length() == 8 && back.startsWith ("ff")) << back;
    EXPECT_TRUE (fore.length() == 8 && fore.startsWith ("ff")) << fore;

    setAndDeliver (*display, "Text", "Level: ");
    display->setValue (0.5);
    deliverPendingMessages();
    EXPECT_EQ (editor->getLabel().getText(), "Level: 0.5");
    setAndDeliver (*display, "ShowNote", true);
    // The line break comes with ShowNote even while the note is still empty.
    EXPECT_EQ (editor->getLabel().getText(), "Level: 0.5\n");
    setAndDeliver (*display, "Note", "for the drummer");
    EXPECT_EQ (editor->getLabel().getText(), "Level: 0.5\nfor the drummer");
    setAndDeliver (*display, "ShowValue", false);
    setAndDeliver (*display, "ShowText", false);
    // With text and value both hidden the line break stays, so the note keeps its place on the
    // second line.
    EXPECT_EQ (editor->getLabel().getText(), "\nfor the drummer");

    setAndDeliver (*display, "FontSize", 200);
    EXPECT_EQ (editor->getLabel().getFont().getHeight(), 100.0f);
    setAndDeliver (*display, "MaskColour", "80000000");
    EXPECT_EQ (editor->getLabel().findColour (juce::Label::backgroundColourId), juce::Colour (0x80000000));

    // A second editor keeps the colours the first one chose.
    editor.reset();
    auto again = editorFor (*display);
    EXPECT_EQ (display->getProperty ("Colour").toString(), back);
    EXPECT_EQ (display->getProperty ("TextColour").toString(), fore);

    PropertyListBuilder rows;
    again->createPropertyEditors (rows, nullptr);
    juce::StringArray names;
    for (auto* row : rows)
        names.add (row->getName());
    EXPECT_EQ (names, juce::StringArray ({ "Text", "Value", "Image", "Img fitting", "Img opacity", "Tile scale", "Back Colour",
                                           "Mask colour", "Text colour", "Font size", "Show text", "Show note", "Show value" }));
}

TEST (PanelDisplayEditor, PicturesInTheirFourFittings)
{
    auto display = newDisplay();
    display->setProperty ("Colour", "ff203040", true);
    display->setProperty ("TextColour", "ffffffff", true);
    display->setProperty ("Text", "Tempo ", true);
    display->setValue (120);
    auto editor = editorFor (*display);
    // The sizes expected below, 300 and 120, come from here.
    editor->setSize (300, 120);

    setAndDeliver (*display, "Image", metal1);
    auto* drawable = editor->getImageDrawable();
    ASSERT_NE (drawable, nullptr);
    EXPECT_TRUE (drawable->isVisible());
    // A function and not a stored rectangle, because each change of fitting moves the drawable and
    // the bounds must be read anew.
    const auto pictureBounds = [&] { return drawable->getBoundsInParent(); };

    // Centred: inside the editor with its proportions; stretched: exactly the editor; filled: covering it.
    EXPECT_TRUE (editor->getLocalBounds().expanded (1).contains (pictureBounds()));
    EXPECT_TRUE (writePng (editor->createComponentSnapshot (editor->getLocalBounds()), getPictureFolder().getChildFile ("panel-display-centred.png")));
    // ImageFill is 1 for stretched, 3 for filled and 2 for tiled; the checks before this line ran
    // on the fitting a new Display starts with, centred. The one pixel of leeway here and in the
    // other fittings allows for rounding to whole pixels.
    setAndDeliver (*display, "ImageFill", 1);
    EXPECT_NEAR (pictureBounds().getWidth(), 300, 1);
    EXPECT_NEAR (pictureBounds().getHeight(), 120, 1);
    setAndDeliver (*display, "ImageFill", 3);
    EXPECT_TRUE (pictureBounds().contains (editor->getLocalBounds().reduced (1)));

    // Tiled at scale 2 from the top left, cut at the edges; the child drawable hidden.
    display->setProperty ("TileScale", 2.0, true);
    // TileScale was set just before without a delivery of its own; the rounds in this call carry
    // both changes.
    setAndDeliver (*display, "ImageFill", 2);
    EXPECT_FALSE (drawable->isVisible());
    const auto tile = editor->getTileImage();
    ASSERT_TRUE (tile.isValid());
    // getWidth() is the drawable's own size, without the transform that getBoundsInParent()
    // includes. A picture 200 wide would give 400 at scale 2, cut to the editor's 300.
    EXPECT_EQ (tile.getWidth(), juce::jmin (300, drawable->getWidth() * 2));
    EXPECT_EQ (tile.getHeight(), juce::jmin (120, drawable->getHeight() * 2));
    EXPECT_EQ (editor->getTiledImage().getBounds(), editor->getLocalBounds());
    EXPECT_TRUE (writePng (editor->createComponentSnapshot (editor->getLocalBounds()), getPictureFolder().getChildFile ("panel-display-tiled.png")));

    // Opacity 0 hides the tiles; a tiny scale still makes a 1 x 1 tile; no size, no image.
    setAndDeliver (*display, "ImageOpacity", 0.0);
    EXPECT_EQ (editor->getTiledImage().getPixelAt (10, 10).getAlpha(), 0);
    setAndDeliver (*display, "TileScale", 0.0001);
    // At this scale a picture 1000 pixels wide would come to 0.1 pixel, which is no image at all,
    // so each side is held at 1 or more.
    EXPECT_EQ (editor->getTileImage().getBounds(), juce::Rectangle<int> (0, 0, 1, 1));
    editor->setSize (0, 0);
    EXPECT_FALSE (editor->getTiledImage().isValid());
    // The size is put back because the checks and pictures that follow need an editor with an
    // area.
    editor->setSize (300, 120);

    // Back to stretched: the child shows again.
    setAndDeliver (*display, "ImageOpacity", 1.0);
    setAndDeliver (*display, "ImageFill", 1);
    EXPECT_TRUE (drawable->isVisible());

    // An SVG background, and then names of nothing remove the picture.
    setAndDeliver (*display, "Image", vector1);
    ASSERT_NE (editor->getImageDrawable(), nullptr);
    EXPECT_TRUE (writePng (editor->createComponentSnapshot (editor->getLocalBounds()), getPictureFolder().getChildFile ("panel-display-vector.png")));
    // The first text has the form of an id but names no picture, the second has not even the form.
    // The picture is set again in each pass, so a null drawable shows that this name removed it
    // and is not left over from the pass before.
    for (const auto* nothing : { "0123456789abcdef0123456789abcdef", "not a uuid" })
    {
        setAndDeliver (*display, "Image", vector1);
        setAndDeliver (*display, "Image", nothing);
        EXPECT_EQ (editor->getImageDrawable(), nullptr) << nothing;
    }
    setAndDeliver (*display, "Image", vector1);
    // The default face counts as no picture as well.
    setAndDeliver (*display, "Image", PanelBlock::defaultFace());
    EXPECT_EQ (editor->getImageDrawable(), nullptr);
}

TEST (PanelDisplay, AProjectWrittenByHandBringsTheDisplayBack)
{
    DocumentFixture f;
    // The font size of 300 is out of range on purpose, to show that loading applies the same limit
    // as setting the property. ImageFill 2 asks for tiles, which is why a valid tile image is
    // expected at the end.
    const auto state = juce::String ("<PLUGINSETTINGSDisplay><PROPERTIES Text=\"BPM \" Value=\"98.5\" Image=\"") + metal1
                     + "\" ImageFill=\"2\" ImageOpacity=\"0.5\" TileScale=\"0.5\" Colour=\"ff101010\" MaskColour=\"40ffffff\" "
                     + "TextColour=\"ffeeeeee\" FontSize=\"300\" ShowText=\"1\" ShowNote=\"0\" ShowValue=\"1\"/></PLUGINSETTINGSDisplay>";
    const auto text = "<FILTERGRAPH>" + DocumentFixture::blockFilter (1, "d1", "Display", "Panel", state) + "</FILTERGRAPH>";
    ASSERT_TRUE (f.open (*f.doc, f.writeFile ("display.ndg", text)).wasOk()) << f.doc->getLastLoadProblems().joinIntoString ("\n");
    auto* display = dynamic_cast<PanelDisplay*> (f.doc->getGraph().getNodeForUuid ("d1", false, false, {})->getProcessor());
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (display->getCurrentValue(), 98.5);
    EXPECT_EQ (display->text, "BPM ");
    EXPECT_EQ (display->fontSize, 100.0f) << "a damaged font size is brought inside";
    EXPECT_EQ (display->colour, juce::Colour (0xff101010));

    auto editor = editorFor (*display);
    EXPECT_EQ (editor->getLabel().getText(), "BPM 98.5");
    ASSERT_NE (editor->getImageDrawable(), nullptr);
    EXPECT_TRUE (editor->getTileImage().isValid());
    // Opening an editor must not replace colours that came with the project by ones of its own
    // choosing.
    EXPECT_EQ (display->getProperty ("TextColour").toString(), "ffeeeeee") << "chosen colours stay";
}

TEST (PanelDisplay, ChangesFromTheAudioThreadReachTheMessageThreadInOrderWithoutAllocating)
{
    // Nothing here is timed: one rate and precision.
    FamilyRig g ({ 48000.0, 64, false, 1 });
    auto& source = g.add<SourceBlock> (0, 0, 1);
    auto& display = g.make<PanelDisplay> ("Display");
    g.wire (source, GraphHarness::value (0), display, GraphHarness::value (0));
    g.prepare();
    g.run (1);

    constexpr int blocks = 400;
    // Puts one value into each stretch of 64 samples, 3 samples in: 1 at sample 67, 2 at 131, and
    // so on to 400 at 25603. The first 64 samples are left out for the block already run.
    for (int b = 0; b < blocks; ++b)
        source.scheduleValue (0, (double) (b + 1), (double) (64 + b * 64 + 3));

    std::atomic<bool> done { false };
    // Starts at 1 so that the check for 0 fails unless the thread has really stored its count.
    std::size_t allocated = 1;
    std::thread audio ([&]
    {
        const ScopedAudioThread audioThread;
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        // The thread's first render stays outside the count, so what it may allocate at the start
        // is not held against the 399 blocks that follow. It also makes up the 400 blocks that the
        // values were scheduled for.
        GraphHarness::render (g.graph, buffer, midi);
        const ScopedAllocationCounter allocations;
        for (int b = 1; b < blocks; ++b)
        {
            GraphHarness::render (g.graph, buffer, midi);
            // Nine short pauses, at blocks 40 to 360, give the message thread time to see values
            // in between and not just the last one.
            if (b % 40 == 0)
                juce::Thread::sleep (1);
        }
        allocated = allocations.getCount();
        done = true;
    });
    double last = 0.0;
    bool ordered = true;
    while (! done.load())
    {
        pumpMessages (1);
        const auto v = (double) display.getProperty ("Value");
        // The source rises from 1 to 400, so a reading may repeat or skip values but must not
        // fall. A fall would mean that an older change arrived after a newer one.
        ordered = ordered && v >= last;
        last = v;
    }
    audio.join();
    // The last change may still be waiting as a message when the thread ends, so it is delivered
    // before the property is compared. Joining first also makes the plain variable allocated fit
    // to read here.
    deliverPendingMessages();
    EXPECT_EQ (allocated, 0u);
    EXPECT_TRUE (ordered);
    EXPECT_EQ (display.getCurrentValue(), (double) blocks);
    EXPECT_EQ ((double) display.getProperty ("Value"), (double) blocks);
}

} // namespace displaytest
} // namespace deduvave::test
