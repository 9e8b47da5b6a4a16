// The Button: made by name, its modes worked through the real graph by input events, the
// inspector's "Value", the refused Low/High, a new wire, saved state (the pair in any order, a
// hand-written project), the Alt-press, its editor under the mouse (momentary, latch, toggle,
// untouchable), the label and the switch faces, and the audio thread's changes reaching the
// message thread without being sent twice. Pictures go to build/look/.
#include "blocks/panel/PanelButton.h"
#include "blocks/panel/PanelButtonEditor.h"
#include "catalogue/BlockCatalogue.h"
#include "document/DocumentFixture.h"
#include "document/GraphHolderDocument.h"
#include "engine/block/CustomActions.h"
#include "engine/threads/ThreadChecks.h"
#include "look/LookTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/Display.h"
#include "support/FamilyRig.h"
#include "support/MessagePump.h"
#include "support/UserInput.h"
#include "inspector/PropertyListBuilder.h"
#include "ui/structure/BlockGestureOf.h"

#include <thread>

namespace deduvave::test
{
namespace buttontest
{

// The rig is needed just for its format and is gone when this returns, so the button belongs to no
// graph and nothing renders it. That is enough for properties, state and editors; a test that
// checks what is sent uses ButtonRig. The result is null if the block made is not a PanelButton.
std::unique_ptr<PanelButton> newButton()
{
    FamilyRig rig;
    auto instance = rig.format.createInstance ("Button", {}, 48000.0, 256);
    return std::unique_ptr<PanelButton> (dynamic_cast<PanelButton*> (instance.release()));
}

/** Lets an editor hear of property changes: a bound Value relays its change with a message of
    its own, so the deliveries take more than one round. */
void settleButton()
{
    for (int round = 0; round < 3; ++round)
        deliverPendingMessages();
}

// createEditor hands over a raw pointer that the caller must own. The editor refers to its button
// until it is destroyed, so declare the button first and the editor after it.
std::unique_ptr<PanelButtonEditor> editorFor (PanelButton& button)
{
    return std::unique_ptr<PanelButtonEditor> (dynamic_cast<PanelButtonEditor*> (button.createEditor()));
}

/** A rig with one Button, its mode set, rendered past the first block (which sends the value to
    the new wire) and cleared. */
struct ButtonRig
{
    // Clearing after the first render leaves just what the test itself causes. The timeline is not
    // reset, though: an event must be placed relative to rig.samplesRun, not to 0. The rig is also
    // declared before the reference, because the reference is taken from it during construction.
    ButtonRig (const RunSetup& s, int mode)
        : rig ("Button", s, [mode] (FamilyRig& r) { r.block->setProperty ("Mode", mode, true); }),
          button (rig.blockAs<PanelButton>())
    {
        rig.render (s.samples (0.01));
        rig.clearRecorded();
    }

    FamilyRig rig;
    PanelButton& button;
};

// Wraps attribute text in the elements the block's saved state uses and packs it as a binary blob
// for setStateInformation. The text must be well-formed attributes, since the parsed element is
// used straight away.
juce::MemoryBlock buttonState (const juce::String& properties)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<PLUGINSETTINGSButton><PROPERTIES " + properties
                                                            + "/></PLUGINSETTINGSButton>"), blob);
    return blob;
}

TEST (PanelButton, MadeByNameWithItsPinsAndProperties)
{
    auto button = newButton();
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getName(), "Button");
    EXPECT_EQ (button->getPluginDescriptionX().category, "Panel");
    EXPECT_NE (BlockCatalogue::findRow ("Button"), nullptr);
    // None of the counts can be negative, so a sum of 0 proves that all four are 0.
    EXPECT_EQ (button->getNumMidiIns() + button->getNumMidiOuts() + button->getNumAudioIns() + button->getNumAudioOuts(), 0);
    EXPECT_EQ (button->getInputPinNames(), juce::StringArray ("Value Input"));
    EXPECT_EQ (button->getOutputPinNames(), juce::StringArray ("Value Output"));
    EXPECT_EQ (button->getOutputPinLabels(), juce::StringArray ("ValueOut"));
    EXPECT_TRUE (button->isCompactViewDefault());
    EXPECT_FALSE (button->acceptsMidi() || button->producesMidi());

    struct Row { const char* name; juce::var value; };
    for (const auto& r : { Row { "High", 127 }, Row { "Low", 0 }, Row { "Value", 0 }, Row { "Mode", 0 },
                           Row { "Touchable", true }, Row { "FaceStyle", juce::String::repeatedString ("0", 32) },
                           Row { "Colour", "0" }, Row { "ShowLabel", true }, Row { "ShowValue", false } })
    {
        // Values are compared as text so that one table can hold numbers, switches and strings;
        // the type is checked on its own two lines down. Colour is still "0" here because no
        // editor has been made: creating one writes a real colour into it.
        const auto v = button->getProperty (r.name);
        EXPECT_EQ (v.toString(), r.value.toString()) << r.name;
        EXPECT_EQ (v.isInt() || v.isBool() || v.isString(), true) << r.name;
    }

    PropertyListBuilder rows;
    button->createPropertyEditors (rows, nullptr);
    juce::StringArray names;
    for (auto* row : rows)
        names.add (row->getName());
    // The look too: the Properties page shows the block's rows, as the editor does.
    EXPECT_EQ (names, juce::StringArray ({ "Value", "Low", "High", "Mode", "Face style", "Colour", "Show label", "Show value", "Touchable" }));
    EXPECT_EQ (button->getCustomActions().labelHook(), "0");
}

// An input at or above High sends High, so 200 comes out as 127. One at or below Low sends Low in
// modes 1 and 2, and nothing in mode 0. Anything strictly between is ignored without rounding,
// which is why 126.9 sends nothing.
TEST (PanelButton, InputEventsWorkTheButtonByMode)
{
    // Low 0, High 127: what one input event sends, in each mode.
    struct Case { double in; int mode; bool sends; double out; };
    const Case cases[] {
        { 50, 0, false, 0 },   { 50, 1, false, 0 },   { 50, 2, false, 0 },
        { 126.9, 0, false, 0 }, { 126.9, 1, false, 0 }, { 126.9, 2, false, 0 },
        { 127, 0, true, 127 }, { 200, 1, true, 127 }, { 127, 2, true, 127 },
        { 0, 0, false, 0 },    { -5, 0, false, 0 },
        { 0, 1, true, 0 },     { -5, 2, true, 0 },
    };
    forEachSetup (RunSetup::matrix(), [&] (const RunSetup& s)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.in) + " in mode " + juce::String (c.mode));
            // Each case gets a new rig, so the value starts at 0 and no earlier case can affect
            // the outcome.
            ButtonRig b (s, c.mode);
            // A quarter of a second into the half second rendered below puts the event well inside
            // the run, with time left for a wrong extra event to show up.
            const auto at = b.rig.samplesRun + s.samples (0.25);
            b.rig.sendValue (0, c.in, at);
            b.rig.render (s.samples (0.5));
            EXPECT_EVENTS (b.rig.stepped (c.sends ? std::vector<FamilyRig::Caused> { { at, c.out } } : std::vector<FamilyRig::Caused> {}),
                           b.rig.valueOut (0));
        }

        // Three 127 in one block: three events, though the value changed once.
        ButtonRig b (s, 1);
        const auto at = b.rig.samplesRun + s.samples (0.25);
        b.rig.sendValues (0, { { at, 127 }, { at, 127 }, { at, 127 } });
        b.rig.render (s.samples (0.5));
        EXPECT_EVENTS (b.rig.stepped ({ { at, 127 }, { at, 127 }, { at, 127 } }), b.rig.valueOut (0));
        // The value is level, but each input event is answered by its own output event. Sending
        // just on a change would have given one event here instead of three.
        EXPECT_EQ (b.button.getCurrentValue(), 127.0);
    });
}

TEST (PanelButton, TheInspectorsValueLowAndHigh)
{
    // "Value" inside Low..High is shown, not sent; at or outside it is sent once, unclamped.
    struct Case { double typed; bool sends; };
    // Unlike an input event, a typed value is not pulled to the limit: 300 is both held and sent
    // as 300, where 200 on the input pin comes out as 127.
    for (const auto& c : { Case { 60, false }, Case { 127, true }, Case { 300, true }, Case { -1, true } })
    {
        SCOPED_TRACE (c.typed);
        ButtonRig b ({}, 0);
        b.button.setProperty ("Value", c.typed, true);
        EXPECT_EQ (b.button.getCurrentValue(), c.typed);
        b.rig.render (512);
        EXPECT_EQ (valuesOf (b.rig.valueOut (0)), c.sends ? std::vector<double> { c.typed } : std::vector<double> {});
    }

    // A Low at or above High, or a High at or below Low, is refused and written back as a double.
    auto button = newButton();
    button->setProperty ("Low", 127, true);
    EXPECT_EQ (button->getLow(), 0.0);
    // The default Low is an int, so finding a double here shows that the refusal really wrote the
    // property back, rather than the member alone keeping its old value.
    EXPECT_TRUE (button->getProperty ("Low").isDouble());
    EXPECT_EQ ((double) button->getProperty ("Low"), 0.0);
    button->setProperty ("High", -1, true);
    EXPECT_EQ (button->getHigh(), 127.0);
    EXPECT_TRUE (button->getProperty ("High").isDouble());
    // The order matters, as each change is checked against the other limit at that moment: Low 10
    // is below High 127, then High 11 is above Low 10.
    button->setProperty ("Low", 10, true);
    button->setProperty ("High", 11, true);
    EXPECT_EQ (button->getLow(), 10.0);
    EXPECT_EQ (button->getHigh(), 11.0);
}

TEST (PanelButton, ANewWireHearsTheValueAndAltPressGivesHighThenLow)
{
    forEachSetup (RunSetup::matrix(), [] (const RunSetup& s)
    {
        FamilyRig rig (s);
        auto& button = rig.make<PanelButton> ("Button");
        auto& sink = rig.add<SinkBlock> (0, 0, 1);
        rig.prepare();
        // 127 is at High, so it is sent at once, and the render that follows lets it leave while
        // no wire exists. What the sink hears later can then come just from the wire being added.
        button.setProperty ("Value", 127, true);
        rig.render (s.samples (0.01));
        rig.wire (button, GraphHarness::value (0), sink, GraphHarness::value (0));
        rig.render (s.samples (0.01));
        EXPECT_EQ (valuesOf (FamilyRig::valuesOf (sink, 0)), std::vector<double> { 127.0 });
    });

    // Alt-press: High in one audio block, Low in the next, in every mode.
    for (int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (mode);
        // With blocks of 64 samples, render (64) is exactly one audio block, so High and Low can
        // be seen apart. The 640 samples at the end are ten more blocks, in which nothing further
        // may come.
        ButtonRig b (RunSetup { 48000.0, 64, false, 1 }, mode);
        b.button.getCustomActions().mouseDownHook (blockGestureOf (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys::altModifier,
                                                                   0.0f, 0.0f, 0.0f, 0.0f, 0.0f, nullptr, nullptr, juce::Time(), {}, juce::Time(), 1, false)));
        b.rig.render (64);
        EXPECT_EQ (valuesOf (b.rig.valueOut (0)), std::vector<double> { 127.0 });
        b.rig.clearRecorded();
        b.rig.render (64);
        EXPECT_EQ (valuesOf (b.rig.valueOut (0)), std::vector<double> { 0.0 });
        b.rig.clearRecorded();
        b.rig.render (640);
        EXPECT_TRUE (b.rig.valueOut (0).empty());
    }
}

TEST (PanelButton, SavedStateComesBackWithItsPairAndItsValue)
{
    // The two limits have to be judged as a pair. Against the defaults 0 and 127, a High of -10
    // taken alone would be refused for lying below Low, and a Low of 200 for lying above High.
    // When the pair itself is impossible, as with High 5 and Low 10, High is taken and Low stays
    // 0. The rows with Value 0 send nothing, even where 0 is at or below Low.
    struct Case { const char* what; const char* properties; double low, high, value; int sent; };
    const Case cases[] {
        { "a pair below the defaults", "High=\"-10\" Low=\"-50\" Value=\"-30\"", -50, -10, -30, 0 },
        { "a pair above the defaults", "High=\"900\" Low=\"200\" Value=\"300\"", 200, 900, 300, 0 },
        { "Low written before High", "Low=\"500\" High=\"600\" Value=\"0\"", 500, 600, 0, 0 },
        { "a value at High is sent once", "High=\"127\" Low=\"0\" Value=\"127\"", 0, 127, 127, 1 },
        { "a value between is not sent", "High=\"127\" Low=\"0\" Value=\"64\"", 0, 127, 64, 0 },
        { "Low above High: Low refused", "High=\"5\" Low=\"10\" Value=\"0\"", 0, 5, 0, 0 },
        { "not numbers", "High=\"x\" Low=\"y\" Value=\"q\"", 0, 127, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ButtonRig b ({}, 0);
        const auto blob = buttonState (c.properties);
        b.button.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (b.button.getLow(), c.low);
        EXPECT_EQ (b.button.getHigh(), c.high);
        // The properties are read as well as the getters, because a refused or unreadable limit
        // must also be put right in what the inspector shows.
        EXPECT_EQ ((double) b.button.getProperty ("Low"), c.low);
        EXPECT_EQ ((double) b.button.getProperty ("High"), c.high);
        EXPECT_EQ (b.button.getCurrentValue(), c.value);
        b.rig.render (512);
        EXPECT_EQ ((int) b.rig.valueOut (0).size(), c.sent);
    }

    // Saved by the block itself; damaged blobs change nothing.
    auto saved = newButton();
    // Low goes first on purpose: -300 is below the default High, and -200 is then above it. The
    // other way round, -200 would be refused against a Low of 0.
    saved->setProperty ("Low", -300, true);
    saved->setProperty ("High", -200, true);
    saved->setProperty ("Mode", 2, true);
    juce::MemoryBlock blob;
    saved->getStateInformation (blob);
    auto restored = newButton();
    restored->setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (restored->getLow(), -300.0);
    EXPECT_EQ (restored->getHigh(), -200.0);
    EXPECT_EQ (restored->getMode(), 2);
    // Neither half a blob nor four stray bytes can be read as a state, and both must leave the
    // pair restored before them in place.
    restored->setStateInformation (blob.getData(), (int) blob.getSize() / 2);
    restored->setStateInformation ("junk", 4);
    EXPECT_EQ (restored->getLow(), -300.0);
}

TEST (PanelButton, AProjectWrittenByHandBringsTheButtonBack)
{
    DocumentFixture f;
    // The project holds each property as text, so this also covers the conversions: "0" must
    // become a false Touchable and "ff336699" a colour.
    const auto state = juce::String ("<PLUGINSETTINGSButton><PROPERTIES High=\"1\" Low=\"-1\" Value=\"0.5\" Mode=\"2\" ")
                     + "Touchable=\"0\" FaceStyle=\"5092114A-E99D-479F-953C-9602CA668E9D\" Colour=\"ff336699\" "
                     + "ShowLabel=\"0\" ShowValue=\"1\"/></PLUGINSETTINGSButton>";
    const auto text = "<FILTERGRAPH>" + DocumentFixture::blockFilter (1, "b1", "Button", "Panel", state) + "</FILTERGRAPH>";
    ASSERT_TRUE (f.open (*f.doc, f.writeFile ("button.ndg", text)).wasOk()) << f.doc->getLastLoadProblems().joinIntoString ("\n");
    auto* button = dynamic_cast<PanelButton*> (f.doc->getGraph().getNodeForUuid ("b1", false, false, {})->getProcessor());
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getLow(), -1.0);
    EXPECT_EQ (button->getHigh(), 1.0);
    EXPECT_EQ (button->getCurrentValue(), 0.5);
    EXPECT_EQ (button->getMode(), 2);
    EXPECT_FALSE ((bool) button->touchable.getValue());
    EXPECT_EQ (button->blockColour, juce::Colour (0xff336699));

    // The editor must pick up the state that was loaded before it existed. The named face replaces
    // the text face, Touchable 0 disables it, and with the label off and the value on the text is
    // the bare "0.5".
    auto editor = editorFor (*button);
    EXPECT_FALSE (editor->getFace().textFace);
    EXPECT_FALSE (editor->getFace().isEnabled());
    EXPECT_EQ (editor->getFace().getButtonText(), "0.5");
    // Making an editor fills in a colour where none was chosen, so this checks that it leaves a
    // loaded one alone.
    EXPECT_EQ (button->getProperty ("Colour").toString(), "ff336699") << "a chosen colour stays";
}

//==============================================================================
struct ShownButton
{
    // The block size of 64 is tied to nextBlock, which renders 64 samples and relies on that being
    // one audio block.
    explicit ShownButton (int mode)
        : b (RunSetup { 48000.0, 64, false, 1 }, mode)
    {
        show();
    }

    ~ShownButton()
    {
        // The editor goes first, and messages still waiting are then delivered while the button is
        // alive to receive them.
        editor.reset();
        deliverPendingMessages();
    }

    void show()
    {
        editor = editorFor (button);
        editor->setTopLeftPosition (60, 60);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpMessages (30);   // the opened editor settles: nothing says it has
    }

    /** The values the next audio block sends. */
    std::vector<double> nextBlock()
    {
        // Clearing first makes the result the events of this one block, so calls in a row read as
        // a sequence of blocks.
        b.rig.clearRecorded();
        b.rig.render (64);
        return valuesOf (b.rig.valueOut (0));
    }

    // Messages are delivered right after the input so that the mouse handlers have run before the
    // next block is rendered. The point (30, 30) lies inside the 128 by 128 editor.
    void press()    { UserInput::press (*editor, { 30, 30 }); deliverPendingMessages(); }
    void release()  { UserInput::release (*editor, { 30, 30 }); deliverPendingMessages(); }

    // Members are destroyed in reverse order, so the editor goes before the rig that owns its
    // button. The reference is taken from b and has to follow it.
    ButtonRig b;
    PanelButton& button { b.button };
    std::unique_ptr<PanelButtonEditor> editor;
};

TEST (DesktopPanelButton, MomentaryPressesGiveHighThenLowAfterAMoment)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    ShownButton b (0);
    // Drains anything the opening of the editor may have caused, so that the 127 below belongs to
    // the press.
    b.nextBlock();
    b.press();
    EXPECT_EQ (b.editor->getFace().getState(), juce::Button::buttonDown);
    EXPECT_EQ (b.nextBlock(), std::vector<double> { 127.0 });
    b.release();
    EXPECT_EQ (b.nextBlock(), std::vector<double>()) << "the release sends nothing in this mode";
    EXPECT_TRUE (pumpUntil ([&] { return b.editor->getFace().getState() != juce::Button::buttonDown; }, 2000));
    pumpMessages (100);   // time for an early return, which must not come
    // The return to Low spreads over two blocks: the first sends nothing, by its end the value is
    // 0, and the 0 leaves with the second.
    EXPECT_EQ (b.nextBlock(), std::vector<double>()) << "the return happens after the next send";
    EXPECT_EQ (b.button.getCurrentValue(), 0.0);
    EXPECT_EQ (b.nextBlock(), std::vector<double> { 0.0 });

    // Already High (no editor heard it): a press sends High again and starts no return.
    b.editor.reset();
    // No editor exists at this point, so nothing is there to bring the value back down and it
    // stays at High until show() opens a new one. That editor then starts the same two-block
    // return without any press.
    b.button.setValue (127, true);
    b.nextBlock();
    deliverPendingMessages();
    b.show();
    pumpMessages (250);   // the opened editor settles: nothing says it has
    EXPECT_EQ (b.nextBlock(), std::vector<double>());
    EXPECT_EQ (b.nextBlock(), std::vector<double> { 0.0 }) << "an editor opened on High releases it";
}

TEST (DesktopPanelButton, LatchToggleAndUntouchable)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    {
        ShownButton latch (1);
        latch.nextBlock();
        latch.press();
        EXPECT_EQ (latch.nextBlock(), std::vector<double> { 127.0 });
        latch.release();
        // In this mode the release itself sends Low, in the very next block. Momentary mode sends
        // nothing for the release and comes back by itself later.
        EXPECT_EQ (latch.nextBlock(), std::vector<double> { 0.0 });
        EXPECT_NE (latch.editor->getFace().getState(), juce::Button::buttonDown);
    }
    {
        ShownButton toggle (2);
        toggle.nextBlock();
        toggle.press();
        toggle.release();
        // The whole click lies between two blocks, yet a single 127 leaves: this mode changes once
        // per click, and the second click brings the 0.
        EXPECT_EQ (toggle.nextBlock(), std::vector<double> { 127.0 });
        EXPECT_TRUE (toggle.editor->getFace().getToggleState());
        toggle.press();
        toggle.release();
        EXPECT_EQ (toggle.nextBlock(), std::vector<double> { 0.0 });
        EXPECT_FALSE (toggle.editor->getFace().getToggleState());
    }
    {
        ShownButton untouchable (1);
        untouchable.button.setProperty ("Touchable", false, true);
        // The editor learns of the property through a message, so it must be delivered before the
        // press or the mouse would still work.
        deliverPendingMessages();
        untouchable.nextBlock();
        untouchable.press();
        untouchable.release();
        EXPECT_EQ (untouchable.nextBlock(), std::vector<double>());
        untouchable.button.setValue (127, true);
        EXPECT_EQ (untouchable.nextBlock(), std::vector<double> { 127.0 }) << "the block still works";
    }
}

TEST (PanelButtonEditor, SizeRowsLabelColoursAndFaces)
{
    auto button = newButton();
    auto editor = editorFor (*button);
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->isPanelEditor());
    EXPECT_EQ (editor->getWidth(), 128);
    EXPECT_EQ (editor->getHeight(), 128);
    EXPECT_EQ (editor->getFace().getBounds(), editor->getLocalBounds());
    EXPECT_FALSE (editor->getFace().getWantsKeyboardFocus());
    // A new button holds "0" here. Making the editor replaced it with eight hex digits whose
    // leading ff means opaque.
    const auto colourText = button->getProperty ("Colour").toString();
    EXPECT_TRUE (colourText.length() == 8 && colourText.startsWith ("ff")) << colourText;

    {
        PropertyListBuilder rows;
        editor->createPropertyEditors (rows, nullptr);
        juce::StringArray names;
        for (auto* row : rows)
            names.add (row->getName());
        EXPECT_EQ (names, juce::StringArray ({ "Value", "Low", "High", "Mode", "Face style", "Colour", "Show label", "Show value", "Touchable" }));
    }

    // The label: name, " = ", value, as shown.
    struct Case { bool label, value; const char* text; };
    button->setProperty ("displayName", "Start", true);
    button->setValue (127, false);
    // The separator appears just when both parts are shown, so neither "Start = " nor " = 127" may
    // ever be seen.
    for (const auto& c : { Case { true, true, "Start = 127" }, Case { false, true, "127" }, Case { false, false, "" },
                           Case { true, false, "Start" } })
    {
        button->setProperty ("ShowLabel", c.label, true);
        button->setProperty ("ShowValue", c.value, true);
        settleButton();
        EXPECT_EQ (editor->getFace().getButtonText(), juce::String (c.text)) << c.label << c.value;
    }

    // Colours: on is the block colour, off a third of it.
    button->setProperty ("Colour", "ff9060c0", true);
    settleButton();
    EXPECT_EQ (editor->getFace().findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff9060c0));
    // Each channel is divided by three and alpha is kept: 0x90 becomes 0x30, 0x60 becomes 0x20 and
    // 0xc0 becomes 0x40.
    EXPECT_EQ (editor->getFace().findColour (juce::TextButton::buttonColourId), juce::Colour (0xff302040));
    EXPECT_EQ (editor->getFace().findColour (juce::TextButton::textColourOnId).getAlpha(), 255);

    // The first switch face: a stacked strip, the top frame while off, the bottom while on.
    auto& face = editor->getFace();
    button->setProperty ("FaceStyle", "5092114A-E99D-479F-953C-9602CA668E9D", true);
    settleButton();
    ASSERT_FALSE (face.textFace) << button->getProperty ("FaceStyle").toString() << " " << (int) button->getMode();
    ASSERT_TRUE (face.faceImage.isValid());
    EXPECT_EQ (face.frameCount, 2);
    EXPECT_EQ (face.frameOrientation, (int) Vertical);
    const auto h = face.faceImage.getHeight() / 2;
    // The pressed state is fixed first so that the toggle state is the one thing that differs
    // between the two checks. It is set without notification, so the face changes without acting
    // as a click.
    face.setState (juce::Button::buttonNormal);
    face.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (face.frameArea (face.frameIndex()), juce::Rectangle<int> (0, 0, face.faceImage.getWidth(), h));
    face.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (face.frameArea (face.frameIndex()), juce::Rectangle<int> (0, h, face.faceImage.getWidth(), h));

    // A face text naming nothing leaves the face; the default brings the text face back.
    button->setProperty ("FaceStyle", "not a uuid", true);
    settleButton();
    EXPECT_FALSE (face.textFace);
    button->setProperty ("FaceStyle", PanelBlock::defaultFace(), true);
    settleButton();
    EXPECT_TRUE (face.textFace);

    // Frame counts below 1 never divide, and a strip without pixels draws nothing.
    face.frameCount = 0;
    // This differs from the image knob, whose frameArea takes a count of 0 as one frame covering
    // the whole image. Here the area is empty and nothing is drawn.
    EXPECT_TRUE (face.frameArea (0).isEmpty());
    face.faceImage = {};
    face.frameCount = 2;
    EXPECT_TRUE (face.frameArea (1).isEmpty());
}

TEST (PanelButtonEditor, PicturesOfTheFaces)
{
    auto button = newButton();
    button->setProperty ("Colour", "ff2e7dd7", true);
    button->setProperty ("displayName", "Start", true);
    button->setProperty ("ShowValue", true, true);
    auto editor = editorFor (*button);
    editor->setSize (128, 64);
    const auto text = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_TRUE (writePng (text, getPictureFolder().getChildFile ("panel-button-text.png")));

    // In mode 2 a value at High is shown as switched on and stays so, which gives a steady picture
    // to compare with the first one.
    button->setProperty ("Mode", 2, true);
    button->setValue (127, true);
    deliverPendingMessages();
    const auto on = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_TRUE (writePng (on, getPictureFolder().getChildFile ("panel-button-text-on.png")));
    // The pixel is near the left edge at half height, so it is meant to catch the face's own
    // colour rather than the text in the middle.
    EXPECT_NE (text.getPixelAt (5, 32), on.getPixelAt (5, 32)) << "on and off look different";

    button->setProperty ("FaceStyle", "5092114A-E99D-479F-953C-9602CA668E9D", true);
    deliverPendingMessages();
    editor->setSize (96, 128);
    EXPECT_TRUE (writePng (editor->createComponentSnapshot (editor->getLocalBounds()), getPictureFolder().getChildFile ("panel-button-switch.png")));
}

//==============================================================================
TEST (PanelButton, ChangesFromTheAudioThreadAreShownOnceAndNeverSentTwice)
{
    // Nothing here is timed: one rate and precision (the audio thread renders floats).
    FamilyRig g ({ 48000.0, 64, false, 1 });
    auto& source = g.add<SourceBlock> (0, 0, 1);
    auto& button = g.make<PanelButton> ("Button");
    auto& sink = g.add<SinkBlock> (0, 0, 1);
    // Mode 1 passes both High and Low from the input. Mode 0 ignores Low, so half of the events
    // below would never come out.
    button.setProperty ("Mode", 1, true);
    g.wire (source, GraphHarness::value (0), button, GraphHarness::value (0));
    g.wire (button, GraphHarness::value (0), sink, GraphHarness::value (0));
    g.prepare();
    // One block is run so that the value sent to the new wire is out of the way before the record
    // is cleared. It uses up samples 0 to 63, which is why the events below start from 64.
    g.run (1);
    sink.values[0].clear();
    // The vectors must not grow while the audio thread records, or their own allocations would be
    // counted against the button. 4096 leaves ample room above the 2000 events.
    sink.values[0].reserve (4096);   // the sink records on the audio thread
    sink.blockSizes.reserve (4096);

    // High and Low alternately, one per block, while the message thread takes the changes.
    constexpr int blocks = 2000;
    // Each event falls on sample 5 of its own block: b = 0 at 69, b = 1 at 133. All are scheduled
    // in advance, so the audio thread does nothing but render.
    for (int b = 0; b < blocks; ++b)
        source.scheduleValue (0, b % 2 == 0 ? 127.0 : 0.0, (double) (64 + b * 64 + 5));

    std::atomic<bool> done { false };
    // Starting from 1 makes the check for 0 fail unless the thread really stored its count.
    std::size_t allocated = 1;
    std::thread audio ([&]
    {
        const ScopedAudioThread audioThread;
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        // This render takes the first event, so anything set up once on a first pass is done
        // before counting begins. The loop covers the other 1999 events and one block more.
        GraphHarness::render (g.graph, buffer, midi);   // warm
        const ScopedAllocationCounter allocations;
        for (int b = 0; b < blocks; ++b)
        {
            GraphHarness::render (g.graph, buffer, midi);
            // A short pause every 50 blocks gives the message thread time to handle changes while
            // more are still coming; otherwise all 2000 blocks might be over before it ran once.
            if (b % 50 == 0)
                juce::Thread::sleep (1);
        }
        allocated = allocations.getCount();
        done = true;
    });
    // Pumping while the audio runs is the point of the test: handlers on this thread take the
    // changes and update the property alongside the rendering.
    while (! done.load())
        pumpMessages (2);
    audio.join();
    deliverPendingMessages();
    g.run (4);   // whatever a late handler asked for would leave now

    EXPECT_EQ (allocated, 0u);
    const auto sent = valuesOf (sink.values[0]);
    // One more than 2000 would mean that a handler on the message thread had sent a change back
    // out. The loop below then checks the order, so a lost event cannot be hidden by a repeated
    // one.
    ASSERT_EQ ((int) sent.size(), blocks);
    for (int b = 0; b < blocks; ++b)
        ASSERT_EQ (sent[(size_t) b], b % 2 == 0 ? 127.0 : 0.0) << b;
    EXPECT_EQ ((double) button.getProperty ("Value"), button.getCurrentValue()) << "the property ends on the value";
}

} // namespace buttontest
} // namespace deduvave::test
