// The family on the user's path through the real main window: a Knob and a Meter from the
// canvas's block menu, the knob's output wired to the meter by mouse, the knob turned in its
// editor by mouse and keys and by Alt-drag on the canvas, the value read where it arrives, saved
// and opened again. And a panel of one of each control on a desktop window, for a person to
// look at.
#include "app/UserPathRig.h"
#include "blocks/panel/PanelKnob.h"
#include "blocks/panel/PanelKnobEditor.h"
#include "blocks/panel/PanelMeter.h"
#include "blocks/panel/PanelMeterEditor.h"
#include "blocks/panel/PanelSlider.h"
#include "blocks/panel/PanelSliderEditor.h"
#include "support/FamilyRig.h"
#include "support/MessagePump.h"

namespace deduvave::test
{
namespace
{

// Runs count passes through the graph without regard to the audio itself. The two buffers are
// reused from pass to pass, so only what the blocks do with their values matters here.
void renderBlocks (AudioProcessorGraph& graph, int count)
{
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
        GraphHarness::render (graph, audio, midi);
}

TEST (DesktopPanelUserPath, AKnobFromTheBlockMenuDrivesAMeter)
{
    // GTEST_SKIP returns from the test body, so on a machine without a display no window is
    // created further down.
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    constexpr int value0 = (int) valueSignal;
    UserPath user;
    auto* canvas = user.canvas();

    const auto knobId = user.addFromBlockMenu ("Knob", { 700, 420 });
    ASSERT_TRUE (knobId.isValid()) << "Knob from the block menu";
    const auto meterId = user.addFromBlockMenu ("Meter", { 900, 420 });
    ASSERT_TRUE (meterId.isValid()) << "Meter from the block menu";

    // The last argument of pinPoint picks the side of the block: false gives the knob's output
    // pin, true the meter's input pin. The drag therefore runs from source to destination, as the
    // connection checked below is written.
    UserInput::drag (*canvas, user.pinPoint (knobId, value0, false), user.pinPoint (meterId, value0, true));
    deliverPendingMessages();
    ASSERT_TRUE (user.graph().isConnected ({ { knobId, value0 }, { meterId, value0 } }));

    auto& knob = dynamic_cast<PanelKnob&> (*user.graph().getNodeForId (knobId)->getProcessor());
    auto& meter = dynamic_cast<PanelMeter&> (*user.graph().getNodeForId (meterId)->getProcessor());
    // Rebuilt before rendering, so that the passes that follow run with the wire just drawn.
    user.graph().rebuildNow();
    renderBlocks (user.graph(), 2);
    EXPECT_EQ (meter.getCurrentValue(), 0.0) << "the new wire carries the knob's value";

    // The knob's editor: dragged up by the mouse, then one step up by key.
    std::unique_ptr<PanelKnobEditor> editor (dynamic_cast<PanelKnobEditor*> (knob.createEditor()));
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (80, 80);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (waitUntilShowing (*editor));
    auto& control = *editor->getControl();
    // Screen y grows downwards, so subtracting 40 from y drags upwards. How far 40 pixels turn the
    // knob is left open: the result is read into turned, and later expectations are offsets from
    // it.
    UserInput::drag (control, control.getLocalBounds().getCentre(), control.getLocalBounds().getCentre() - juce::Point<int> (0, 40));
    deliverPendingMessages();
    const auto turned = knob.getCurrentValue();
    EXPECT_GT (turned, 0.0) << "dragging up turns the knob up";
    EXPECT_TRUE (UserInput::key (*editor, juce::KeyPress (juce::KeyPress::upKey)));
    deliverPendingMessages();
    // One arrow key press is one step, and a new knob has Step 1.
    EXPECT_EQ (knob.getCurrentValue(), turned + 1.0);

    // The knob holds its new value at once, but the meter hears of it through the wire, so the
    // graph must run before the meter is read.
    renderBlocks (user.graph(), 3);
    deliverPendingMessages();
    EXPECT_EQ (meter.getCurrentValue(), turned + 1.0) << "the meter shows what the knob sent";
    EXPECT_EQ (meter.getCustomActions().labelHook(), juce::String (turned + 1.0));
    user.screenshot ("panel-knob-editor", editor.get());
    // A JUCE editor must be destroyed before its processor, and user.close() further down ends
    // this session's graph.
    editor.reset();

    // Alt-drag on the block itself moves the value by a step a pixel, and the block stays put.
    const auto place = canvas->findBlock (knobId)->getPosition();
    const auto title = user.blockTitle (knobId);
    // With Step 1 the drag adds one per pixel: turned + 1 from the key, plus 20 pixels upwards,
    // gives turned + 21. The sum holds while turned is at most 106, because the value is clamped
    // at Max, 127.
    UserInput::drag (*canvas, title, title - juce::Point<int> (0, 20),
                     juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    EXPECT_EQ (knob.getCurrentValue(), turned + 21.0);
    // Its width may follow the longer value it shows; its place stays.
    EXPECT_EQ (canvas->findBlock (knobId)->getPosition(), place);
    renderBlocks (user.graph(), 2);
    EXPECT_EQ (meter.getCurrentValue(), turned + 21.0);
    // The current modifiers are one static value in JUCE. They are reset so that Alt from the
    // simulated drag does not linger into the save shortcut.
    juce::ModifierKeys::currentModifiers = {};

    EXPECT_TRUE (user.key (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0)));
    // Closing waits until the document reports no unsaved changes, since the values checked after
    // reopening have to come from the saved project.
    ASSERT_TRUE (pumpUntil ([&] { return ! user.document().hasChangedSinceSaved(); })) << "not saved";
    // Copied before close(), because the knob reference belongs to the session that ends there.
    // After open() the blocks are looked up again by name instead of through the old references or
    // ids.
    const auto colour = knob.getProperty ("KnobColour").toString();
    user.close();
    user.open();

    auto* again = dynamic_cast<PanelKnob*> (user.graph().getNodeForId (user.nodeNamed ("Knob"))->getProcessor());
    auto* shown = dynamic_cast<PanelMeter*> (user.graph().getNodeForId (user.nodeNamed ("Meter"))->getProcessor());
    ASSERT_TRUE (again != nullptr && shown != nullptr);
    EXPECT_EQ (again->getCurrentValue(), turned + 21.0);
    EXPECT_EQ (again->getProperty ("KnobColour").toString(), colour) << "the look comes back with the project";
    EXPECT_EQ (shown->getCurrentValue(), turned + 21.0);
    EXPECT_TRUE (user.graph().isConnected ({ { user.nodeNamed ("Knob"), value0 }, { user.nodeNamed ("Meter"), value0 } }));
}

TEST (DesktopPanelUserPath, APanelOfOneOfEachControl)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    // Declared first and so destroyed last: the rig's blocks must outlive the editors made from
    // them.
    FamilyRig rig;
    auto& knob = rig.make<PanelKnob> ("Knob");
    auto& strip = rig.make<PanelKnob> ("Knob");
    auto& slider = rig.make<PanelSlider> ("Slider");
    auto& meter = rig.make<PanelMeter> ("Meter");
    auto& vu = rig.make<PanelMeter> ("Meter");
    knob.setProperty ("KnobColour", "ffe0781e", true);
    knob.setProperty ("ShowValue", true, true);
    knob.setValue (80, false);
    strip.setProperty ("FaceStyle", "270d1bfc39104534b73d9cf34bc5a580", true);   // "Std blue"
    strip.setProperty ("MaskColour", "0", true);
    strip.setValue (40, false);
    slider.setProperty ("Colour", "ff2f9a4c", true);
    slider.setProperty ("ShowValue", true, true);
    slider.setValue (100, false);
    meter.setProperty ("MainColour", "ffc7302a", true);
    meter.setProperty ("Value", 90, true);
    vu.setProperty ("FaceStyle", "ec4fe00c97e84152a6f4ebfb1bd159fc", true);
    vu.setProperty ("Value", 70, true);

    juce::Component panel;
    panel.setSize (560, 300);
    juce::OwnedArray<juce::AudioProcessorEditor> editors;
    for (auto* block : std::initializer_list<InternalPlugin*> { &knob, &strip, &slider, &meter, &vu })
        editors.add (block->createEditor());
    // Matched by index to the list of blocks above: knob, strip, slider, meter, vu. A block added
    // there needs a rectangle here, or the loop reads past the end of the array.
    const juce::Rectangle<int> places[] { { 10, 10, 128, 128 }, { 150, 10, 128, 128 }, { 10, 160, 268, 40 },
                                          { 300, 10, 40, 270 }, { 360, 10, 180, 180 } };
    for (int i = 0; i < editors.size(); ++i)
    {
        panel.addAndMakeVisible (editors[i]);
        editors[i]->setBounds (places[i]);
    }
    panel.addToDesktop (0);
    panel.setVisible (true);
    ASSERT_TRUE (waitUntilShowing (panel));
    const auto picture = panel.createComponentSnapshot (panel.getLocalBounds());
    EXPECT_TRUE (writePng (picture, getPictureFolder().getChildFile ("panel-one-of-each.png")));
    // Point (74, 74) is the centre of the first knob, 10 + 128 / 2 both ways. Point (320, 275)
    // lies on the middle line of the upright meter, 5 pixels above its lower edge at 280. An
    // evenly filled picture would give equal colours.
    EXPECT_NE (picture.getPixelAt (74, 74), picture.getPixelAt (300 + 20, 280 - 5)) << "something drawn";
    // The editors go while the panel and their blocks still exist. If an assertion returns early,
    // the order of declaration has the same effect.
    editors.clear();
}

} // namespace
} // namespace deduvave::test
