/*
 * Checks the audio and MIDI device dialog against a manager built on a fake card and virtual MIDI
 * ports. Most cases create ports through the manager, build the dialog, then call a list's model
 * directly or press the rescan button. The outcome is read back from the manager, its saved state
 * or the list's items. Two cases look at pixels instead, so they compare snapshots of rows rather
 * than state. Ports created before the dialog appear at once, while the rescan case adds them
 * afterwards.
 */
#include "DeviceDialogTestHelpers.h"
#include "look/CustomLookAndFeel.h"

namespace deduvave::test
{
namespace
{

using MidiList = DeviceSelectorComponent::MidiDeviceSelector;

// Gives direct access to the row callbacks, so a test can name the row and click position itself
// without going through window events. The list must already have a model, as the pointer is
// dereferenced unchecked.
juce::ListBoxModel& modelOf (MidiList& list)
{
    return *list.getModel();
}

TEST (DeviceSelectorComponent, EmptyMidiListsShowTheirTextAndTwoRowsOfHeight)
{
    TestDeviceManager dm ({ fakeDevice ("Card A") });
    auto dialog = makeDialog (dm);

    auto* inputs = dialog->getMidiInputsList();
    auto* outputs = dialog->getMidiOutputsList();
    ASSERT_NE (inputs, nullptr);
    ASSERT_NE (outputs, nullptr);
    EXPECT_EQ (inputs->getNoItemsMessage(), "(No MIDI inputs available)");
    EXPECT_EQ (outputs->getNoItemsMessage(), "(No MIDI outputs available)");
    // An empty list still takes the height of two rows, which leaves room for its message. The
    // extra 2 pixels are there with three ports as well.
    EXPECT_EQ (inputs->getHeight(), 2 * inputs->getRowHeight() + 2);

    const auto labels = labelTexts (*dialog);
    EXPECT_TRUE (labels.contains ("Active MIDI inputs:"));
    EXPECT_TRUE (labels.contains ("Active MIDI outputs:"));

    auto* rescan = findChild<juce::TextButton> (*dialog, "Rescan devices");
    ASSERT_NE (rescan, nullptr);
    EXPECT_EQ (rescan->getTooltip(), "Rescan Audio and MIDI devices");
    // These come to x 175 and width 300, so the button ends at 475.
    EXPECT_EQ (rescan->getX(), juce::roundToInt (500 * 0.35));
    EXPECT_EQ (rescan->getWidth(), juce::roundToInt (500 * 0.6));
    // The dialog sets its own height from its contents, ending 6 pixels below the button.
    EXPECT_EQ (dialog->getHeight(), rescan->getBottom() + 6);

    // The grey text sits in the upper half; the lower half is plain background.
    const auto image = inputs->createComponentSnapshot (inputs->getLocalBounds());
    // The insets keep the outer edge and the middle line out of both halves. With h = 50 the upper
    // area covers y 2 to 22 and the lower one y 27 to 47.
    const auto w = image.getWidth(), h = image.getHeight();
    EXPECT_FALSE (isUniform (image, { 2, 2, w - 4, h / 2 - 4 }));
    EXPECT_TRUE (isUniform (image, { 2, h / 2 + 2, w - 4, h / 2 - 4 }));
}

TEST (DeviceSelectorComponent, TicksFlipPortsAndClicksOnTheNameOnlySelect)
{
    TestDeviceManager dm ({ fakeDevice ("Card A") });
    for (auto name : { "Keys", "Pads", "Clock" })
        dm.midiPorts->createInput (name);
    dm.midiPorts->createOutput ("Synth");

    auto dialog = makeDialog (dm);
    auto* inputs = dialog->getMidiInputsList();
    // The list keeps the order in which the ports were created; sorting by name would put Clock
    // first.
    ASSERT_EQ (inputs->getItems(), juce::StringArray ({ "Keys", "Pads", "Clock" }));
    EXPECT_EQ (inputs->getHeight(), 3 * inputs->getRowHeight() + 2);

    ChangeCounter changes (dm);
    const auto rowHeight = (float) inputs->getRowHeight();

    // Here x lies 20 pixels past the square tick column, whose width equals the row height; the
    // next click lies 4 pixels inside it.
    modelOf (*inputs).listBoxItemClicked (1, mouseEventAt (*inputs, rowHeight + 20.0f, 5.0f));
    EXPECT_TRUE (inputs->isRowSelected (1));
    EXPECT_FALSE (dm.isMidiInputEnabled ("Pads")) << "a click on the name only selects";

    modelOf (*inputs).listBoxItemClicked (1, mouseEventAt (*inputs, rowHeight - 4.0f, 5.0f));
    EXPECT_TRUE (dm.isMidiInputEnabled ("Pads"));
    // The counter was made before both clicks, and together they bring a single notification.
    EXPECT_EQ (changes.settle(), 1);
    EXPECT_EQ (dm.createStateXml()->getChildByName ("MIDIINPUT")->getStringAttribute ("name"), "Pads");

    // A double click flips the port even when it lands on the name, unlike the single click above.
    modelOf (*inputs).listBoxItemDoubleClicked (2, mouseEventAt (*inputs, 100.0f, 5.0f, 2));
    EXPECT_TRUE (dm.isMidiInputEnabled ("Clock"));
    // Return flips the row's port as well: Pads was ticked above, so this turns it off.
    modelOf (*inputs).returnKeyPressed (1);
    EXPECT_FALSE (dm.isMidiInputEnabled ("Pads"));
    modelOf (*inputs).returnKeyPressed (7);   // outside the list: nothing

    modelOf (*dialog->getMidiOutputsList()).returnKeyPressed (0);
    EXPECT_TRUE (dm.isMidiOutputEnabled ("Synth"));
    EXPECT_EQ (dm.getEnabledMidiInputs(), juce::StringArray ({ "Clock" }));

    // A ticked row looks different from an unticked one.
    inputs->deselectAllRows();
    // Converting to ARGB gives both snapshots the same pixel format, so their colours compare
    // directly.
    const auto rowImage = [&] (int row)
    {
        return inputs->createComponentSnapshot (inputs->getRowPosition (row, true)).convertedToFormat (juce::Image::ARGB);
    };

    // Row 2 is Clock, which is on; row 0 is Keys, which was not touched. The selection is cleared
    // first because its highlight could make the rows differ without a tick.
    const auto ticked = rowImage (2), unticked = rowImage (0);
    bool differs = false;
    // Just the leftmost square of the row is scanned, since the different port names to its right
    // would make the images differ anyway.
    for (int y = 0; y < ticked.getHeight() && ! differs; ++y)
        for (int x = 0; x < (int) rowHeight && ! differs; ++x)
            differs = ticked.getPixelAt (x, y) != unticked.getPixelAt (x, y);
    EXPECT_TRUE (differs);
}

TEST (DeviceSelectorComponent, RescanShowsAPortAttachedAfterOpening)
{
    TestDeviceManager dm ({ fakeDevice ("Card A") });
    auto dialog = makeDialog (dm);
    EXPECT_TRUE (dialog->getMidiInputsList()->getItems().isEmpty());

    dm.midiPorts->createInput ("Late arrival");
    dm.midiPorts->createOutput ("Late output");
    // The click is posted as a message, so the lists are refreshed once the pending messages have
    // been delivered.
    findChild<juce::TextButton> (*dialog, "Rescan devices")->triggerClick();
    deliverPendingMessages();

    EXPECT_EQ (dialog->getMidiInputsList()->getItems(), juce::StringArray ({ "Late arrival" }));
    EXPECT_EQ (dialog->getMidiOutputsList()->getItems(), juce::StringArray ({ "Late output" }));
}

// A list that is switched off is not built, so its getter returns null rather than an empty list.
// The audio panel and the rescan button stay.
TEST (DeviceSelectorComponent, WorkspaceVariantAndHiddenLists)
{
    TestDeviceManager dm ({ fakeDevice ("Card A") });
    DeviceSelectorComponent noMidi (dm, 0, 2, 0, 2, false, false, true, true);
    noMidi.setSize (400, 600);
    EXPECT_EQ (noMidi.getMidiInputsList(), nullptr);
    EXPECT_EQ (noMidi.getMidiOutputsList(), nullptr);
    EXPECT_NE (noMidi.getAudioSettingsPanel(), nullptr);
    EXPECT_NE (findChild<juce::TextButton> (noMidi, "Rescan devices"), nullptr);
}

} // namespace
} // namespace deduvave::test

namespace deduvave::test
{
namespace
{

// Draws the expected tick box straight through the look and compares it pixel by pixel with the
// one the list paints, once unticked and once ticked.
TEST (DeviceSelectorComponent, TickBoxesAreDrawnByTheSystemLook)
{
    TestDeviceManager dm ({ fakeDevice ("Card A") });
    dm.midiPorts->createInput ("Keys");
    dm.midiPorts->createInput ("Pads");
    dm.setMidiInputEnabled ("Pads", true);

    // Declared before the dialog so that it is destroyed after it, even when a failed ASSERT
    // leaves the test early.
    CustomLookAndFeel look;
    auto dialog = makeDialog (dm);
    dialog->setLookAndFeel (&look);
    auto* list = dialog->getMidiInputsList();
    ASSERT_EQ (list->getItems().size(), 2);

    for (int row : { 0, 1 })
    {
        const auto rowArea = list->getRowPosition (row, true);
        const auto h = rowArea.getHeight();
        // The box takes three quarters of the row height, sits against the right edge of the tick
        // column and is centred vertically. For h = 22 it is 16.5 wide at (5.5, 2.75), and the
        // integer container widens that to x 5 to 22 and y 2 to 20.
        const auto tick = (float) h * 0.75f;
        const auto tickArea = juce::Rectangle<float> ((float) h - tick, ((float) h - tick) * 0.5f, tick, tick)
                                  .getSmallestIntegerContainer();

        juce::Image expected (juce::Image::ARGB, rowArea.getWidth(), h, true);
        {
            // The inner scope ends the Graphics object, so drawing is finished before pixels are
            // read.
            juce::Graphics g (expected);
            // The box's partly covered edge pixels blend with what lies beneath, so the list's own
            // background colour has to be there first.
            g.fillAll (list->findColour (juce::ListBox::backgroundColourId));
            look.drawTickBox (g, *list, (float) h - tick, ((float) h - tick) * 0.5f, tick, tick, row == 1, true, true, false);
        }

        const auto drawn = list->createComponentSnapshot (rowArea).convertedToFormat (juce::Image::ARGB);

        // The comparison stays inside the box because the expected image has no port name drawn in
        // it.
        for (int y = tickArea.getY(); y < tickArea.getBottom(); ++y)
            for (int x = tickArea.getX(); x < tickArea.getRight(); ++x)
                ASSERT_EQ (drawn.getPixelAt (x, y), expected.getPixelAt (x, y)) << "row " << row << " at " << x << "," << y;
    }

    dialog->setLookAndFeel (nullptr);
}

} // namespace
} // namespace deduvave::test
