// The Slider and the Meter: the Slider's bar that follows the editor's shape, its label and
// colour, its editor sending the value it opens at; the Meter showing what arrives (clamped, no
// output, no Alt hooks), its faces, colours and background. Pictures go to build/look/.
#include "blocks/panel/ImageKnob.h"
#include "blocks/panel/PanelMeter.h"
#include "blocks/panel/PanelMeterEditor.h"
#include "blocks/panel/PanelSlider.h"
#include "blocks/panel/PanelSliderEditor.h"
#include "look/AssetsStore.h"
#include "look/ColourContrast.h"
#include "look/CustomLookAndFeel.h"
#include "look/LookTestSupport.h"
#include "support/FamilyRig.h"
#include "support/MessagePump.h"
#include "inspector/PropertyListBuilder.h"

#include <thread>

namespace deduvave::test
{
namespace
{

// These tests cover two panel blocks with one set of helpers: a Slider, whose editor both shows
// and sends a value, and a Meter, which only shows what arrives. Some tests create the block alone
// and work through its properties and editor. Others run it in a FamilyRig, which sends values in,
// renders audio and records what comes out. Audio is rendered first and messages are delivered
// after it, because part of the work, such as the Meter's stepping and the editor's replay,
// happens on the message thread.
template <typename Block>
std::unique_ptr<Block> newPanel (const char* type)
{
    FamilyRig rig;
    auto instance = rig.format.createInstance (type, {}, 48000.0, 256);
    return std::unique_ptr<Block> (dynamic_cast<Block*> (instance.release()));
}

// The caller names the editor type and the block type is deduced. The result is null if the block
// makes another kind of editor, and the editor must be destroyed before its block.
template <typename Editor, typename Block>
std::unique_ptr<Editor> editorFor (Block& block)
{
    return std::unique_ptr<Editor> (dynamic_cast<Editor*> (block.createEditor()));
}

juce::StringArray rowNames (InternalPluginEditor& editor)
{
    PropertyListBuilder rows;
    editor.createPropertyEditors (rows, nullptr);
    juce::StringArray names;
    for (auto* row : rows)
        names.add (row->getName());
    return names;
}

TEST (PanelSliderEditor, ABarAlongTheLongerSideWithItsColourAndLabel)
{
    auto slider = newPanel<PanelSlider> ("Slider");
    // The property is still "0" before an editor exists. Opening one picks the opaque random
    // colour that is checked further down.
    EXPECT_EQ (slider->getProperty ("Colour").toString(), "0");
    auto editor = editorFor<PanelSliderEditor> (*slider);
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->isPanelEditor());
    EXPECT_EQ (editor->getBounds().getWidth(), 256);
    EXPECT_EQ (editor->getBounds().getHeight(), 32);
    EXPECT_EQ (editor->getControl()->getSliderStyle(), juce::Slider::LinearBar);
    EXPECT_FALSE (editor->getControl()->getWantsKeyboardFocus());
    const auto colour = slider->getProperty ("Colour").toString();
    EXPECT_TRUE (colour.length() == 8 && colour.startsWith ("ff"));
    EXPECT_EQ (editor->getLabel().getText(), "Slider");

    struct Case { int w, h; juce::Slider::SliderStyle style; };
    // The bar is horizontal only when the width is greater than the height: 101 x 100 lies flat,
    // while the square 100 x 100 counts as vertical.
    for (const auto& c : { Case { 100, 100, juce::Slider::LinearBarVertical }, Case { 101, 100, juce::Slider::LinearBar },
                           Case { 20, 300, juce::Slider::LinearBarVertical } })
    {
        editor->setSize (c.w, c.h);
        EXPECT_EQ (editor->getControl()->getSliderStyle(), c.style) << c.w << " x " << c.h;
    }

    editor->setSize (256, 32);
    setAsARowWould (*slider, "displayName", "Volume");
    setAsARowWould (*slider, "ShowValue", true);
    slider->setValue (64, false);
    deliverPendingMessages();
    EXPECT_EQ (editor->getLabel().getText(), "Volume = 64");
    // The label's text depends on the bar's direction, " = " on a horizontal bar and a line break
    // on a vertical one, but it is put together only when the value or a label property changes.
    // The resize therefore keeps the old form until 65 arrives.
    editor->setSize (40, 200);
    EXPECT_EQ (editor->getLabel().getText(), "Volume = 64") << "resizing alone does not rebuild the label";
    slider->setValue (65, false);
    deliverPendingMessages();
    EXPECT_EQ (editor->getLabel().getText(), "Volume\n65");
    setAsARowWould (*slider, "ShowLabel", false);
    EXPECT_EQ (editor->getLabel().getText(), "65");

    setAsARowWould (*slider, "Colour", "ff00ff00");
    EXPECT_EQ (slider->barColour, juce::Colour (0xff00ff00));
    EXPECT_EQ (editor->getControl()->findColour (juce::Slider::trackColourId), juce::Colour (0xff00ff00));
    // The label contrasts with the full bar colour here, not with a halved one as on the Knob.
    EXPECT_EQ (editor->getLabel().findColour (juce::Label::textColourId), juce::Colour (0xff00ff00).contrasting (0.44f));

    EXPECT_EQ (rowNames (*editor), juce::StringArray ({ "Value", "Min", "Max", "Step", "Colour", "Show label", "Show value" }));

    // The editor is made wide again and the name switched back on, so the picture shows the usual
    // layout.
    editor->setSize (256, 32);
    setAsARowWould (*slider, "ShowLabel", true);
    deliverPendingMessages();
    EXPECT_TRUE (writePng (editor->createComponentSnapshot (editor->getLocalBounds()), getPictureFolder().getChildFile ("panel-slider.png")));
}

TEST (PanelSliderEditor, OpeningTheEditorSendsTheValueOnceWhenTheBarMoves)
{
    // The two starts cover both outcomes: a new bar stands at 0, so a replayed 64 moves it and is
    // sent back through the block, while a replayed 0 moves nothing and sends nothing.
    for (const double start : { 64.0, 0.0 })
    {
        FamilyRig rig ("Slider", RunSetup::only (48000.0, 256).front());
        auto& slider = rig.blockAs<PanelSlider>();
        slider.setValue (start, false);
        // This render takes out what setValue itself sent, and the clearing drops it, so what is
        // recorded later comes from opening the editor.
        rig.render (256);
        rig.clearRecorded();

        auto editor = editorFor<PanelSliderEditor> (slider);
        // Delivery must come before the next render: the replayed value moves the bar here, and
        // the render then carries the result to the output.
        deliverPendingMessages();
        rig.render (256);
        const auto expected = start != 0.0 ? std::vector<double> { start } : std::vector<double> {};
        EXPECT_EQ (valuesOf (rig.valueOut (0)), expected) << "opened at " << start;
    }
}

TEST (PanelMeter, ShowsWhatArrivesClampedAndSendsNothing)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        FamilyRig rig ("Meter", s);
        auto& meter = rig.blockAs<PanelMeter>();
        EXPECT_EQ (meter.getNumValueOuts(), 0);
        EXPECT_TRUE (meter.getOutputPinNames().isEmpty());
        // The same value is sent twice at 0.1 s and then one above the range at 0.2 s. The render
        // runs to 0.3 s, so all three have arrived, and 200 must have been clamped to the maximum
        // of 127.
        rig.sendValues (0, { { s.samples (0.1), 10.0 }, { s.samples (0.1), 10.0 }, { s.samples (0.2), 200.0 } });
        rig.render (s.samples (0.3));
        EXPECT_EQ (meter.getCurrentValue(), 127.0);
        EXPECT_EQ ((double) meter.getProperty ("Value"), 127.0);
        // Times count from the rig's start, so samplesRun places this value at the beginning of
        // the next render. It lies below the range and must end as 0.
        rig.sendValue (0, -3.0, rig.samplesRun);
        rig.render (s.samples (0.1));
        EXPECT_EQ (meter.getCurrentValue(), 0.0);
        deliverPendingMessages();
    });

    // This Meter has had no editor opened, so its colours are still at their defaults.
    auto meter = newPanel<PanelMeter> ("Meter");
    EXPECT_EQ ((int) meter->getProperty ("Step"), 0);
    EXPECT_EQ (meter->getProperty ("MainColour").toString(), "0");
    EXPECT_EQ (meter->getProperty ("BackColour").toString(), "0");
    EXPECT_TRUE (meter->getCustomActions().labelHook != nullptr);
    EXPECT_FALSE (meter->getCustomActions().dragHook != nullptr) << "the canvas moves a Meter like any block";
    EXPECT_FALSE (meter->getCustomActions().mouseDownHook != nullptr);
}

TEST (PanelMeter, AStepMovesTheValueOnceTheHandlerHasRun)
{
    FamilyRig rig ("Meter", RunSetup::only (48000.0, 256).front());
    auto& meter = rig.blockAs<PanelMeter>();
    setAsARowWould (meter, "Step", 10);
    rig.sendValue (0, 57.0, 0);
    // The test itself runs on the message thread, so rendering on another thread keeps the handler
    // from running until messages are pumped. That makes the state between the two steps visible.
    std::thread audio ([&] { rig.render (256); });   // the handler then follows on this, the message thread
    // The join ends the render before the values are read, so the checks below do not race with
    // it.
    audio.join();
    EXPECT_EQ ((double) meter.getProperty ("Value"), 57.0);
    EXPECT_EQ (meter.getCurrentValue(), 57.0) << "the audio thread keeps the clamped value";
    // Until the handler has run the value stays 57, so the wait is for it to change.
    EXPECT_TRUE (pumpUntil ([&] { return meter.getCurrentValue() != 57.0; }));
    // With a step of 10 the value is cut down to the step below and not rounded to the nearest: 57
    // gives 50, not 60.
    EXPECT_EQ (meter.getCurrentValue(), 50.0);
    EXPECT_EQ (meter.getCustomActions().labelHook(), "50");
}

TEST (PanelMeterEditor, FacesColoursAndBackground)
{
    auto meter = newPanel<PanelMeter> ("Meter");
    auto editor = editorFor<PanelMeterEditor> (*meter);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 32);
    EXPECT_EQ (editor->getHeight(), 256);
    EXPECT_FALSE (editor->getWantsKeyboardFocus());
    ASSERT_NE (editor->getFace(), nullptr);
    EXPECT_EQ (editor->getFace()->getSliderStyle(), juce::Slider::LinearBarVertical);
    EXPECT_FALSE (editor->getFace()->isEnabled());
    const auto colour = meter->getProperty ("MainColour").toString();
    EXPECT_TRUE (colour.length() == 8 && colour.startsWith ("ff"));
    EXPECT_EQ (editor->getFace()->findColour (juce::Slider::trackColourId).toString(), colour);

    // The label takes the halved colour contrasted where that reads on the bar's empty part (on
    // black it does), and is moved until it does where not (the window's background).
    setAsARowWould (*meter, "MainColour", "ffff0000");
    const auto window = editor->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    EXPECT_GE (ColourContrast::ratio (editor->getLabel().findColour (juce::Label::textColourId),
                                      window.overlaidWith (CustomLookAndFeel::emptyBarColour (juce::Colours::red))),
               ColourContrast::minimumTextContrast);

    setAsARowWould (*meter, "BackColour", "ff000000");
    // Half of red's 255 in whole numbers is 127, which gives the colour the label is contrasted
    // with.
    EXPECT_EQ (editor->getLabel().findColour (juce::Label::textColourId), juce::Colour (127, 0, 0).contrasting (0.44f));
    juce::Image image (juce::Image::ARGB, 32, 256, true);
    {
        // The Graphics ends with this block, so its drawing is finished before the pixel is read.
        juce::Graphics g (image);
        editor->paint (g);
    }
    EXPECT_EQ (image.getPixelAt (3, 3), juce::Colours::black);
    // A background of "0" is fully transparent, so paint must leave the cleared image as it was.
    setAsARowWould (*meter, "BackColour", "0");
    juce::Image clear (juce::Image::ARGB, 32, 256, true);
    {
        juce::Graphics g (clear);
        editor->paint (g);
    }
    EXPECT_EQ (clear.getPixelAt (3, 3).getAlpha(), 0);

    setAsARowWould (*meter, "ShowValue", true);
    setAsARowWould (*meter, "displayName", "Level");
    editor->setSize (200, 40);
    EXPECT_EQ (editor->getFace()->getSliderStyle(), juce::Slider::LinearBar);
    // Writing the "Value" property, as a row does, updates the label without any message being
    // delivered first.
    setAsARowWould (*meter, "Value", 12);
    EXPECT_EQ (editor->getLabel().getText(), "Level\n12") << "a line break, whatever the orientation";

    // The list holds the uuids of the meter faces, and the first one is expected to be the Vintage
    // VU.
    const auto vu = AssetsStore::getInstance()->getUuids (AssetsStore::MeterFace)[0].toString();
    setAsARowWould (*meter, "FaceStyle", vu);
    auto* face = editor->getImageFace();
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (face->getName(), "Vintage VU");
    EXPECT_EQ (face->frameCount, 128);
    setAsARowWould (*meter, "Value", 64);
    deliverPendingMessages();
    // The range 0 to 127 has 128 whole values, one for each frame, so a value of 64 shows frame
    // 64.
    EXPECT_EQ (face->getShownFrame(), 64);
    const auto sourceAlpha = face->sourceImage.getPixelAt (64, 64).getAlpha();
    setAsARowWould (*meter, "ImageOpacity", 0.5);
    EXPECT_NEAR (face->shownImage.getPixelAt (64, 64).getAlpha(), sourceAlpha / 2, 1);
    setAsARowWould (*meter, "ImageOpacity", 1.0);
    // Back at full opacity the pixel equals the source exactly. That holds only because the shown
    // image is made from the source each time; scaling the already dimmed copy would leave it at
    // half.
    EXPECT_EQ (face->shownImage.getPixelAt (64, 64), face->sourceImage.getPixelAt (64, 64));

    editor->setSize (128, 128);
    setAsARowWould (*meter, "BackColour", "ff202020");
    deliverPendingMessages();
    EXPECT_TRUE (writePng (editor->createComponentSnapshot (editor->getLocalBounds()), getPictureFolder().getChildFile ("panel-meter-vu.png")));

    // The Knob keeps its face when a uuid names no asset, but the Meter drops its own. getFace can
    // therefore return null, and the earlier face pointer must not be used from here on.
    setAsARowWould (*meter, "FaceStyle", "0123456789abcdef0123456789abcdef");
    EXPECT_EQ (editor->getFace(), nullptr) << "a face that names no image: label and background only";
    setAsARowWould (*meter, "FaceStyle", PanelBlock::defaultFace());
    ASSERT_NE (editor->getFace(), nullptr);
    EXPECT_EQ (editor->getImageFace(), nullptr);
    // The bar comes back with the MainColour set near the start of the test, so the colour
    // outlasts the change of faces.
    EXPECT_EQ (editor->getFace()->findColour (juce::Slider::trackColourId), juce::Colour (0xffff0000));

    EXPECT_EQ (rowNames (*editor), juce::StringArray ({ "Value", "Min", "Max", "Step", "Face style", "Face opacity",
                                                        "Main colour", "Back colour", "Show label", "Show value" }));
    // The tall shape turns the bar vertical again for the picture.
    editor->setSize (32, 256);
    deliverPendingMessages();
    EXPECT_TRUE (writePng (editor->createComponentSnapshot (editor->getLocalBounds()), getPictureFolder().getChildFile ("panel-meter-bar.png")));
}

} // namespace
} // namespace deduvave::test
