// The MIDI Controller: its input passing through and reaching an open editor, the messages its
// controls make, saved state and the layout library, and its editor played and designed as a
// person does (play mode sends, edit mode adds, selects, drags, resizes and edits controls).
// Pictures of both modes go to build/look/.
#include "blocks/mapping/MIDIController.h"
#include "blocks/mapping/MIDIControllerEditor.h"
#include "document/DocumentFixture.h"
#include "document/GraphHolderDocument.h"
#include "look/LookTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/Display.h"
#include "support/FamilyRig.h"
#include "support/MessagePump.h"
#include "support/UserInput.h"

namespace deduvave::test::midi_controller_test
{
namespace
{

// Builds a control with its message settings filled in. s is the upper half of the status byte and
// ch the lower half, counted from 0: s 11 with ch 2 sends 0xb2. maxv comes before minv in the
// arguments, so a range of 20 to 100 is passed as 100, 20.
LayoutItem control (int kind, int s, int ch, int cc, int v = 0, int maxv = 127, int minv = 0)
{
    auto item = LayoutItem::newControl (kind, cc, juce::Random::getSystemRandom());
    item.s = s; item.ch = ch; item.cc = cc; item.v = v; item.maxv = maxv; item.minv = minv;
    return item;
}

// Output 1 carries what came in and output 0 what the controls generate; neither may show up on
// the other.
TEST (MIDIControllerBlock, InputPassesThroughAndSentMessagesLeaveOnGenerated)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& setup)
    {
        FamilyRig rig ("MIDI Controller", setup);
        auto& block = rig.blockAs<MIDIController>();
        Events in;
        // The times run from 3 to 19 * 37 + 3 = 706, inside the 1000 samples rendered below, so
        // all twenty messages have passed through when the output is compared.
        for (int k = 0; k < 20; ++k)
        {
            const auto at = (juce::int64) k * 37 + 3;
            const std::vector<juce::uint8> bytes { 0xb0, (juce::uint8) k, (juce::uint8) (k * 3) };
            rig.sendMidi (0, bytes, at);
            in.push_back (event (at, bytes));
        }
        rig.render (1000);
        EXPECT_EVENTS (in, rig.midiOut (1));
        EXPECT_TRUE (rig.midiOut (0).empty()) << "nothing generated without a control touched";

        rig.clearRecorded();
        EXPECT_TRUE (block.send (juce::MidiMessage (0xb2, 7, 100)));
        // 1000 samples had run when send() was called, so the message is expected at 1000, the
        // first sample rendered after it. Two prepared blocks are rendered, which covers the next
        // block whatever size the setup has.
        rig.render (2 * setup.preparedBlockSize());
        EXPECT_EVENTS ((Events { event (1000, { 0xb2, 7, 100 }) }), rig.midiOut (0));
        EXPECT_EQ (block.getNumIncomingDropped(), 0) << "without an editor nothing is kept for one";
    });
}

TEST (MIDIControllerBlock, ControlsMakeTheirMessagesAndFollowIncomingOnes)
{
    // "follows": the value the control takes from that message coming in (a pitch bend's
    // first data byte, which for a button is its number).
    struct Case { LayoutItem item; int value; std::vector<juce::uint8> bytes; int follows; };
    // What follows the status byte depends on s. 10 and 11 send number and value, 12 and 13 the
    // value alone. 14 puts a fader's value in both data bytes (64 gives 64, 64), while a button
    // puts its number first and its value second (5, 127).
    const Case cases[] {
        { control (LayoutItem::fader, 11, 2, 7), 100, { 0xb2, 7, 100 }, 100 },
        { control (LayoutItem::fader, 14, 0, 3), 64, { 0xe0, 64, 64 }, 64 },
        { control (LayoutItem::knob, 12, 5, 3), 9, { 0xc5, 9 }, 9 },
        { control (LayoutItem::toggleButton, 13, 1, 3), 20, { 0xd1, 20 }, 20 },
        { control (LayoutItem::momentaryButton, 14, 0, 5), 127, { 0xe0, 5, 127 }, 5 },
        { control (LayoutItem::knob, 10, 15, 60), 1, { 0xaf, 60, 1 }, 1 },
    };
    for (auto& c : cases)
    {
        const auto m = c.item.messageFor (c.value);
        EXPECT_EQ (std::vector<juce::uint8> (m.getRawData(), m.getRawData() + m.getRawDataSize()), c.bytes);
        // The message goes back to the control that made it. For the pitch bend button this gives
        // 5 and not the 127 it sent, as the first data byte is read there too.
        EXPECT_EQ (c.item.valueFrom (c.bytes.data(), (int) c.bytes.size()), c.follows);
    }

    const auto fader = control (LayoutItem::fader, 11, 2, 7);
    const juce::uint8 otherNumber[] { 0xb2, 8, 1 }, otherChannel[] { 0xb3, 7, 1 }, clock[] { 0xf8 }, shortCc[] { 0xb2, 7 };
    // -1 means that the message is not for this control: another number, another channel, a
    // message with no channel, or one cut short. It lies outside 0..127, so it cannot be mistaken
    // for a value.
    EXPECT_EQ (fader.valueFrom (otherNumber, 3), -1);
    EXPECT_EQ (fader.valueFrom (otherChannel, 3), -1);
    EXPECT_EQ (fader.valueFrom (clock, 1), -1);
    EXPECT_EQ (fader.valueFrom (shortCc, 2), -1);
}

TEST (MIDIControllerBlock, StateReplacesTheSurfaceAndAHandWrittenOneTakesDefaults)
{
    InternalPluginFormat format (nullptr);
    auto a = format.createInstance ("MIDI Controller", {}, 48000.0, 64);
    auto& block = dynamic_cast<MIDIController&> (*a);
    EXPECT_EQ (block.getSurfaceWidth(), 480);
    EXPECT_EQ (block.getSurfaceHeight(), 200);
    block.setItems ({ control (LayoutItem::fader, 11, 2, 7, 100), control (LayoutItem::toggleButton, 13, 0, 1, 20, 100, 20) });
    block.setSurfaceSize (900, 400);
    juce::MemoryBlock state;
    block.getStateInformation (state);

    auto b = format.createInstance ("MIDI Controller", {}, 48000.0, 64);
    auto& restored = dynamic_cast<MIDIController&> (*b);
    restored.setStateInformation (state.getData(), (int) state.getSize());
    // The same state is restored a second time: if the items were appended, there would be four
    // now instead of two.
    restored.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (restored.getItems().size(), 2) << "restoring replaces the surface";
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE (restored.getItems()[i].sameAs (block.getItems()[i]));
        // The uuid is not carried over, so a restored control has the same settings but counts as
        // a new one.
        EXPECT_NE (restored.getItems()[i].uuid, block.getItems()[i].uuid);
    }
    EXPECT_EQ (restored.getSurfaceWidth(), 900);

    DocumentFixture f;
    // The layout gives no width or height and its controls leave out many attributes, so defaults
    // have to fill in. The second control also holds values out of range: maxv 300, s 3 and ch
    // 255.
    const auto stateXml = juce::String ("<PLUGINSETTINGSMIDIController><CurrentLayout>")
                        + "<LayoutItem x=\"10\" y=\"12\" w=\"36\" h=\"60\" ch=\"2\" cc=\"7\" v=\"100\" t=\"1\" label=\"Vol\"/>"
                        + "<LayoutItem maxv=\"300\" s=\"3\" ch=\"255\" c=\"ff00a0b0\" t=\"9\"/>"
                        + "</CurrentLayout></PLUGINSETTINGSMIDIController>";
    const auto text = "<FILTERGRAPH>" + DocumentFixture::blockFilter (1, "c1", "MIDI Controller", "MIDI Generator", stateXml) + "</FILTERGRAPH>";
    ASSERT_TRUE (f.open (*f.doc, f.writeFile ("controller.ndg", text)).wasOk()) << f.doc->getLastLoadProblems().joinIntoString ("\n");
    auto* loaded = dynamic_cast<MIDIController*> (f.doc->getGraph().getNodeForUuid ("c1", false, false, {})->getProcessor());
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->getSurfaceWidth(), 480);
    EXPECT_EQ (loaded->getSurfaceHeight(), 200);
    ASSERT_EQ (loaded->getItems().size(), 2);
    const auto& first = loaded->getItems()[0];
    // Attributes missing from the file come out as s 11, a maximum of 127 and colour 0.
    EXPECT_EQ (first.s, 11);
    EXPECT_EQ (first.maxv, 127);
    EXPECT_EQ (first.c, 0u);
    const auto& second = loaded->getItems()[1];
    // 300 - 256 = 44: the number is cut down to a byte and not limited to 127. The next two values
    // are handled differently: an unknown s falls back to 11, and channel 255 ends at 15.
    EXPECT_EQ (second.maxv, 44) << "the low eight bits of 300";
    EXPECT_EQ (second.s, 11) << "no such message type: CC";
    EXPECT_EQ (second.ch, 15) << "channels stay 0..15";
    EXPECT_EQ (second.c, 0xff00a0b0u);

    // The library form has a fixed attribute order, which is checked by position: s stands at
    // index 11.
    juce::XmlElement written ("LayoutItem");
    second.writeToLibrary (written);
    EXPECT_EQ (written.getStringAttribute ("c"), "ff00a0b0");
    EXPECT_EQ (written.getAttributeName (11), "s") << "the library's order";
    LayoutItem blue;
    blue.c = 0x0000000f;
    // Writing into the same element replaces its attributes. The colour is plain hexadecimal
    // without leading zeros, so 0x0000000f is written as f.
    blue.writeTo (written);
    EXPECT_EQ (written.getStringAttribute ("c"), "f");
}

TEST (MIDIControllerBlock, AHostileSurfaceIsBoundedToWhatTheEditorShowsAndReported)
{
    // Sizes and places beyond any the editor makes, beside a control as the editor saves one.
    DocumentFixture f;
    // The surface and the first control hold numbers above and below the range. The second control
    // stays within 0..10000, its height being exactly the upper limit, so it must come through
    // unchanged and add nothing to the report.
    const auto stateXml = juce::String ("<PLUGINSETTINGSMIDIController><CurrentLayout width=\"99999999\" height=\"-4\">")
                        + "<LayoutItem x=\"2147483647\" y=\"-2147483648\" w=\"40000\" h=\"60\" t=\"1\"/>"
                        + "<LayoutItem x=\"9000\" y=\"300\" w=\"36\" h=\"10000\" t=\"2\"/>"
                        + "</CurrentLayout></PLUGINSETTINGSMIDIController>";
    const auto text = "<FILTERGRAPH>" + DocumentFixture::blockFilter (1, "c1", "MIDI Controller", "MIDI Generator", stateXml) + "</FILTERGRAPH>";
    ASSERT_TRUE (f.open (*f.doc, f.writeFile ("controller.ndg", text)).wasOk());
    auto& block = dynamic_cast<MIDIController&> (*f.doc->getGraph().getNodeForUuid ("c1", false, false, {})->getProcessor());

    EXPECT_EQ (block.getSurfaceWidth(), Layout::maxSide);
    EXPECT_EQ (block.getSurfaceHeight(), 0);
    ASSERT_EQ (block.getItems().size(), 2);
    const auto& far = block.getItems()[0];
    // The numbers are limited one by one: x goes down to 10000, y up to 0, w down to 10000. Place
    // and size together can still reach beyond the surface, here to 20000.
    EXPECT_EQ (juce::Rectangle<int> (far.x, far.y, far.w, far.h), juce::Rectangle<int> (Layout::maxSide, 0, Layout::maxSide, 60));
    const auto& real = block.getItems()[1];
    EXPECT_EQ (juce::Rectangle<int> (real.x, real.y, real.w, real.h), juce::Rectangle<int> (9000, 300, 36, 10000)) << "in range: as saved";

    // Each setting the block refused is one line, whatever number of controls said it.
    const juce::StringArray expected {
        "MIDI Controller: the value \"99999999\" of \"width\" in the file was not a whole number from 0 to 10000; kept 10000",
        "MIDI Controller: the value \"-4\" of \"height\" in the file was not a whole number from 0 to 10000; kept 0",
        "MIDI Controller: the value \"2147483647\" of \"x\" in the file was not a whole number from 0 to 10000; kept 10000",
        "MIDI Controller: the value \"-2147483648\" of \"y\" in the file was not a whole number from 0 to 10000; kept 0",
        "MIDI Controller: the value \"40000\" of \"w\" in the file was not a whole number from 0 to 10000; kept 10000" };
    // The arrays are compared in order: the surface's size first, then the settings of the
    // control.
    EXPECT_EQ (f.doc->getLastLoadProblems(), expected);

    // The editor opens on it within its limits, the far control at its edge.
    MIDIControllerEditor editor (block);
    // The block has a height of 0, yet the editor opens 160 high. It has a smallest height of its
    // own, while its width may reach the full limit.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, Layout::maxSide, 160));
    ASSERT_EQ (editor.getControls().size(), 2);
    EXPECT_EQ (editor.getControls()[0]->getBounds(), juce::Rectangle<int> (Layout::maxSide, 0, Layout::maxSide, 60));
}

TEST (MIDIControllerBlock, TheIncomingCopyIsBoundedAndKeptOnlyForAnOpenEditor)
{
    FamilyRig rig ("MIDI Controller", RunSetup { 48000.0, 256 });
    auto& block = rig.blockAs<MIDIController>();
    // One message a sample, with the remainder keeping the data byte within 0..127. Nothing takes
    // them out during the render, so the queue towards the editor has to overflow.
    for (int k = 0; k < 5000; ++k)
        rig.sendMidi (0, { 0xb0, 7, (juce::uint8) (k % 128) }, k);
    block.editorOpened();
    rig.render (5000 + 256);
    int taken = 0;
    block.takeIncoming ([&taken] (const juce::uint8*, int) { ++taken; });
    // Messages that did not fit are counted, so taken and dropped together must give all that came
    // in.
    EXPECT_EQ (taken + block.getNumIncomingDropped(), 5000);
    EXPECT_LT (taken, 5000) << "the queue is bounded";
    block.editorClosed();

    // Times go on from samplesRun, the samples rendered so far. The editor is closed by now, so
    // this message must not be queued.
    rig.sendMidi (0, { 0xb0, 7, 1 }, rig.samplesRun + 1);
    rig.render (256);
    taken = 0;
    block.takeIncoming ([&taken] (const juce::uint8*, int) { ++taken; });
    EXPECT_EQ (taken, 0);
}

TEST (MIDIControllerBlock, LayoutsLiveInTheLibraryAndTheLastOfANameWins)
{
    TempSettings settings;
    // The name A occurs twice. The later entry replaces the earlier one as a whole: the size
    // checked below is the default 480 by 200, with nothing left of the first entry's width 700.
    settings.user().setValue (MIDIController::libraryKey,
                              "<Layouts><Layout LayoutName=\"A\" Width=\"700\"><LayoutItem t=\"1\"/></Layout>"
                              "<Layout LayoutName=\"A\"><LayoutItem t=\"2\"/><LayoutItem t=\"3\"/></Layout></Layouts>");
    MIDIController block;
    block.setContext (&settings.settings);
    auto& library = block.getLibrary();
    library.reload (&settings.settings);
    ASSERT_EQ (library.getNames(), juce::StringArray ("A"));
    EXPECT_EQ (library["A"].items.size(), 2);
    EXPECT_EQ (library["A"].width, 480);
    EXPECT_EQ (library["A"].height, 200);

    // This block has a library of its own on the same settings. The first library was loaded
    // before B was saved, so saving C must add to what the settings hold now; writing back its
    // older list would lose B. A, B and C make the three children.
    MIDIController other;
    other.setContext (&settings.settings);
    Layout small;
    small.width = 640;
    other.getLibrary().save ("B", small, &settings.settings);
    library.save ("C", small, &settings.settings);
    const auto written = settings.user().getXmlValue (MIDIController::libraryKey);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getNumChildElements(), 3) << "another block's layout stays";
    EXPECT_EQ (written->getChildElement (0)->getAttributeName (0), "LayoutName");
}

//==============================================================================
struct ControllerEditorRig
{
    // Holds a block, its settings and an editor on it. The block gets the settings before the
    // editor is made, so the editor finds them in place. Tests that give the block items
    // afterwards make a fresh editor.
    ControllerEditorRig() : rig ("MIDI Controller", RunSetup { 48000.0, 256 })
    {
        block().setContext (&settings.settings);
        editor = std::make_unique<MIDIControllerEditor> (block());
    }

    MIDIController& block() { return rig.blockAs<MIDIController>(); }

    // triggerClick posts the click as a message instead of acting at once, so pending messages are
    // delivered before the caller checks anything.
    void click (juce::Button& button)
    {
        button.triggerClick();
        deliverPendingMessages();
    }

    /** On the desktop, where the pointer can reach it (the Desktop suites run alone). */
    void show()
    {
        // Throwing ends the calling test here, before it sends pointer input that has no window to
        // arrive at.
        if (! hasDisplay())
            throw std::runtime_error ("needs a display");
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        // The window can come up some time after setVisible, so the rig waits until the editor is
        // showing and has a peer.
        pumpUntil ([this] { return editor->isShowing() && editor->getPeer() != nullptr; });
    }

    void type (juce::TextEditor& field, const juce::String& text)
    {
        field.setText (text, true);
        deliverPendingMessages();   // the field tells of its change asynchronously
    }

    // Returns the bytes of the messages generated since the record was last cleared. It renders
    // two blocks of 256 samples so that queued messages come out, then clears the record, so a
    // second call returns newer messages only. Rendering also moves samplesRun on, which matters
    // to a test that schedules input.
    std::vector<std::vector<juce::uint8>> sent()
    {
        rig.render (512);
        std::vector<std::vector<juce::uint8>> bytes;
        for (auto& e : rig.midiOut (0))
            bytes.push_back (e.bytes);
        rig.clearRecorded();
        return bytes;
    }

    // The order matters: members are destroyed from last to first. The editor goes before the
    // block it works on, and the block, held by rig, before the settings it was given a pointer
    // to.
    TempSettings settings;
    FamilyRig rig;
    std::unique_ptr<MIDIControllerEditor> editor;
};

TEST (MIDIControllerEditor, ANewBlockOpensAt640AndStoresItsSize)
{
    ControllerEditorRig r;
    // A new block has a surface 480 wide. The editor opens wider and stores its own width, which
    // is why the block itself reads 640 afterwards.
    EXPECT_EQ (r.editor->getWidth(), 640);
    EXPECT_EQ (r.editor->getHeight(), 200);
    EXPECT_EQ (r.block().getSurfaceWidth(), 640);
    EXPECT_FALSE (r.editor->isEditMode());
    // Load is shown in play mode, while Add waits for edit mode.
    EXPECT_TRUE (r.editor->getButton ("Load").isVisible());
    EXPECT_FALSE (r.editor->getButton ("Add").isVisible());
    EXPECT_EQ (r.editor->getLayoutBox().getTextWhenNoChoicesAvailable(), "(no saved layouts)");
}

TEST (MIDIControllerEditor, PlayModeSendsAndEditModeSelects)
{
    ControllerEditorRig r;
    r.block().setItems ({ control (LayoutItem::toggleButton, 11, 0, 3, 20, 100, 20), control (LayoutItem::momentaryButton, 13, 1, 4) });
    // The rig made its editor on an empty block, so another is made to get controls for these
    // items. The new editor is constructed before the old one is destroyed, so for a moment the
    // block has two.
    r.editor = std::make_unique<MIDIControllerEditor> (r.block());
    auto& toggle = *r.editor->getControls()[0];
    auto& momentary = *r.editor->getControls()[1];
    EXPECT_FALSE (toggle.getButton()->getToggleState()) << "v 20 is off";

    // The toggle goes between the ends of its range: the first click sends 100, the second 20. The
    // momentary button sends its maximum on both clicks and nothing for letting go.
    r.click (*toggle.getButton());
    r.click (*toggle.getButton());
    r.click (*momentary.getButton());
    r.click (*momentary.getButton());
    EXPECT_EQ (r.sent(), (std::vector<std::vector<juce::uint8>> { { 0xb0, 3, 100 }, { 0xb0, 3, 20 }, { 0xd1, 127 }, { 0xd1, 127 } }));
    EXPECT_EQ (r.block().getItems()[0].v, 20) << "the item keeps the value";

    // An incoming CC moves a fader without sending anything.
    r.editor->addControl (LayoutItem::fader);
    auto& fader = *r.editor->getControls()[2];
    // Two controls were there already and the new one gets number 2, although the others use 3 and
    // 4.
    EXPECT_EQ (fader.getItem().cc, 2);
    EXPECT_EQ (fader.getItem().label, "CC2");
    r.rig.sendMidi (0, { 0xb0, 2, 99 }, r.rig.samplesRun + 3);
    r.rig.render (256);
    // Incoming messages wait in the block until the editor takes them, so the test asks for that
    // directly.
    r.editor->applyIncoming();
    EXPECT_EQ (fader.getValue(), 99);
    // A fader moved by incoming MIDI must stay quiet, or a device wired both ways would get its
    // own messages back.
    EXPECT_TRUE (r.sent().empty());

}

TEST (DesktopMIDIControllerEditor, InEditModeAPressSelectsInsteadOfPlaying)
{
    ControllerEditorRig r;
    r.block().setItems ({ control (LayoutItem::toggleButton, 11, 0, 3, 20, 100, 20) });
    r.editor = std::make_unique<MIDIControllerEditor> (r.block());
    r.show();
    auto& toggle = *r.editor->getControls()[0];
    r.editor->setEditMode (true);
    // If this press also played the toggle, it would be on afterwards, and the press in play mode
    // below would send 20 instead of 100.
    UserInput::click (toggle, { 10, 10 });
    deliverPendingMessages();
    EXPECT_EQ (r.editor->getSelected(), &toggle);
    EXPECT_TRUE (r.sent().empty());
    EXPECT_TRUE (r.editor->getTypeBox().isVisible());
    // The ids in the type box are the values of s, so no table is needed between the two.
    EXPECT_EQ (r.editor->getTypeBox().getSelectedId(), 11);

    r.editor->setEditMode (false);
    UserInput::click (toggle, { 10, 10 });
    deliverPendingMessages();
    EXPECT_EQ (r.sent(), (std::vector<std::vector<juce::uint8>> { { 0xb0, 3, 100 } })) << "in play mode the same press plays";
}

TEST (DesktopMIDIControllerEditor, InPlayModeAFaderFollowsThePointerAndAClickSetsIt)
{
    // A fader one pixel per step tall (its bar fills it) and a knob beside it.
    auto fader = control (LayoutItem::fader, 11, 0, 7, 94);
    fader.x = 20; fader.y = 20; fader.w = 40; fader.h = 127;
    auto knob = control (LayoutItem::knob, 11, 0, 8, 64);
    knob.x = 100; knob.y = 20; knob.w = 80; knob.h = 80;

    ControllerEditorRig r;
    r.block().setItems ({ fader, knob });
    r.block().setSurfaceSize (640, 220);
    r.editor = std::make_unique<MIDIControllerEditor> (r.block());
    r.show();
    auto& faderControl = *r.editor->getControls()[0];
    auto& knobControl = *r.editor->getControls()[1];
    // Heights count from the top, so the value falls as y grows. With a height of 127 the formula
    // comes down to 127 - y: a click at 30 stands for 97 and one at 110 for 17.
    const auto pixelValue = [&faderControl] (int y)   // the value the fader stands for at a height
    {
        return juce::jlimit (0, 127, juce::roundToInt (127.0 * (1.0 - y / (double) faderControl.getHeight())));
    };
    // Looks for a label being edited among the control's children and, one level down, inside its
    // sliders, since a JUCE slider keeps its value box as a child label.
    const auto editingValueBox = [] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child); box != nullptr && box->isBeingEdited())
                return true;
        for (auto* child : c.getChildren())
            if (auto* slider = dynamic_cast<juce::Slider*> (child))
                for (auto* inner : slider->getChildren())
                    if (auto* box = dynamic_cast<juce::Label*> (inner); box != nullptr && box->isBeingEdited())
                        return true;
        return false;
    };

    // A click sets the value the pointer stands at; a drag moves the value from where it was,
    // up raising it, one step a pixel (the fader is as tall as its range), never past its ends.
    struct Gesture { const char* what; int fromY, toY; };
    // The gestures build on each other. From 94 the clicks give 97 and 17; the drags then give
    // about 17 + 50 = 67 and 67 - 40 = 27. 27 + 150 is held at 127, 127 - 190 at 0, and the last
    // drag ends near 20.
    const Gesture gestures[] {
        { "a click near the top", 30, 30 },
        { "a click near the bottom", 110, 110 },
        { "a drag up 50 px", 100, 50 },
        { "a drag down 40 px", 40, 80 },
        { "a drag up past the top", 120, -30 },
        { "a drag down past the bottom", 10, 200 },
        { "a drag up 20 px from the bottom", 60, 40 },
    };
    for (auto& g : gestures)
    {
        SCOPED_TRACE (g.what);
        const auto before = faderControl.getValue();
        // With equal heights the pointer does not move between press and release, which makes this
        // a plain click.
        UserInput::drag (faderControl, { 20, g.fromY }, { 20, g.toY });
        deliverPendingMessages();
        const auto value = faderControl.getValue();
        if (g.fromY == g.toY)
            EXPECT_EQ (value, pixelValue (g.toY));
        else   // within a step of it: the pixels of the press and the drag are whole
            EXPECT_NEAR (value, juce::jlimit (0, 127, before + (g.fromY - g.toY)), 1);
        EXPECT_FALSE (editingValueBox (faderControl)) << "playing never opens the value box";
        // sent() clears the record as well, so the last message belongs to this gesture and not to
        // an earlier one. The check for an empty list comes before back(), which needs an element.
        const auto sent = r.sent();
        ASSERT_FALSE (sent.empty());
        EXPECT_EQ (sent.back(), (std::vector<juce::uint8> { 0xb0, 7, (juce::uint8) value })) << "the value shown is the value sent";
    }

    // The knob turns up when dragged to the right, down to the left.
    const auto before = knobControl.getValue();
    // Both drags stay at height 40, so sideways movement alone turns the knob. The second result
    // is compared with the value after the first drag, as the two differ in length: 50 pixels
    // right, then 30 left.
    UserInput::drag (knobControl, { 40, 40 }, { 90, 40 });
    EXPECT_GT (knobControl.getValue(), before);
    const auto up = knobControl.getValue();
    UserInput::drag (knobControl, { 40, 40 }, { 10, 40 });
    EXPECT_LT (knobControl.getValue(), up);
    EXPECT_FALSE (editingValueBox (knobControl));
}

TEST (MIDIControllerEditor, ThePropertyRowEditsTheSelectedControlWithinRange)
{
    ControllerEditorRig r;
    r.editor->setEditMode (true);
    // Five controls come first, so the fader's number is 5. Adding a control also selects it,
    // which is how the fader is picked up below.
    for (int i = 0; i < 5; ++i)
        r.editor->addControl (LayoutItem::knob);
    r.editor->addControl (LayoutItem::fader);
    auto& fader = *r.editor->getSelected();
    EXPECT_EQ (fader.getItem().cc, 5);
    EXPECT_EQ (fader.getItem().label, "CC5");

    struct Step { const char* field; const char* typed; const char* shown; int ch, cc, minv, maxv; };
    // A row gives the whole state after its step, and the steps build on each other, so they
    // cannot be reordered alone. The channel is shown from 1 and stored from 0: 20 is limited to
    // 16 and stored as 15.
    const Step steps[] {
        { "Ch:", "0", "1", 0, 5, 0, 127 },
        { "Ch:", "20", "16", 15, 5, 0, 127 },
        { "Ch:", "", "", 15, 5, 0, 127 },          // emptied while typing: the channel stays
        { "Num:", "300", "127", 15, 127, 0, 127 },
        { "Max value:", "80", "80", 15, 127, 0, 80 },
        { "Min value:", "90", "90", 15, 127, 0, 80 },   // not below the maximum: not applied
        { "Min value:", "9", "9", 15, 127, 9, 80 },
    };
    for (auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.field) + " " + s.typed);
        auto& field = r.editor->getField (s.field);
        r.type (field, s.typed);
        EXPECT_EQ (field.getText(), s.shown);
        // The fader was added last, so it is the last item. It is read from the block again at
        // each step, which checks what is stored and not what the field shows.
        const auto item = r.block().getItems().getLast();
        EXPECT_EQ (item.ch, s.ch);
        EXPECT_EQ (item.cc, s.cc);
        EXPECT_EQ (item.minv, s.minv);
        EXPECT_EQ (item.maxv, s.maxv);
    }
    // The limits typed into the row reach the slider too, so its range agrees with the stored
    // item.
    EXPECT_EQ (fader.getSlider()->getMinimum(), 9.0);
    EXPECT_EQ (fader.getSlider()->getMaximum(), 80.0);

    r.type (r.editor->getField ("Label:"), "Volume");
    EXPECT_EQ (r.block().getItems().getLast().label, "Volume");
    // The notification is synchronous, so the change has been handled by the time the next line
    // reads the item.
    r.editor->getTypeBox().setSelectedId (14, juce::sendNotificationSync);
    EXPECT_EQ (r.block().getItems().getLast().s, 14);

    // Backspace in a field edits the text; on the surface it deletes the control.
    auto& label = r.editor->getField ("Label:");
    label.grabKeyboardFocus();
    // The key is handed to the field first and to the editor afterwards, which keeps the two cases
    // apart. The editor's result tells whether it used the key.
    label.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
    EXPECT_EQ (r.block().getItems().size(), 6);
    // The fader reference stands for the control removed here, so it must not be used from this
    // line on.
    EXPECT_TRUE (r.editor->keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (r.block().getItems().size(), 5);
    EXPECT_EQ (r.editor->getSelected(), nullptr);
    EXPECT_FALSE (r.editor->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey))) << "nothing selected";

    r.click (r.editor->getButton ("Clear"));
    EXPECT_TRUE (r.block().getItems().isEmpty());
}

TEST (DesktopMIDIControllerEditor, DraggingSnapsToTheGridAndTheHandleResizes)
{
    // The grid begins at 2 and not at 0: 5 goes back to 2, and so does -3, which brings a control
    // dragged past the edge back onto the surface.
    EXPECT_EQ (SurfaceControl::snap (37), 34);
    EXPECT_EQ (SurfaceControl::snap (5), 2);
    EXPECT_EQ (SurfaceControl::snap (-3), 2);

    ControllerEditorRig r;
    r.editor->setSize (800, 400);
    r.show();
    r.editor->setEditMode (true);
    r.click (r.editor->getButton ("Use grid"));
    r.editor->addControl (LayoutItem::fader);
    auto& fader = *r.editor->getSelected();
    // Reads the block anew at each call, so item() gives what is stored now and not a copy from
    // before a drag.
    const auto& item = [&r] { return r.block().getItems().getLast(); };

    // Aimed at the surface, which stays where it is while the control moves under the pointer.
    auto& surface = r.editor->getSurface();
    const auto at = [&fader] (int dx, int dy) { return fader.getPosition() + juce::Point<int> (dx, dy); };
    // Both points are worked out before the drag starts, from the place the fader has then. Moving
    // it by 35 and 20 pixels leaves it on the grid at 34 and 18.
    UserInput::drag (surface, at (5, 5), at (5 + 35, 5 + 20));
    EXPECT_EQ (fader.getX(), 34);
    EXPECT_EQ (fader.getY(), 18);
    EXPECT_EQ (item().x, 34);

    // Gives a point 6 pixels in from the handle's corner, plus an offset. It follows the fader's
    // present place and size, so it still finds the handle after a move or a resize.
    const auto handle = [&fader] (int dx, int dy) { return fader.getPosition() + fader.getHandle().getPosition() + juce::Point<int> (6 + dx, 6 + dy); };
    UserInput::drag (surface, handle (0, 0), handle (13, 3));
    EXPECT_EQ (fader.getWidth(), 44);
    EXPECT_EQ (fader.getHeight(), 60);
    // 44 - 100 and 60 - 100 would be negative; the size stops at 8 by 8, so a control cannot be
    // shrunk to nothing.
    UserInput::drag (surface, handle (0, 0), handle (-100, -100));
    EXPECT_EQ (fader.getWidth(), 8);
    EXPECT_EQ (fader.getHeight(), 8);
    EXPECT_EQ (item().w, 8);
    EXPECT_EQ (item().x, 34) << "resizing keeps the place";

    // The shape decides the slider's direction: wider than tall makes it horizontal, taller than
    // wide vertical.
    fader.setSize (100, 40);
    EXPECT_EQ (fader.getSlider()->getSliderStyle(), juce::Slider::LinearBar);
    fader.setSize (40, 100);
    EXPECT_EQ (fader.getSlider()->getSliderStyle(), juce::Slider::LinearBarVertical);

    fader.setColour (juce::Colour (0xff336699));
    EXPECT_EQ (item().c, 0xff336699u) << "a chosen colour reaches the item";
}

TEST (MIDIControllerEditor, LayoutsSaveAndLoadWithTheirSize)
{
    ControllerEditorRig r;
    r.editor->setEditMode (true);
    r.editor->addControl (LayoutItem::knob);
    r.editor->addControl (LayoutItem::toggleButton);
    r.editor->setEditMode (false);
    r.editor->setSize (900, 400);
    // No saved layout stands behind this text yet; Save takes the name from the box.
    r.editor->getLayoutBox().setText ("Stage", juce::dontSendNotification);
    r.click (r.editor->getButton ("Save"));
    EXPECT_EQ (r.editor->getLayoutBox().getSelectedId(), 1);

    r.editor->setEditMode (true);
    r.click (r.editor->getButton ("Clear"));
    r.editor->setEditMode (false);
    // A size other than the saved one, so the 900 by 400 checked below can come only from loading.
    r.editor->setSize (700, 300);
    // Chosen without a notification, so it is the Load button that brings the layout in and not
    // the choice itself.
    r.editor->getLayoutBox().setSelectedId (1, juce::dontSendNotification);
    r.click (r.editor->getButton ("Load"));
    EXPECT_EQ (r.editor->getWidth(), 900);
    EXPECT_EQ (r.editor->getHeight(), 400);
    EXPECT_EQ (r.block().getItems().size(), 2);
    EXPECT_EQ (r.editor->getControls().size(), 2);

    // Removing the single saved layout empties the list and the text, so the box does not go on
    // naming a layout that is gone.
    r.click (r.editor->getButton ("Remove"));
    EXPECT_EQ (r.editor->getLayoutBox().getNumItems(), 0);
    EXPECT_TRUE (r.editor->getLayoutBox().getText().isEmpty());
}

TEST (DesktopMIDIControllerEditor, PicturesOfBothModes)
{
    ControllerEditorRig r;
    r.block().setItems ({});
    juce::Array<LayoutItem> items;
    const int kinds[] { 1, 1, 2, 2, 3, 4 };
    for (int i = 0; i < 6; ++i)
    {
        // Values rise from 40 to 40 + 15 * 5 = 115, so the controls are drawn at different
        // positions. x runs from 10 to 360, inside the width of 640.
        auto item = control (kinds[i], 11, 0, i, 40 + 15 * i);
        item.x = 10 + i * 70;
        item.y = 10;
        item.c = juce::Colour::fromHSV ((float) i / 6.0f, 0.7f, 0.9f, 1.0f).getARGB();
        items.add (item);
    }
    r.block().setItems (items);
    r.block().setSurfaceSize (640, 220);
    r.editor = std::make_unique<MIDIControllerEditor> (r.block());
    r.show();
    // The test checks that the picture could be written, not what it shows.
    EXPECT_TRUE (writePng (r.editor->createComponentSnapshot (r.editor->getLocalBounds()),
                           getPictureFolder().getChildFile ("mapping_midi_controller_play.png")));
    r.editor->setEditMode (true);
    // In edit mode a press selects, so the second picture is taken with a control selected.
    UserInput::click (*r.editor->getControls()[2], { 5, 5 });
    deliverPendingMessages();
    EXPECT_TRUE (writePng (r.editor->createComponentSnapshot (r.editor->getLocalBounds()),
                           getPictureFolder().getChildFile ("mapping_midi_controller_edit.png")));
}

} // namespace
} // namespace deduvave::test
