// The title bar and its transport: tempo and metre rules by typing, dragging and menus, play,
// stop, and the MIDI panic reaching a device.
#include "ui/workspace/TitleBarComponent.h"
#include "app/DeviceNodeBinder.h"
#include "catalogue/IOPluginFormat.h"
#include "devices/VirtualMidiBackend.h"
#include "document/DocumentFixture.h"
#include "look/LookTestSupport.h"
#include "support/Display.h"
#include "support/GraphHarness.h"
#include "support/MessagePump.h"
#include "support/UserInput.h"

#include <gtest/gtest.h>

namespace deduvave::test
{

namespace
{
    // Joins a title bar to a fixture document so that a test can type or click on the bar and read
    // the outcome from the document's properties or its player. It needs no window; the Desktop
    // tests put the bar on the desktop themselves.
    struct TitleBarRig
    {
        TitleBarRig()
        {
            bar.setBounds (0, 0, 900, 30);
            // Registered by address, so the destructor has to take the bar off the list again.
            f.doc->addChangeListener (&bar);
        }

        ~TitleBarRig()
        {
            // The body of a destructor runs before the members go, so both the bar and the
            // document still exist here.
            f.doc->removeChangeListener (&bar);
            // runPlayer hands the player a bare pointer to the graph; it is taken back before the
            // document is destroyed. Without an earlier runPlayer there is no processor and this
            // changes nothing.
            f.doc->getPlayer().setProcessor (nullptr);
        }

        juce::Label& tempo()   { return bar.transportBar.tempoLabel; }

        /** Runs the player's device callback as the audio device would. */
        void runPlayer (int callbacks)
        {
            auto& player = f.doc->getPlayer();
            // Only the first call sets the player up. Later calls go on with the same one, so play
            // state and position carry over from call to call within a test.
            if (player.getCurrentProcessor() == nullptr)
            {
                player.setProcessor (&f.doc->getGraph());
                // Must agree with the callback below: blocks of 256 samples, no inputs, two
                // outputs. At 48 kHz ten callbacks are 2560 samples, about 53 ms.
                player.deviceAboutToStart (48000.0, 256, 0, 2);
            }

            juce::AudioBuffer<float> out (2, 256);
            for (int i = 0; i < callbacks; ++i)
                player.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 2, 256, {});
        }

        // The fallback of -1 lies outside the tempo range, so a property that was not stored
        // cannot pass for a tempo.
        double bpmProperty() const   { return (double) f.doc->properties.getWithDefault ("bpm", -1.0); }

        // Declared before the bar, which is built from its document; members are destroyed in
        // reverse, so the bar goes first.
        DocumentFixture f;
        TitleBarComponent bar { *f.doc };
    };
}

/** Typing keeps the tempo within 1 to 400 by its whole part; an empty text changes nothing. */
TEST (TitleBar, TempoTypingRule)
{
    TitleBarRig rig;

    struct Case { const char* typed; const char* shown; double bpm; };
    // The rows run in order on one rig. The last one types nothing and expects the 87 stored by
    // the row before it, so it has to stay after that row. "400.7" stands because its whole part
    // is 400, while "0.5" has the whole part 0 and becomes 1; "abc" holds no number and ends like
    // "0".
    const Case cases[] = {
        { "0", "1", 1.0 }, { "-5", "1", 1.0 }, { "abc", "1", 1.0 }, { "1000", "400", 400.0 },
        { "120.5", "120.5", 120.5 }, { "400.7", "400.7", 400.7 }, { "0.5", "1", 1.0 }, { "87", "87", 87.0 },
        { "", "", 87.0 },
    };

    for (const auto& c : cases)
    {
        // A synchronous notification runs the listeners before setText returns, so text and
        // property can be read at once.
        rig.tempo().setText (c.typed, juce::sendNotificationSync);
        EXPECT_EQ (rig.tempo().getText(), c.shown) << c.typed;
        EXPECT_DOUBLE_EQ (rig.bpmProperty(), c.bpm) << c.typed;
    }

    // The player takes it at its next block.
    rig.tempo().setText ("133", juce::sendNotificationSync);
    rig.runPlayer (2);
    EXPECT_DOUBLE_EQ (*rig.f.doc->getPlayer().getPosition()->getBpm(), 133.0);
}

/** Dragging starts from the tempo on display (120 on a project that stored none): one beat per
    pixel, the larger movement counts, a tie counts the vertical one. */
/** Typing a tempo: a double click opens the box in the tempo's row, and the typed digits show
    whole inside it (feet included), as a person sees them. */
TEST (DesktopTitleBar, TypedTempoDigitsShowWhole)
{
    // Checked before anything is built, since the skip returns from the test at this point.
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    TitleBarRig rig;
    rig.bar.addToDesktop (0);
    rig.bar.setVisible (true);
    deliverPendingMessages();

    UserInput::doubleClick (rig.tempo(), rig.tempo().getLocalBounds().getCentre());
    deliverPendingMessages();
    // The label has a text editor only while it is being edited; the pointer is null otherwise.
    auto* editor = rig.tempo().getCurrentTextEditor();
    ASSERT_NE (editor, nullptr) << "a double click opens the typing box";
    // Sent without a change message: only the box holds "128". The label and the property are not
    // involved until Return is pressed below.
    editor->setText ("128", false);
    deliverPendingMessages();

    // Characters 0 up to 3 are all three digits of "128"; their rectangles are joined into one.
    const auto digits = editor->getTextBounds ({ 0, 3 }).getBounds();
    // An empty rectangle at the origin would count as contained in the box, so the next check
    // means something only after this one.
    ASSERT_FALSE (digits.isEmpty());
    EXPECT_TRUE (editor->getLocalBounds().contains (digits))
        << "the digits " << digits.toString() << " run out of the box " << editor->getLocalBounds().toString();

    // The label's area in the bar's coordinates, widened by 60 pixels on both sides and stretched
    // to the bar's full height. With a label 33 pixels wide that is 153 by 30, and at scale 4 a
    // picture of 612 by 120.
    const auto around = rig.bar.getLocalArea (&rig.tempo(), rig.tempo().getLocalBounds()).expanded (60, 0).withY (0).withHeight (rig.bar.getHeight());
    const auto shot = rig.bar.createComponentSnapshot (around, true, 4.0f);
    EXPECT_TRUE (writePng (shot, getPictureFolder().getChildFile ("titlebar-tempo-typing.png")));

    editor->setText ("132", false);
    // Return closes the box and hands its text to the label, from where it takes the same way as a
    // tempo set by setText.
    UserInput::key (*editor, juce::KeyPress (juce::KeyPress::returnKey));
    deliverPendingMessages();
    EXPECT_EQ (rig.tempo().getText(), "132");
    EXPECT_DOUBLE_EQ (rig.bpmProperty(), 132.0);
    rig.bar.removeFromDesktop();
}

TEST (DesktopTitleBar, TempoDragStartsFromTheDisplayedTempo)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    struct Case { juce::Point<int> move; const char* shown; };
    // From 120: 30 up gives 150; 30 to the right outweighs 10 up and gives 150 too; 10 right and
    // 10 down tie, so the vertical 10 is taken off, leaving 110; 20 to the left outweighs 5 down,
    // giving 100; 400 down would be -280 and is held at 1.
    const Case cases[] = {
        { { 0, -30 }, "150" }, { { 30, -10 }, "150" }, { { 10, 10 }, "110" }, { { -20, 5 }, "100" }, { { 0, 400 }, "1" },
    };

    for (const auto& c : cases)
    {
        // A new rig for each row, because a drag stores its tempo and the next row must start from
        // 120 again.
        TitleBarRig rig;
        ASSERT_FALSE (rig.f.doc->properties.contains ("bpm"));
        // Called by hand to make the bar read the document; the argument names no broadcaster.
        rig.bar.changeListenerCallback (nullptr);
        ASSERT_EQ (rig.tempo().getText(), "120");

        rig.bar.addToDesktop (0);
        // With the bar 300 pixels down the screen, the upward drags have room above it.
        rig.bar.setTopLeftPosition (20, 300);
        rig.bar.setVisible (true);
        const auto start = rig.tempo().getLocalBounds().getCentre();
        UserInput::drag (rig.tempo(), start, start + c.move);
        EXPECT_EQ (rig.tempo().getText(), c.shown) << c.move.toString();
        EXPECT_EQ (rig.bpmProperty(), rig.tempo().getText().getDoubleValue());
    }
}

/** The menus give the metre: item 3 of the denominators is 8; a dismissed menu changes nothing. */
TEST (TitleBar, MetreMenusStoreTheChosenValues)
{
    TitleBarRig rig;
    auto& transport = rig.bar.transportBar;
    transport.addAndMakeVisible (transport.denominatorLabel);   // already its child: the callback finds the bar

    // The callback is called as a closing menu would call it, with the chosen item's number and
    // the label the menu belongs to; no menu opens, so no display is needed. For denominators the
    // number is a position in the list, not the value.
    TitleBarComponent::TransportBar::handleMenuModalCallback (3, &transport.denominatorLabel);
    EXPECT_EQ ((int) rig.f.doc->properties["timeSigD"], 8);
    EXPECT_EQ (transport.denominatorLabel.getText(), "8");

    // For numerators the item number is the value itself, so 7 gives 7.
    TitleBarComponent::TransportBar::handleMenuModalCallback (7, &transport.numeratorLabel);
    EXPECT_EQ ((int) rig.f.doc->properties["timeSigN"], 7);

    // JUCE reports 0 for a menu closed without a choice, so the 7 stored above has to survive.
    TitleBarComponent::TransportBar::handleMenuModalCallback (0, &transport.numeratorLabel);
    EXPECT_EQ ((int) rig.f.doc->properties["timeSigN"], 7);
    EXPECT_EQ (transport.numeratorMenu.getNumItems(), 32);
    EXPECT_EQ (transport.denominatorMenu.getNumItems(), 5);

    rig.runPlayer (2);
    const auto metre = *rig.f.doc->getPlayer().getPosition()->getTimeSignature();
    EXPECT_EQ (metre.numerator, 7);
    EXPECT_EQ (metre.denominator, 8);

    // A document change shows the document's values again.
    rig.f.doc->properties.set ("timeSigN", 3);
    rig.f.doc->properties.set ("bpm", 96.5);
    // The properties were set directly, so the refresh is asked for here; it must come after both
    // of them.
    rig.bar.changeListenerCallback (nullptr);
    EXPECT_EQ (transport.numeratorLabel.getText(), "3");
    EXPECT_EQ (rig.tempo().getText(), "96.5");
}

/** Play starts; a first Stop stops where it is, a second one returns to the start. */
TEST (DesktopTitleBar, PlayAndStopDriveThePlayer)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    TitleBarRig rig;
    rig.bar.addToDesktop (0);
    rig.bar.setTopLeftPosition (20, 300);
    rig.bar.setVisible (true);
    auto& transport = rig.bar.transportBar;
    auto& player = rig.f.doc->getPlayer();
    // Attaches the graph to the player before the first click.
    rig.runPlayer (1);

    UserInput::clickCentre (transport.playButton);
    EXPECT_TRUE (player.isPlaying());
    EXPECT_TRUE (transport.playButton.getToggleState());
    EXPECT_FALSE (transport.stopButton.getToggleState());
    rig.runPlayer (10);

    // One block is run after the click before the player is asked, so the stop has been through a
    // callback.
    UserInput::clickCentre (transport.stopButton);
    rig.runPlayer (1);
    EXPECT_FALSE (player.isPlaying());
    EXPECT_TRUE (transport.stopButton.getToggleState());
    // Above 0 shows that the first Stop kept the position reached during the ten blocks; without
    // them the return to 0 below would prove nothing.
    const auto stoppedAt = *player.getPosition()->getTimeInSamples();
    EXPECT_GT (stoppedAt, 0);

    UserInput::clickCentre (transport.stopButton);
    rig.runPlayer (1);
    EXPECT_EQ (*player.getPosition()->getTimeInSamples(), 0);
    EXPECT_DOUBLE_EQ (*player.getPosition()->getPpqPosition(), 0.0);
}

/** "MIDI Panic" sends all notes off through the device node to the MIDI output port. */
TEST (DesktopTitleBar, MidiPanicReachesAVirtualOutput)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    TitleBarRig rig;
    // Shared with the device manager, so the test can still read what arrived at the port.
    auto backend = std::make_shared<VirtualMidiBackend>();
    backend->createOutput ("Synth");
    DeviceManager devices ({ backend });
    // The port is addressed by name and has been created just before.
    devices.setMidiOutputEnabled ("Synth", true);

    IOPluginFormat io (nullptr);
    auto& graph = rig.f.prepareGraph (0, 2, 48000.0, 256);
    // The node bears the same name as the port that was enabled above.
    graph.addNode (io.createInstance ("Synth", "MIDI Output", 48000.0, 256));
    DeviceNodeBinder binder (graph, devices);
    deliverPendingMessages();
    // Rebuilt at once, so that the new node takes part in the blocks rendered below.
    graph.rebuildNow();

    rig.bar.addToDesktop (0);
    rig.bar.setTopLeftPosition (20, 300);
    rig.bar.setVisible (true);
    UserInput::clickCentre (rig.bar.panicButton);
    deliverPendingMessages();

    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    // The click alone renders nothing: the messages travel through the graph to the device node
    // while these blocks are processed.
    for (int i = 0; i < 4; ++i)
        GraphHarness::render (graph, audio, midi);

    const auto received = backend->waitForOutput ("Synth", 16, 500);
    // Stops the test here when nothing arrived, because the next lines read the first message.
    ASSERT_FALSE (received.empty());
    EXPECT_TRUE (received[0].isAllNotesOff()) << received[0].getDescription();
    EXPECT_EQ (received[0].getChannel(), 1);
    // Besides the all-notes-off message, note offs for single notes are expected; note 60 is the
    // one looked for.
    EXPECT_TRUE (std::any_of (received.begin(), received.end(), [] (auto& m) { return m.isNoteOff() && m.getNoteNumber() == 60; }));
    graph.releaseResources();
}

/** Slots at the workspace's 30-pixel height; the lock and the editor list belong to
    multi-editor tabs only. */
TEST (TitleBar, LayoutAndModes)
{
    TitleBarRig rig;
    auto& b = rig.bar;
    b.setMode (TabContentType::multiEditor);
    b.lockButton.setToggleState (true, juce::sendNotificationSync);
    // Called directly: the bar's size has not changed since the rig was built, so nothing else
    // would lay it out anew after the mode and the lock were set.
    b.resized();

    EXPECT_EQ (b.transportBar.getBounds(), juce::Rectangle<int> (250, 0, 200, 30));
    // Centred in the 30 pixels of height: a 20-pixel button starts at (30 - 20) / 2 = 5, and the
    // 24-pixel list below at 3.
    EXPECT_EQ (b.lockButton.getBounds(), juce::Rectangle<int> (6, 5, 20, 20));
    EXPECT_EQ (b.editorsBox.getBounds(), juce::Rectangle<int> (28, 3, 160, 24));
    EXPECT_EQ (b.removeEditorButton.getRight() + 2, 236);
    // Counted from the right edge: 900 - 4 - 22 = 874, so the bar's width in the rig matters here.
    EXPECT_EQ (b.blocksButton.getBounds(), juce::Rectangle<int> (900 - 4 - 22, 5, 20, 20));
    EXPECT_EQ (b.panicButton.getX(), 900 - 4 - 96 + 2);

    auto& t = b.transportBar;
    // From here on the coordinates are the transport bar's own: play at 30 is 280 in the title
    // bar.
    EXPECT_EQ (t.stopButton.getBounds(), juce::Rectangle<int> (0, 0, 18, 30));
    EXPECT_EQ (t.playButton.getX(), 30);
    EXPECT_EQ (t.tempoLabel.getBounds(), juce::Rectangle<int> (60, 2, 33, 12));
    EXPECT_EQ (t.tempoCaption.getBounds(), juce::Rectangle<int> (60, 17, 33, 12));
    EXPECT_EQ (t.denominatorLabel.getRight(), 151);

    struct Case { TabContentType type; bool lock, list; };
    for (auto c : { Case { TabContentType::multiEditor, true, true }, Case { TabContentType::editor, false, false },
                    Case { TabContentType::structure, false, false } })
    {
        b.setMode (c.type);
        EXPECT_EQ (b.lockButton.isVisible(), c.lock);
        EXPECT_EQ (b.editorsBox.isVisible(), c.list);
        EXPECT_EQ (b.addEditorButton.isVisible(), c.list);
    }
}

/** On a multi-editor tab the list offers every node with an editor, the ones shown greyed. */
TEST (TitleBar, EditorListGroupsAvailableAndShownEditors)
{
    // The nodes are written as 12, 3, 5, so the order of the list cannot simply be the file's.
    TitleBarRig rig;
    ASSERT_TRUE (rig.f.open (*rig.f.doc, rig.f.writeFile ("e.ndg", "<FILTERGRAPH>"
        + DocumentFixture::blockFilter (12, "m", "MIDI Ch Filter", "MIDI Logic")
        + DocumentFixture::blockFilter (3, "v", "MIDI Velocity Amplifier", "MIDI Transformer")
        + DocumentFixture::blockFilter (5, "t", "MIDI Transposer Up", "MIDI Transformer")
        + "</FILTERGRAPH>")).wasOk());
    auto& b = rig.bar;
    std::map<NodeID, juce::String> captions;
    // The bar learns about the tab through these functions: node 12 is already shown, and the tab
    // has frames for 12 and for 99, which the document does not contain.
    b.isEditorShown = [] (NodeID id) { return id == NodeID (12); };
    b.getFrameNodes = [] { return juce::Array<NodeID> { NodeID (12), NodeID (99) }; };
    b.setFrameCaption = [&captions] (NodeID id, const juce::String& c) { captions[id] = c; };

    b.setMode (TabContentType::structure);
    b.refreshEditors();
    EXPECT_EQ (b.editorsBox.getNumItems(), 0);

    b.setMode (TabContentType::multiEditor);
    b.refreshEditors();
    juce::StringArray items;
    // isItemEnabled takes an item's id, not its index, hence the detour through getItemId.
    for (int i = 0; i < b.editorsBox.getNumItems(); ++i)
        items.add (b.editorsBox.getItemText (i) + (b.editorsBox.isItemEnabled (b.editorsBox.getItemId (i)) ? "" : " (shown)"));

    EXPECT_EQ (items.size(), 2) << "the transposer has no editor and no parameters: " << items.joinIntoString ("|");
    EXPECT_TRUE (items[0].startsWith ("3: ")) << items.joinIntoString ("|");
    EXPECT_TRUE (items[1].startsWith ("12: ") && items[1].endsWith (" (shown)")) << items.joinIntoString ("|");
    EXPECT_TRUE (captions[NodeID (12)].endsWith (" | 12"));
    // Reading a missing key from the map adds an empty text, so this holds for a caption set to
    // nothing as well as for one never set.
    EXPECT_EQ (captions[NodeID (99)], "");

    // "Add" with a choice docks that node; with none it does nothing.
    juce::Array<NodeID> added;
    b.addEditorToTab = [&added] (NodeID id, juce::Point<int>) { added.add (id); };
    b.setSize (900, 30);
    b.buttonClicked (&b.addEditorButton);
    EXPECT_TRUE (added.isEmpty());
    // Chosen silently: the button reads the choice from the list when it is clicked. Index 0 is
    // the entry of node 3.
    b.editorsBox.setSelectedItemIndex (0, juce::dontSendNotification);
    b.buttonClicked (&b.addEditorButton);
    EXPECT_EQ (added, juce::Array<NodeID> { NodeID (3) });
}

} // namespace deduvave::test
