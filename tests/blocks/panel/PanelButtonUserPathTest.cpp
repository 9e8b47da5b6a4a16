// The Button on the user's path through the real main window: added from the canvas's block
// menu, wired to a Meter by mouse, pressed in its editor (Latch), the value read where it
// arrives, saved and opened again (the Alt-click hook is driven in PanelButtonTest). And a panel of one of each
// control of the family on a desktop window, for a person to look at.
#include "app/UserPathRig.h"
#include "blocks/panel/PanelButton.h"
#include "blocks/panel/PanelButtonEditor.h"
#include "blocks/panel/PanelDisplay.h"
#include "blocks/panel/PanelGrid.h"
#include "blocks/panel/PanelGridEditor.h"
#include "blocks/panel/PanelKnob.h"
#include "blocks/panel/PanelMeter.h"
#include "blocks/panel/PanelSlider.h"
#include "support/FamilyRig.h"
#include "support/MessagePump.h"

namespace deduvave::test
{
namespace panel_button_user_path_test
{

// Puts a Button through a real window in a fixed order: two blocks are added and wired on the
// canvas, the graph is rebuilt, a floating editor is pressed and released, and before each reading
// of the Meter the messages are delivered and blocks are rendered. Saving, closing and opening
// then show what of this the project file keeps. The second test renders no audio; it sets
// properties on six blocks in a rig, lays their editors out on one component and takes a snapshot.
// Both tests skip themselves where there is no display.
void renderPanelBlocks (AudioProcessorGraph& graph, int count)
{
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
        GraphHarness::render (graph, audio, midi);
}

TEST (DesktopPanelUserPath, AButtonFromTheBlockMenuDrivesAMeter)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    // The connection takes its channel index as an int, so the cast is made once. The same number
    // serves as the Button's output and the Meter's input.
    constexpr int value0 = (int) valueSignal;
    UserPath user;
    auto* canvas = user.canvas();

    const auto buttonId = user.addFromBlockMenu ("Button", { 700, 420 });
    ASSERT_TRUE (buttonId.isValid()) << "Button from the block menu";
    const auto meterId = user.addFromBlockMenu ("Meter", { 900, 420 });
    ASSERT_TRUE (meterId.isValid()) << "Meter from the block menu";
    // The last argument of pinPoint picks the side: false for the Button's output, true for the
    // Meter's input.
    UserInput::drag (*canvas, user.pinPoint (buttonId, value0, false), user.pinPoint (meterId, value0, true));
    deliverPendingMessages();
    ASSERT_TRUE (user.graph().isConnected ({ { buttonId, value0 }, { meterId, value0 } }));

    // A cast to a reference throws on a block of another type, so no null check follows. After the
    // project is opened again the Button is looked up anew by name, not through this reference.
    auto& button = dynamic_cast<PanelButton&> (*user.graph().getNodeForId (buttonId)->getProcessor());
    auto& meter = dynamic_cast<PanelMeter&> (*user.graph().getNodeForId (meterId)->getProcessor());
    user.graph().rebuildNow();
    button.setProperty ("Mode", (int) PanelButton::latch, true);

    std::unique_ptr<PanelButtonEditor> editor (dynamic_cast<PanelButtonEditor*> (button.createEditor()));
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (80, 80);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (waitUntilShowing (*editor));
    // The press is left without a release on purpose: in Latch the value stays High while the
    // mouse is down, so it can be read at the Meter in between. High and Low have not been set
    // yet, so 127 and 0 are the block's own defaults.
    UserInput::press (*editor, { 40, 40 });
    deliverPendingMessages();
    renderPanelBlocks (user.graph(), 2);
    EXPECT_EQ (meter.getCurrentValue(), 127.0) << "held: High";
    user.screenshot ("panel-button-editor", editor.get());
    UserInput::release (*editor, { 40, 40 });
    deliverPendingMessages();
    renderPanelBlocks (user.graph(), 2);
    EXPECT_EQ (meter.getCurrentValue(), 0.0) << "released: Low";
    // The editor has to go before its processor does, and closing the project below takes the
    // processor away.
    editor.reset();

    // 99 differs from the default of 127, so finding it after the project is opened again proves
    // that it came from the file.
    button.setProperty ("High", 99, true);
    EXPECT_TRUE (user.key (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0)));
    ASSERT_TRUE (pumpUntil ([&] { return ! user.document().hasChangedSinceSaved(); })) << "not saved";
    user.close();
    user.open();

    auto* again = dynamic_cast<PanelButton*> (user.graph().getNodeForId (user.nodeNamed ("Button"))->getProcessor());
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->getHigh(), 99.0);
    EXPECT_EQ (again->getMode(), (int) PanelButton::latch);
    EXPECT_TRUE (user.graph().isConnected ({ { user.nodeNamed ("Button"), value0 }, { user.nodeNamed ("Meter"), value0 } }));
}

TEST (DesktopPanelUserPath, APanelOfOneOfEachOfTheSixControls)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    FamilyRig rig;
    auto& knob = rig.make<PanelKnob> ("Knob");
    auto& slider = rig.make<PanelSlider> ("Slider");
    auto& meter = rig.make<PanelMeter> ("Meter");
    auto& button = rig.make<PanelButton> ("Button");
    auto& grid = rig.make<PanelGrid> ("Grid");
    auto& display = rig.make<PanelDisplay> ("Display");
    knob.setProperty ("KnobColour", "ffe0781e", true);
    knob.setProperty ("ShowValue", true, true);
    knob.setValue (80, false);
    slider.setProperty ("Colour", "ff2f9a4c", true);
    slider.setProperty ("ShowValue", true, true);
    slider.setValue (100, false);
    meter.setProperty ("MainColour", "ffc7302a", true);
    meter.setProperty ("Value", 90, true);
    button.setProperty ("Colour", "ff2e7dd7", true);
    button.setProperty ("displayName", "Start", true);
    grid.setProperty ("Colour", "ffd0a020", true);
    grid.setProperty ("Rows", 4, true);
    grid.setProperty ("Columns", 4, true);
    display.setProperty ("Colour", "ff1a1a1a", true);
    display.setProperty ("TextColour", "ff7fff7f", true);
    display.setProperty ("FontSize", 24, true);
    display.setProperty ("Text", "BPM ", true);
    display.setValue (120);

    juce::Component panel;
    panel.setSize (600, 320);
    juce::OwnedArray<juce::AudioProcessorEditor> editors;
    // The order of this list counts: editor i is given places[i], and the Grid is fetched below as
    // index 4.
    for (auto* block : std::initializer_list<InternalPlugin*> { &knob, &slider, &meter, &button, &grid, &display })
        editors.add (block->createEditor());
    const juce::Rectangle<int> places[] { { 10, 10, 128, 128 }, { 10, 160, 268, 40 }, { 300, 10, 40, 290 },
                                          { 150, 10, 128, 128 }, { 360, 10, 220, 220 }, { 10, 220, 268, 80 } };
    for (int i = 0; i < editors.size(); ++i)
    {
        panel.addAndMakeVisible (editors[i]);
        editors[i]->setBounds (places[i]);
    }
    // With four columns, indexes 0, 5, 10 and 15 are the diagonal and 3 is the top right cell. No
    // notification is sent, so this changes the look without acting as a click.
    if (auto* gridEditor = dynamic_cast<PanelGridEditor*> (editors[4]))
        for (int i : { 0, 5, 10, 15, 3 })
            gridEditor->getCell (i)->setToggleState (true, juce::dontSendNotification);

    panel.addToDesktop (0);
    panel.setVisible (true);
    ASSERT_TRUE (waitUntilShowing (panel));
    const auto picture = panel.createComponentSnapshot (panel.getLocalBounds());
    EXPECT_TRUE (writePng (picture, getPictureFolder().getChildFile ("panel-one-of-each-six.png")));
    // (20, 230) lies 10 pixels inside the Display's corner at (10, 220), and (214, 74) is the
    // middle of the Button, 150 + 64 and 10 + 64. A snapshot in which nothing was painted would
    // have the same colour at both.
    EXPECT_NE (picture.getPixelAt (20, 230), picture.getPixelAt (214, 74)) << "the display and the button differ";
    // The panel does not own its children. They are deleted here while the panel and the blocks
    // they show are still alive.
    editors.clear();
}

} // namespace panel_button_user_path_test
} // namespace deduvave::test
