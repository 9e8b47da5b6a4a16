// The SysEx operator's editor, used as a person would: typing, backspace, captured SysEx shown
// after a pause in typing, and the library kept in the settings by two editors at once.
#include "blocks/timing/MIDISysEx.h"
#include "blocks/timing/TimingRig.h"
#include "support/ComponentSearch.h"
#include "support/MessagePump.h"
#include "look/LookTestSupport.h"

namespace deduvave::test
{
namespace
{

// Drives the SysEx operator's editor through its real components: keys go into the text field,
// clicks go to buttons found by caption, and SysEx arrives through the rig's inputs. Editor
// reactions travel through the message queue, so an action is followed by a delivery or a pump
// before its result is checked. The text is then compared both on screen and in the block, and a
// trigger on input 1 shows what the list sends. The last test joins two blocks through one
// settings object, so a save by one editor must not lose what the other saved.
juce::Button& buttonOf (juce::Component& editor, const juce::String& text)
{
    for (auto* b : allOf<juce::Button> (editor))
        if (b->getButtonText() == text)
            return *b;
    ADD_FAILURE() << "no button " << text;
    // ADD_FAILURE does not leave the function, and a reference has to come back, so a wrong
    // caption fails the test and then carries on with the first button.
    return *allOf<juce::Button> (editor).front();
}

// Sends the keys one at a time and lets the field report after each, so the formatter sees every
// state in between, not one pasted string.
void typeKeys (juce::TextEditor& field, const juce::String& keys)
{
    for (auto c : keys)
    {
        // A newline has to go in as the Return key; the other characters carry themselves as both
        // key code and typed text.
        field.keyPressed (c == '\n' ? juce::KeyPress (juce::KeyPress::returnKey) : juce::KeyPress (c, {}, c));
        deliverPendingMessages();   // the field reports each change, as it does while typing
    }
}

TEST (MIDISysExEditor, TypingFormatsAndBackspaceHopsOverTheSpace)
{
    TimingRig rig ("MIDI SysEx Operator");
    std::unique_ptr<juce::AudioProcessorEditor> editor (rig.block->createEditor());
    EXPECT_EQ (editor->getWidth(), 600);
    EXPECT_EQ (editor->getHeight(), 400);
    auto& field = *allOf<juce::TextEditor> (*editor).front();

    // Each second digit completes a byte and adds its space: four keys give six characters, with
    // the caret behind the last space.
    typeKeys (field, "f07e");
    EXPECT_EQ (field.getText(), "F0 7E ");
    EXPECT_EQ (field.getCaretPosition(), 6);
    typeKeys (field, "\n");     // after a byte's space: a new line
    typeKeys (field, "9");
    typeKeys (field, "\n");     // after a digit: dropped
    // The 0 completes the waiting 9 to "90 ", the letters x, y and z are refused, and 3c64 becomes
    // "3C 64 ".
    typeKeys (field, "0xyz3c64");
    EXPECT_EQ (field.getText(), "F0 7E \n90 3C 64 ");
    EXPECT_EQ (rig.as<MIDISysEx>().getSysExText(), "F0 7E \n90 3C 64 ");

    field.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
    deliverPendingMessages();
    EXPECT_EQ (field.getText(), "F0 7E \n90 3C 64 ") << "the space is hopped, not deleted";
    // The text has 16 characters, so the caret now stands at 15, between the 4 and its space.
    EXPECT_EQ (field.getCaretPosition(), field.getText().length() - 1);
    field.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
    deliverPendingMessages();
    // Deleting the 4 takes the space behind it along, since the byte is no longer complete.
    EXPECT_EQ (field.getText(), "F0 7E \n90 3C 6");

    // One trigger sends one message per line, so two come out even though the last byte has a
    // single digit.
    rig.send (1, { 0xf8 }, rig.now() + 3);
    rig.run();
    EXPECT_EQ (rig.out (0).size(), 2u);
}

TEST (MIDISysExEditor, CapturedSysExReplacesTheTextOnceTypingPauses)
{
    TimingRig rig ("MIDI SysEx Operator");
    std::unique_ptr<juce::AudioProcessorEditor> editor (rig.block->createEditor());
    auto& field = *allOf<juce::TextEditor> (*editor).front();
    typeKeys (field, "F001F7");
    rig.send (0, { 0xf0, 0x43, 0x10, 0xf7 }, rig.now() + 1);
    rig.run();
    pumpMessages (200);
    EXPECT_EQ (field.getText(), "F0 01 F7 ") << "typing just now: the capture waits";

    pumpMessages (1200);   // the pause is over
    rig.send (0, { 0xf0, 0x43, 0x10, 0xf7 }, rig.now());
    rig.run();
    // The same message went in twice, yet the field comes to hold one line: a capture replaces the
    // text and is not appended.
    ASSERT_TRUE (pumpUntil ([&] { return field.getText() == "F0 43 10 F7 \n"; })) << field.getText();
    rig.clearRecorded();
    rig.send (1, { 0xf8 }, rig.now());
    rig.run();
    EXPECT_EQ (bytesOf (rig.out (0)), (std::vector<Bytes> { { 0xf0, 0x43, 0x10, 0xf7 } })) << "the captured message is the list";

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    ASSERT_TRUE (writePng (image, getPictureFolder().getChildFile ("midi_sysex_editor.png")));
}

TEST (MIDISysExEditor, TwoEditorsKeepEachOthersLibraryEntries)
{
    // Declared first so that it is destroyed last: both blocks hold a pointer to these settings.
    TempSettings settings;
    TimingRig a ("MIDI SysEx Operator"), b ("MIDI SysEx Operator");
    a.block->setContext (&settings.settings);
    b.block->setContext (&settings.settings);
    // Declared after the rigs, so each editor is destroyed before the processor it belongs to.
    std::unique_ptr<juce::AudioProcessorEditor> editorA (a.block->createEditor()), editorB (b.block->createEditor());
    auto& listA = *allOf<juce::ComboBox> (*editorA).front();
    auto& listB = *allOf<juce::ComboBox> (*editorB).front();
    EXPECT_EQ (listA.getTextWhenNoChoicesAvailable(), "(no saved SysEx)");
    EXPECT_NE (MIDISysEx::exportChooserFlags() & juce::FileBrowserComponent::warnAboutOverwriting, 0) << "export asks before replacing";

    a.as<MIDISysEx>().setSysEx ("F0 0A F7 ");
    listA.setText ("", juce::dontSendNotification);
    // triggerClick only posts the click; the button acts when the messages are delivered.
    buttonOf (*editorA, "Save").triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (listA.getNumItems(), 0) << "an empty name saves nothing";

    listA.setText ("Reverb", juce::dontSendNotification);
    buttonOf (*editorA, "Save").triggerClick();
    b.as<MIDISysEx>().setSysEx ("F0 0B F7 ");
    listB.setText ("Chorus", juce::dontSendNotification);
    // Both clicks are still queued here and run back to back in the delivery below, so B saves
    // right after A and must still keep "Reverb".
    buttonOf (*editorB, "Save").triggerClick();
    deliverPendingMessages();

    auto library = a.as<MIDISysEx>().readLibrary();
    EXPECT_EQ (library.getAllKeys(), juce::StringArray ({ "Reverb", "Chorus" }));
    auto xml = settings.user().getXmlValue ("SysEx");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "SavedSysEx");
    EXPECT_EQ (xml->getIntAttribute ("SysExCount"), 2);
    EXPECT_EQ (xml->getStringAttribute ("key_0"), "Reverb");
    // Names and texts are paired by index, so val_1 is the text of "Chorus".
    EXPECT_EQ (xml->getStringAttribute ("val_1"), "F0 0B F7 ");

    // Another case replaces the entry's text and keeps its first name.
    b.as<MIDISysEx>().setSysEx ("F0 0C F7 ");
    listB.setText ("REVERB", juce::dontSendNotification);
    buttonOf (*editorB, "Save").triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (a.as<MIDISysEx>().readLibrary().getAllKeys(), juce::StringArray ({ "Reverb", "Chorus" }));
    // Saved through B and read through A: the library comes from the shared settings.
    EXPECT_EQ (a.as<MIDISysEx>().readLibrary()["Reverb"], "F0 0C F7 ");

    // Load into A, then delete from it.
    listA.setSelectedId (1, juce::sendNotificationSync);
    buttonOf (*editorA, "Load").triggerClick();
    deliverPendingMessages();
    // A's own text was "F0 0A F7 ", so this proves that Load fetched what B stored under the name.
    EXPECT_EQ (a.as<MIDISysEx>().getSysExText(), "F0 0C F7 ");
    buttonOf (*editorA, "Delete").triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (a.as<MIDISysEx>().readLibrary().getAllKeys(), juce::StringArray ({ "Chorus" }));
    EXPECT_EQ (listA.getNumItems(), 1);
}

} // namespace
} // namespace deduvave::test
