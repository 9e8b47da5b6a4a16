// The MIDI Map's editor as a person uses it: adding rows, choosing sources and destinations from
// the rows' menus, moving and deleting rows, the preset box, and the custom message dialog's
// typing, checking and backspace. A picture of the editor and the dialog goes to build/look/.
#include "blocks/mapping/CustomMessageEditor.h"
#include "blocks/mapping/MIDIMap.h"
#include "blocks/mapping/MIDIMapEditor.h"
#include "blocks/mapping/MappingItem.h"
#include "look/LookTestSupport.h"
#include "support/MessagePump.h"
#include "support/UserInput.h"

#include <gtest/gtest.h>

namespace deduvave::test::midi_map_editor_test
{
namespace
{

/** A click as a person makes it: the button reacts once its message is delivered. */
void clickNow (juce::Button& button)
{
    button.triggerClick();
    deliverPendingMessages();
}

// The members are destroyed in reverse order of declaration, so the editor goes before the block
// it was built on, and the block before the settings whose address it was given.
struct MapEditorRig
{
    MapEditorRig()
    {
        // The context is set before the editor is built, because the editor already fills its
        // preset box from the library while it is being constructed.
        block.setContext (&settings.settings);
        editor = std::make_unique<MIDIMapEditor> (block);
    }

    // The result is a reference, so a missing row cannot be reported as null. The exception ends
    // the test at the point of the wrong index instead of letting it run on.
    MappingItem& item (int row)
    {
        // A list box brings its row components in line with the model here; without it a row added
        // just before might have no component yet.
        editor->getList().updateContent();
        auto* found = editor->getItem (row);
        if (found == nullptr)
            throw std::logic_error ("no row " + std::to_string (row));
        return *found;
    }

    /** The row's request reaches the block through an asynchronous message. */
    void settle() { deliverPendingMessages(); }

    TempSettings settings;
    MIDIMap block;
    std::unique_ptr<MIDIMapEditor> editor;
};

// One row goes through a chain of choices, each starting from what the one before left behind. The
// order of the table therefore matters: both texts are checked at each step, so a choice for one
// side that disturbs the other shows up.
TEST (MIDIMapEditor, MenuChoicesBecomeTheRowAndItsTexts)
{
    MapEditorRig rig;
    EXPECT_EQ (rig.editor->getWidth(), 480);
    EXPECT_EQ (rig.editor->getHeight(), 320);
    clickNow (rig.editor->getButton ("Add mapping"));
    ASSERT_EQ (rig.block.getMappings().size(), 1);
    auto& row = rig.item (0);
    EXPECT_EQ (row.getSourceButton().getButtonText(), "<Nothing>");
    EXPECT_EQ (row.getDestinationButton().getButtonText(), "Filtered");

    // An id holds the status type in its high byte and the number in its low byte: 0x9000 + 60 is
    // note-on 60. A low byte of 0x80 stands for "Any" in a source and "As input" in a destination,
    // as 0xc080 and 0xb080 show. A popup menu closed without a choice gives 0, which must change
    // neither side.
    struct Choice { int id; bool source; const char* sourceText; const char* destText; };
    const Choice choices[] {
        { 0x9000 + 60, true, "Note On | C3 (0x3C) (60)", "Filtered" },
        { 0xb000 + 7, false, "Note On | C3 (0x3C) (60)", "Control Change | 0x07 (7)" },
        { 0, true, "Note On | C3 (0x3C) (60)", "Control Change | 0x07 (7)" },   // dismissed
        { 0xb080, false, "Note On | C3 (0x3C) (60)", "Control Change | As input" },
        { 0xe000, false, "Note On | C3 (0x3C) (60)", "Pitch Bend" },
        { 0xe080, true, "Pitch Bend", "Pitch Bend" },
        { 0x8000 + 127, true, "Note Off | G8 (0x7F) (127)", "Pitch Bend" },
        { 0xc080, true, "Program Change | Any", "Pitch Bend" },
        { 0x9000, false, "Program Change | Any", "Note On | C-2 (0x00) (0)" },
        { MappingItem::filteredItem, false, "Program Change | Any", "Filtered" },
    };
    for (auto& c : choices)
    {
        SCOPED_TRACE (juce::String::toHexString (c.id).toStdString());
        row.handleMenuResult (c.id, c.source);
        rig.settle();
        EXPECT_EQ (row.getSourceButton().getButtonText(), c.sourceText);
        EXPECT_EQ (row.getDestinationButton().getButtonText(), c.destText);
        // The row holds a mapping of its own, so the comparison after settling proves that the
        // change reached the block and not only the button texts.
        EXPECT_EQ (rig.block.getMappings()[0], row.getMapping()) << "the block's row is the row shown";
    }

    // Note 60 to controller 7 as the block keeps it.
    row.handleMenuResult (0x9000 + 60, true);
    row.handleMenuResult (0xb000 + 7, false);
    rig.settle();
    const auto& t = rig.block.getMappings()[0];
    EXPECT_EQ (t.sourceT, 0x90);
    EXPECT_EQ (t.sourceC, 60);
    EXPECT_EQ (t.destT, 0xb0);
    // A destination number is kept one higher than the one chosen, so controller 7 becomes 8,
    // while the source above keeps its plain 60.
    EXPECT_EQ (t.destC, 8);
    // The mapping type is 0 for a standard message, 1 for a custom text and 2 for "Filtered".
    EXPECT_EQ (t.destMappingType, 0);

    // A custom source: only "Custom" and "Filtered" are offered, and the rebuilt destination
    // turns into "Filtered"; a standard source later keeps a custom destination.
    row.setCustom (true, "9* 3C **");
    rig.settle();
    EXPECT_EQ (row.getMenu (false).getNumItems(), 2);
    EXPECT_EQ (row.getDestinationButton().getButtonText(), "Filtered");
    row.handleMenuResult (0xb000 + 7, false);
    EXPECT_EQ (row.getDestinationButton().getButtonText(), "Filtered") << "a rebuilt destination is refused";
    // This and the next change share one settle, so the block has to end up with the custom
    // destination although a source choice followed it before any message was delivered.
    row.setCustom (false, "F0 ** ** ** F7");
    row.handleMenuResult (0x9000 + 60, true);
    rig.settle();
    EXPECT_EQ (rig.block.getMappings()[0].destData, "F0 ** ** ** F7");
    EXPECT_EQ (row.getDestinationButton().getButtonText(), "F0 ** ** ** F7");
    // With a standard source again, the destination menu is back to its full length instead of the
    // two entries above.
    EXPECT_EQ (row.getMenu (false).getNumItems(), 9);

    // The name in the last brackets appears only for a controller that has one; 3 has none and
    // ends after its hexadecimal form.
    EXPECT_EQ (MappingItem::controllerText (7), "7 (0x07) (Volume (coarse))");
    EXPECT_EQ (MappingItem::controllerText (3), "3 (0x03)");
    EXPECT_EQ (MappingItem::noteText (0), "C-2 (0x00) (0)");
}

// The source number serves as a label for each row: the rows start as 0, 1, 2, so the list of
// source numbers reads as the order of the rows.
TEST (MIDIMapEditor, RowsMoveAndGoAndStopIsKept)
{
    MapEditorRig rig;
    for (int i = 0; i < 3; ++i)
    {
        clickNow (rig.editor->getButton ("Add mapping"));
        rig.item (i).handleMenuResult (0x9000 + i, true);
        rig.settle();
    }
    // The order is read from the block's table, not from the editor, so a move that only changed
    // the display would fail.
    const auto sources = [&rig]
    {
        std::vector<int> s;
        for (auto& t : rig.block.getMappings())
            s.push_back (t.sourceC);
        return s;
    };
    ASSERT_EQ (sources(), (std::vector<int> { 0, 1, 2 }));

    // Each step works on the result of the one before. From 0, 1, 2, "Dn" on row 0 gives 1, 0, 2;
    // "Up" on row 2 gives 1, 2, 0; "Del" on row 1 removes the 2 and leaves 1, 0.
    struct Step { int row; const char* button; std::vector<int> after; };
    const Step steps[] {
        { 0, "Up", { 0, 1, 2 } },   // the first row cannot go up
        { 2, "Dn", { 0, 1, 2 } },   // nor the last down
        { 0, "Dn", { 1, 0, 2 } },
        { 2, "Up", { 1, 2, 0 } },
        { 1, "Del", { 1, 0 } },
    };
    for (auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.button) + " on row " + juce::String (s.row));
        // The row is looked up anew for each step, since an earlier step may have moved or removed
        // it.
        clickNow (rig.item (s.row).getButton (s.button));
        rig.settle();
        EXPECT_EQ (sources(), s.after);
        // After a move the first row's button must show the mapping that is now first, not the
        // text it had before.
        EXPECT_EQ (rig.item (0).getSourceButton().getButtonText(), rig.item (0).getMappingText (true));
        EXPECT_EQ (rig.item (0).getMapping(), rig.block.getMappings()[0]) << "the list shows the table";
    }

    // A new row has "Stop" switched on, so a single click is enough to turn it off, and the other
    // row must keep its own setting.
    auto& stop = rig.item (1).getButton ("Stop");
    ASSERT_TRUE (stop.getToggleState());
    clickNow (stop);
    rig.settle();
    EXPECT_FALSE (rig.block.getMappings()[1].stopIfMapped);
    EXPECT_TRUE (rig.block.getMappings()[0].stopIfMapped);
}

TEST (MIDIMapEditor, ThePresetBoxSavesLoadsAndDeletesByExactName)
{
    MapEditorRig rig;
    auto& box = rig.editor->getPresetBox();
    clickNow (rig.editor->getButton ("Add mapping"));
    // The buttons take the preset's name from the text in the box. Setting it without a
    // notification stands for typing a name, not for choosing an entry.
    box.setText ("Drums", juce::dontSendNotification);
    clickNow (rig.editor->getButton ("Save"));
    EXPECT_EQ (box.getNumItems(), 1);
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_TRUE (rig.settings.user().getValue (MIDIMap::libraryKey).contains ("Drums")) << "written at once";

    // The second row makes the two presets differ in size: "Drums" holds one mapping and "drums"
    // holds two, so loading shows which of them was taken.
    clickNow (rig.editor->getButton ("Add mapping"));
    box.setText ("drums", juce::dontSendNotification);
    clickNow (rig.editor->getButton ("Save"));
    EXPECT_EQ (box.getNumItems(), 2) << "a name that differs in case is another preset";

    box.setText ("Drums", juce::dontSendNotification);
    clickNow (rig.editor->getButton ("Load"));
    EXPECT_EQ (rig.block.getMappings().size(), 1);
    // The list's model must follow the loaded table by itself; nothing here asks the list to
    // update.
    EXPECT_EQ (rig.editor->getList().getModel()->getNumRows(), 1);

    clickNow (rig.editor->getButton ("Delete"));
    EXPECT_EQ (box.getNumItems(), 1);
    EXPECT_EQ (box.getText(), "Drums") << "the name stays in the box";
    clickNow (rig.editor->getButton ("Delete"));
    EXPECT_EQ (box.getNumItems(), 1) << "a second delete does nothing";

    // A new editor reads the library again.
    rig.editor.reset();
    // This block has never saved a preset, so the entry its editor shows can only have come
    // through the shared settings.
    MIDIMap other;
    other.setContext (&rig.settings.settings);
    MIDIMapEditor second (other);
    EXPECT_EQ (second.getPresetBox().getNumItems(), 1);
    EXPECT_EQ (second.getPresetBox().getItemText (0), "drums");
}

TEST (MIDIMapEditor, TheCustomFieldFormatsPairsAndChecksTheMessage)
{
    // The row stands alone here, with no block or list around it, so the test reads what the
    // dialog does to it straight from the row.
    MappingItem row (0);
    CustomMessageEditor editor (row, true, {});
    EXPECT_EQ (editor.getWidth(), 140);
    EXPECT_EQ (editor.getHeight(), 60);
    EXPECT_EQ (editor.getField().getBounds(), juce::Rectangle<int> (5, 5, 130, 20));
    EXPECT_EQ (editor.getOkButton().getBounds(), juce::Rectangle<int> (5, 30, 40, 25));
    EXPECT_EQ (editor.getCancelButton().getBounds(), juce::Rectangle<int> (65, 30, 70, 25));

    auto& field = editor.getField();
    // Typing one character at a time runs the formatting after each of them, with the caret where
    // the last pass left it. A space follows each full pair and letters become capitals.
    for (auto c : juce::String ("903c7f"))
    {
        field.insertTextAtCaret (juce::String::charToString (c));
        deliverPendingMessages();   // the field tells of its change asynchronously
    }
    EXPECT_EQ (field.getText(), "90 3C 7F ");
    // Six digits and three spaces put the caret at 9, behind the last space, ready for the next
    // pair.
    EXPECT_EQ (field.getCaretPosition(), 9);

    // Backspace after a space only steps over it; the next one deletes the digit.
    field.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
    deliverPendingMessages();
    EXPECT_EQ (field.getText(), "90 3C 7F ");
    EXPECT_EQ (field.getCaretPosition(), 8);
    field.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
    deliverPendingMessages();
    // The trailing blank is trimmed before comparing, so the test does not fix whether one is left
    // behind the single digit.
    EXPECT_EQ (field.getText().trimEnd(), "90 3C 7");

    // The same text can be valid for one side only, because a * is read differently: "9* 3C **"
    // begins with 9F as a source, a note-on of three bytes, but with 09 as a destination.
    struct Case { const char* text; bool source; bool valid; };
    const Case cases[] {
        { "F8", true, true },              // a system message stands alone
        { "90 3C", false, false },         // a note-on needs three bytes
        { "90 3C 7F", false, true },
        { "C0 05", false, true },
        { "9* 3C **", true, true },        // * counts as F for the check
        { "9* 3C **", false, false },      // a destination's * ends the number: 09 is no status
        { "F0 ** ** ** F7", false, true },
        { "3C 40", true, false },
        { "  ", true, false },
        { "", false, false },
    };
    for (auto& c : cases)
        EXPECT_EQ (CustomMessageEditor::isValidText (c.text, c.source), c.valid) << c.text << (c.source ? " as source" : " as destination");

    // The text arrives in lower case and with a change message, so it must be formatted before it
    // is accepted; the row then gets the capitals.
    field.setText ("9* 3c **", true);
    deliverPendingMessages();
    EXPECT_TRUE (editor.accept());
    EXPECT_EQ (row.getMapping().sourceData, "9* 3C **");
    EXPECT_EQ (row.getMapping().sourceMappingType, 1);
    // Accepting leaves a request on the row for its owner to carry out. No owner is present, so it
    // is still there to be read.
    EXPECT_EQ (row.getPendingRequest(), MappingItem::update);

    // The dialog opens with two bytes of a three-byte note-on, so accepting must fail and the
    // destination must stay at type 2, "Filtered".
    CustomMessageEditor destination (row, false, "90 3C");
    EXPECT_FALSE (destination.accept());
    EXPECT_EQ (row.getMapping().destMappingType, 2) << "a refused text changes nothing";
}

TEST (MIDIMapEditor, APictureOfTheEditorAndTheDialog)
{
    // The rows cover different looks: standard to standard, custom on both sides, any controller
    // with "Stop" off, and a row as it is when new.
    MapEditorRig rig;
    MappingsModel rows;
    MappingTuple a;
    a.sourceT = 0x90; a.sourceC = 60; a.destT = 0xb0; a.destC = 8; a.destMappingType = 0;
    MappingTuple b;
    b.sourceMappingType = 1; b.sourceData = "9* 3C **"; b.destMappingType = 1; b.destData = "F0 ** ** ** F7";
    MappingTuple c;
    c.sourceT = 0xb0; c.sourceC = 128; c.stopIfMapped = false;
    rows.add (a, b, c, MappingTuple());
    rig.block.setMappings (rows);
    rig.editor->getPresetBox().setText ("Live set", juce::dontSendNotification);
    rig.editor.reset (new MIDIMapEditor (rig.block));
    // The rows need their components before the snapshot, which paints only what exists at that
    // moment.
    rig.editor->getList().updateContent();

    const auto picture = rig.editor->createComponentSnapshot (rig.editor->getLocalBounds());
    EXPECT_TRUE (writePng (picture, getPictureFolder().getChildFile ("mapping_midi_map.png")));

    MappingItem row (0);
    CustomMessageEditor dialog (row, false, "b*07**");
    // A component without a parent has none to inherit its look from, so the dialog is given the
    // editors' shared one by hand. It does not own it, and lets go of it at the end.
    dialog.setLookAndFeel (&InternalPluginEditor::getSharedLookAndFeel());
    // The text was given without spaces and in lower case; it is grouped into pairs once the
    // pending messages are delivered, so this has to come before the picture.
    deliverPendingMessages();
    const auto dialogPicture = dialog.createComponentSnapshot (dialog.getLocalBounds());
    EXPECT_TRUE (writePng (dialogPicture, getPictureFolder().getChildFile ("mapping_custom_dialog.png")));
    EXPECT_EQ (dialog.getField().getText(), "B* 07 ** ");
    dialog.setLookAndFeel (nullptr);
}

} // namespace
} // namespace deduvave::test
