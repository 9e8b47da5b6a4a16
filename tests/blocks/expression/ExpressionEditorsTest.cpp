/*
 * Works the inspector rows and the editors of the expression and script blocks as a user would,
 * then checks the block's state, the events it renders and what the editor shows. Changes travel
 * at different speeds: text boxes and button clicks go through the message queue, so tests pump it
 * before looking, while edits of a code document reach the block at once. Editor timers are ticked
 * by calling timerCallback() directly, and rig.render() supplies the audio passes. Pictures of the
 * panels and editors are written as PNG files for viewing; they are not compared with anything.
 */
#include "support/FamilyRig.h"
#include "support/MessagePump.h"
#include "look/LookTestSupport.h"

#include "app/StartupDefaults.h"
#include "blocks/expression/Expression.h"
#include "blocks/expression/ExpressionEditor.h"
#include "blocks/expression/MIDIExpression.h"
#include "blocks/expression/MIDIExpressionEditor.h"
#include "blocks/expression/Script.h"
#include "blocks/expression/ScriptEditor.h"
#include "blocks/expression/ScriptLibrary.h"
#include "look/CustomLookAndFeel.h"
#include "scripting/expression/GVariables.h"
#include "inspector/PropertyListBuilder.h"
#include "inspector/PropertyRowsTestSupport.h"
#include "inspector/TextPropertyComponent.h"

namespace deduvave::test
{
namespace
{

// Fails only when the picture cannot be written; how the editor looks is left to the eye.
void snapshotEditor (juce::Component& editor, const char* fileName)
{
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (writePng (image, getPictureFolder().getChildFile (fileName)));
}

/** A block's inspector rows in a panel, as the inspector shows them. */
struct InspectorRows
{
    explicit InspectorRows (InternalPlugin& block)
    {
        PropertyListBuilder builder;
        PropertyComponentsExposer::addRowsOf (block, builder, nullptr);
        // The pointers are collected first because releaseAll() then hands the components over to
        // the panel.
        for (int i = 0; i < builder.size(); ++i)
            rows.push_back (builder[i]);
        panel.addProperties (builder.releaseAll());
        // The minimum of 20 gives the panel a height even for a block with no rows, such as "MIDI
        // Script".
        panel.setSize (280, juce::jmax (20, panel.getTotalContentHeight()));
    }

    juce::StringArray names() const
    {
        juce::StringArray n;
        for (auto* r : rows)
            n.add (r->getName());
        return n;
    }

    /** Picks a choice of a menu row, as the user does. */
    void choose (int row, const juce::String& text)
    {
        // The row must contain a combo box. A text that matches none of its items leaves the
        // choice as it was, so the checks after the call are what notice a misspelt choice.
        auto& combo = *findChild<juce::ComboBox> (*rows[(size_t) row]);
        for (int i = 0; i < combo.getNumItems(); ++i)
            if (combo.getItemText (i) == text)
                combo.setSelectedItemIndex (i, juce::sendNotificationSync);
        // The selection is notified synchronously; this delivers whatever the row has posted in
        // response before the caller looks at the block.
        deliverPendingMessages();
    }

    juce::PropertyPanel panel;
    // Not owned: the panel deletes the rows, so these pointers are good only as long as it keeps
    // them.
    std::vector<juce::PropertyComponent*> rows;
};

TEST (ExpressionInspector, RowsWriteTheBlocksPropertiesAndTheBlocksActOnThem)
{
    {
        FamilyRig rig;
        struct Expected { const char* type; juce::StringArray names; };
        // The lists are compared in order, which the tests below rely on: for "Script", row 0 is
        // "Value" and row 1 is "Recalc on".
        for (const auto& [type, names] : { Expected { "Expression", { "Value", "Recalc on" } }, Expected { "Script", { "Value", "Recalc on" } },
                                           Expected { "Write Variable", { "Variable" } }, Expected { "Read Variable", { "Variable" } },
                                           Expected { "MIDI Script", {} } })
            EXPECT_EQ (InspectorRows (rig.make<InternalPlugin> (type)).names(), names) << type;
    }

    // "Recalc on": "Trigger only" stops a data event from evaluating.
    {
        FamilyRig rig ("Script", {}, [] (FamilyRig& r) { EXPECT_TRUE (r.blockAs<Script>().setScriptText ("sendval(in1); in1").ok); });
        auto& script = rig.blockAs<Script>();
        rig.render (64);
        // Drops what the first pass gave, so that the empty output checked below can only concern
        // the 4 sent to In1.
        rig.clearRecorded();
        InspectorRows rows (script);
        rows.choose (1, "Trigger only");
        EXPECT_FALSE ((bool) script.getProperty ("SendOnInput"));
        rig.sendValue (1, 4, rig.samplesRun + 1);
        rig.render (64);
        EXPECT_TRUE (rig.valueOut (0).empty());
        rows.choose (1, "Trigger and inputs");
        // The same kind of event as the 4 above, now with inputs allowed to evaluate: the 5 comes
        // out.
        rig.sendValue (1, 5, rig.samplesRun + 1);
        rig.render (64);
        EXPECT_EQ (valuesOf (rig.valueOut (0)), (std::vector<double> { 5 }));

        // "Value" typed in the inspector is what the label shows until the next result differs.
        script.flushShownValue();   // the 5 already computed is shown before the user types
        auto* value = dynamic_cast<TextPropertyComponent*> (rows.rows[0]);
        ASSERT_NE (value, nullptr);
        typeInto (*value, "7");
        EXPECT_EQ ((double) script.getProperty ("Value"), 7.0);
        EXPECT_EQ (script.getCustomActions().labelHook(), "7");
        // in1 is still 5, so this computes the same result as before the typing. It must be
        // measured against the 7 on show, not against the previous result, or the label would stay
        // at 7.
        script.requestEvaluation();
        rig.render (64);
        script.flushShownValue();
        EXPECT_EQ ((double) script.getProperty ("Value"), 5.0) << "the result, 5, differs from 7 and is shown";
    }

    // "Variable": the chosen global is the one written.
    {
        FamilyRig rig ("Write Variable", {});
        auto& write = *rig.block;
        InspectorRows rows (write);
        rows.choose (0, "gx");
        EXPECT_EQ (write.getProperty ("Variable").toString(), "gx");
        rig.sendValue (0, 3.5, rig.samplesRun + 1);
        rig.render (64);
        EXPECT_EQ (rig.format.getGlobalVariables().getVariableValue ("gx"), 3.5);
        // Shows that the choice in the row moved the writing to gx: ga has not received the 3.5.
        EXPECT_EQ (rig.format.getGlobalVariables().getVariableValue ("ga"), 0.0);
    }
}

TEST (ExpressionInspector, RowsDrawInTheSystemLook)
{
    CustomLookAndFeel::create();
    TempSettings settings;
    // The theme is set before the look becomes JUCE's default, so the rows made below are drawn
    // with it from the start.
    CustomLookAndFeel::instance->setTheme (cyanTheme, settings.settings);
    juce::LookAndFeel::setDefaultLookAndFeel (CustomLookAndFeel::instance);
    {
        FamilyRig rig;
        std::vector<std::pair<juce::String, juce::Image>> shots;
        for (auto* type : { "Expression", "Script", "Write Variable" })
        {
            InspectorRows rows (rig.make<InternalPlugin> (type));
            deliverPendingMessages();
            // The rows are given no look of their own, so they must find the custom one through
            // JUCE's default.
            EXPECT_NE (dynamic_cast<CustomLookAndFeel*> (&rows.rows.front()->getLookAndFeel()), nullptr) << type;
            shots.emplace_back (type, rows.panel.createComponentSnapshot (rows.panel.getLocalBounds(), true, 1.0f));
        }
        // Each picture takes its height plus 30: 20 from the top of its title to the image, and 10
        // below. An image 50 high with its title at 10 is drawn from 30 to 80, and the next title
        // stands at 90. The drawing loop must advance by the same amount.
        int height = 10;
        for (auto& s : shots)
            height += s.second.getHeight() + 30;
        juce::Image sheet (juce::Image::ARGB, 300, height, true);
        {
            juce::Graphics g (sheet);
            g.fillAll (juce::Colour (0xff101010));
            int y = 10;
            for (auto& [name, image] : shots)
            {
                g.setColour (juce::Colours::white);
                g.drawText (name, 10, y, 280, 18, juce::Justification::centredLeft);
                g.drawImageAt (image, 10, y + 20);
                y += image.getHeight() + 30;
            }
        }
        EXPECT_TRUE (writePng (sheet, getPictureFolder().getChildFile ("expression_inspectors.png")));
    }
    // The default is reset before the shared instance is released, so that JUCE does not keep
    // using a deleted look. Messages still waiting are delivered while the instance exists.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    deliverPendingMessages();
    CustomLookAndFeel::releaseSharedInstance();
}

TEST (ExpressionEditor, CompilesAsTheUserTypesAndShowsWhereItFails)
{
    FamilyRig rig ("Expression", {});
    auto& block = rig.blockAs<Expression>();
    // createEditor() leaves the editor to its caller. Declared after the rig, it is destroyed
    // first, while its block is still there.
    std::unique_ptr<juce::AudioProcessorEditor> base (block.createEditor());
    auto& editor = dynamic_cast<ExpressionEditor&> (*base);
    EXPECT_EQ (editor.getWidth(), 480);
    EXPECT_EQ (editor.getTextBox().getText(), Expression::defaultText);

    editor.getTextBox().setText ("in1+", true);
    ASSERT_TRUE (pumpUntil ([&] { return block.getText() == "in1+"; })) << "the text box tells its listeners asynchronously";
    // The block takes over the broken text and is suspended, so the text on screen and the block's
    // text stay the same even when it does not compile.
    EXPECT_TRUE (block.isSuspended());
    EXPECT_EQ (editor.getTextBox().findColour (juce::TextEditor::backgroundColourId), ExpressionEditor::errorTint());
    EXPECT_TRUE (editor.getStatusLabel().getText().startsWith ("Line 1, column ")) << editor.getStatusLabel().getText();
    snapshotEditor (editor, "expression_editor_error.png");

    editor.getTextBox().setText ("in1 * 3", true);
    ASSERT_TRUE (pumpUntil ([&] { return block.getText() == "in1 * 3"; }));
    EXPECT_FALSE (block.isSuspended());
    EXPECT_EQ (editor.getStatusLabel().getText(), "");

    // "Recalculate" asks for a result; the timer shows it.
    rig.render (1);
    rig.clearRecorded();
    rig.sendValue (1, 2, rig.samplesRun + 1);
    rig.render (64);
    // triggerClick() only posts the click. The messages must be delivered before the pass that is
    // to answer, and in1 = 2 then gives 2 * 3 = 6.
    editor.getRecalculateButton().triggerClick();
    deliverPendingMessages();
    rig.render (64);
    EXPECT_EQ (valuesOf (rig.valueOut (0)).back(), 6.0);
    editor.timerCallback();
    EXPECT_EQ (editor.getResultBox().getText(), "6");

    // A text restored from outside shows at the next tick.
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML ("<PLUGINSETTINGSExpression expression=\"in2 - 1\"/>"), blob);
    // This reaches the block without passing through the editor, which finds the new text when its
    // timer ticks.
    block.setStateInformation (blob.getData(), (int) blob.getSize());
    editor.timerCallback();
    EXPECT_TRUE (pumpUntil ([&] { return editor.getTextBox().getText() == "in2 - 1"; }));
    // Showing the restored text must not change it in the block, even after the text box has sent
    // its own notices.
    EXPECT_EQ (block.getText(), "in2 - 1");
    snapshotEditor (editor, "expression_editor.png");
}

TEST (MIDIExpressionEditor, TintsTheFieldThatDoesNotCompile)
{
    FamilyRig rig ("MIDI Expression", {});
    auto& block = rig.blockAs<MIDIExpression>();
    std::unique_ptr<juce::AudioProcessorEditor> base (block.createEditor());
    auto& editor = dynamic_cast<MIDIExpressionEditor&> (*base);
    EXPECT_EQ (editor.getField (0).getText(), "x");

    // A trailing operator leaves the expression incomplete. The status line has to say which field
    // is meant, hence the "1st: " ahead of the position.
    editor.getField (0).setText ("x+", true);
    ASSERT_TRUE (pumpUntil ([&] { return block.getText (0) == "x+"; })) << "the field tells its listeners asynchronously";
    EXPECT_FALSE (block.isReady());
    EXPECT_EQ (editor.getField (0).findColour (juce::TextEditor::backgroundColourId), ExpressionEditor::errorTint());
    EXPECT_TRUE (editor.getStatusLabel().getText().startsWith ("1st: Line 1")) << editor.getStatusLabel().getText();
    snapshotEditor (editor, "midi_expression_editor_error.png");

    // The editor's tick comes before the typing's notice reaches the block: the typing stays.
    editor.getField (0).setText ("x+12", true);
    editor.getField (1).setText ("y", true);
    // At this moment the block still holds "x+" while the field says "x+12". A tick that simply
    // copied the block's text into the field would wipe out the typing.
    editor.timerCallback();
    EXPECT_EQ (editor.getField (0).getText(), "x+12");
    // Each field sends its own notice, so the wait covers the new text as well as the block being
    // ready again.
    ASSERT_TRUE (pumpUntil ([&] { return block.getText (0) == "x+12" && block.isReady(); }));
    EXPECT_TRUE (block.isReady());
    EXPECT_EQ (editor.getStatusLabel().getText(), "");
    snapshotEditor (editor, "midi_expression_editor.png");
}

TEST (ScriptEditor, CompilesOnEveryEditAndShowsTheVariables)
{
    TempSettings settings;
    // The syntax colours, the settings and the globals are all in place before the editor is
    // created.
    settings.user().setValue ("exprSyntax", StartupDefaults::createDefaultExprSyntax().get());
    FamilyRig rig ("MIDI Script", {});
    rig.block->setContext (&settings.settings);
    auto& block = rig.blockAs<ScriptBlockBase>();
    block.setGlobalVariables (&rig.format.getGlobalVariables());
    // Gives the variable panel one value of each sort to show: a negative whole number, a fraction
    // and a string. send() passes the incoming message on.
    block.setScriptText ("a := -1; x := 2.7; str := 'hi'; send(status, data1, data2)");

    std::unique_ptr<juce::AudioProcessorEditor> base (block.createEditor());
    auto& editor = dynamic_cast<ScriptEditor&> (*base);
    EXPECT_TRUE (editor.hasTokeniser());
    // The left column ends at 280 + 170 = 450 and the panel begins at 460. The buttons and the
    // panel share a bottom edge at 390, from 360 + 30 and 10 + 380.
    EXPECT_EQ (editor.getCodeEditor().getBounds(), juce::Rectangle<int> (10, 10, 440, 340 - 18));
    EXPECT_EQ (editor.getLoadButton().getBounds(), juce::Rectangle<int> (10, 360, 80, 30));
    EXPECT_EQ (editor.getDeleteButton().getBounds(), juce::Rectangle<int> (190, 360, 80, 30));
    EXPECT_EQ (editor.getNameBox().getBounds(), juce::Rectangle<int> (280, 360, 170, 30));
    EXPECT_EQ (editor.getPanel().getBounds(), juce::Rectangle<int> (460, 10, 180, 380));

    // The variables are set when a message is evaluated, so one note is sent and rendered before
    // the tick that fills the panel.
    rig.sendMidi (0, { 0x90, 60, 100 }, 3);
    rig.render (64);
    editor.timerCallback();
    const auto panel = juce::StringArray::fromLines (editor.getPanel().getText());
    // The panel has a fixed line for each variable, so the tests address lines by index. The
    // hexadecimal form is that of a 32-bit whole number: -1 shows as 0xFFFFFFFF, and 2.7 loses its
    // fraction and shows as 0x02.
    EXPECT_EQ (panel[0], "status:  0x90 (144)");
    EXPECT_EQ (panel[1], "data1:   0x3C (60)");
    EXPECT_EQ (panel[5], "a:       -1 (0xFFFFFFFF)");
    EXPECT_EQ (panel[11], "x:       2.7 (0x02)");
    EXPECT_EQ (panel[15], "str:     hi");
    EXPECT_EQ (panel[19], "beat     0");
    EXPECT_EQ (panel[21], "rawSize: 3");
    EXPECT_EQ (panel[22], "raw:     90 3C 64 ");

    // Typing a breaking character tints the code and silences the block; taking it back clears both.
    editor.getDocument().insertText (editor.getDocument().getNumCharacters(), " +");
    EXPECT_TRUE (block.hasCompileError());
    EXPECT_TRUE (editor.getStatusLabel().getText().startsWith ("Line 1")) << editor.getStatusLabel().getText();
    snapshotEditor (editor, "midi_script_editor_error.png");
    // Removes the two characters just added, which leaves the script as it was before.
    editor.getDocument().deleteSection (editor.getDocument().getNumCharacters() - 2, editor.getDocument().getNumCharacters());
    EXPECT_FALSE (block.hasCompileError());

    // A text restored from outside waits while the user has just typed, then shows.
    block.setScriptText ("send(0xB0, 7, data2)");
    editor.timerCallback();
    EXPECT_NE (editor.getDocument().getAllContent(), block.getScriptText());
    // Nothing here waits for real time: repeated ticks alone must end the pause that protects
    // fresh typing. The number of calls is just taken large enough.
    for (int k = 0; k < ScriptEditor::timerMs; ++k)
        editor.timerCallback();
    EXPECT_EQ (editor.getDocument().getAllContent(), "send(0xB0, 7, data2)");
    snapshotEditor (editor, "midi_script_editor.png");
}

TEST (ScriptEditor, SavesLoadsAndDeletesScriptsOfTheSharedLibrary)
{
    TempSettings settings;
    FamilyRig rig;
    auto& a = rig.make<Script> ("Script");
    auto& b = rig.make<Script> ("Script");
    // Both blocks get the same settings, and so the same library of saved scripts.
    for (auto* block : { &a, &b })
    {
        block->setContext (&settings.settings);
        block->setGlobalVariables (&rig.format.getGlobalVariables());
    }
    // Both editors exist before anything is saved, so neither can have read the entries saved
    // below when it was created.
    std::unique_ptr<juce::AudioProcessorEditor> baseA (a.createEditor()), baseB (b.createEditor());
    auto& editorA = dynamic_cast<ScriptEditor&> (*baseA);
    auto& editorB = dynamic_cast<ScriptEditor&> (*baseB);
    EXPECT_EQ (editorA.getNameBox().getTextWhenNoChoicesAvailable(), "(no saved scripts)");

    // The text goes into the document first, which already makes it the block's script. The name
    // is set without a notification, as a typed name and not as a choice from the list, and the
    // posted click is then delivered.
    const auto saveAs = [] (ScriptEditor& e, Script& s, const char* name, const char* text)
    {
        e.getDocument().replaceAllContent (text);
        e.getNameBox().setText (name, juce::dontSendNotification);
        e.getSaveButton().triggerClick();
        deliverPendingMessages();
        EXPECT_EQ (s.getScriptText(), text);
    };

    saveAs (editorA, a, "one", "in1");
    saveAs (editorB, b, "two", "in2");    // B opened before A saved: the settings are read again
    saveAs (editorA, a, "ONE", "in1 * 2"); // another case: the entry keeps its first name
    juce::StringPairArray stored;
    ASSERT_TRUE (ScriptLibrary::load (&settings.settings, stored));
    EXPECT_EQ (stored.getAllKeys(), juce::StringArray ({ "one", "two" }));
    EXPECT_EQ (stored["one"], "in1 * 2");
    // Three saves have left two entries, and A's list includes "two", which was saved from B.
    EXPECT_EQ (editorA.getNameBox().getNumItems(), 2);

    // Load: the chosen entry becomes the block's script and is compiled.
    editorB.getNameBox().setSelectedId (1, juce::sendNotificationSync);
    editorB.getLoadButton().triggerClick();
    deliverPendingMessages();
    EXPECT_EQ (b.getScriptText(), "in1 * 2");

    // Delete keeps the rest, renumbered, in order.
    saveAs (editorA, a, "three", "in3");
    // Of "one", "two" and "three" the first goes. "three" moves from number 2 to number 1, which
    // is why it is read back as key_1.
    editorA.getNameBox().setSelectedId (1, juce::sendNotificationSync);
    editorA.getDeleteButton().triggerClick();
    deliverPendingMessages();
    ASSERT_TRUE (ScriptLibrary::load (&settings.settings, stored));
    EXPECT_EQ (stored.getAllKeys(), juce::StringArray ({ "two", "three" }));
    const auto xml = settings.user().getXmlValue (ScriptLibrary::settingsKey);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("ExpressionsCount"), 2);
    EXPECT_EQ (xml->getStringAttribute ("key_1"), "three");
    EXPECT_EQ (editorA.getNameBox().getText(), "");

    // A damaged library: no count reads as empty; a missing name is skipped.
    settings.user().setValue (ScriptLibrary::settingsKey, juce::parseXML ("<SavedExpressions key_0=\"x\" val_0=\"1\"/>").get());
    // load() succeeds and empties the array, which still held the two entries of the previous
    // load.
    ASSERT_TRUE (ScriptLibrary::load (&settings.settings, stored));
    EXPECT_EQ (stored.size(), 0);
    // The count says 3, but number 1 has no name and is passed over without ending the reading.
    // Number 2 has a name and no text, and is kept.
    settings.user().setValue (ScriptLibrary::settingsKey, juce::parseXML ("<SavedExpressions ExpressionsCount=\"3\" key_0=\"x\" val_0=\"1\" key_2=\"z\"/>").get());
    ASSERT_TRUE (ScriptLibrary::load (&settings.settings, stored));
    EXPECT_EQ (stored.getAllKeys(), juce::StringArray ({ "x", "z" }));
    snapshotEditor (editorA, "script_editor.png");
}

} // namespace
} // namespace deduvave::test
