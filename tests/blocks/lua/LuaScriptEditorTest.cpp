// The script window: code with its colouring and themes, the log and the prompt, the parameter
// bars, the script-painted panel, the panes and their pop-outs, the commands. Pictures of the
// three panes go to build/look/lua_script_editor*.png.
#include "blocks/lua/LuaRizeviderJuceAudioProcessor.h"
#include "blocks/lua/LuaFiles.h"
#include "blocks/lua/LuaFolders.h"
#include "blocks/lua/LuaRizeviderJuceAudioProcessorEditor.h"
#include "look/CustomLookAndFeel.h"
#include "look/LookTestSupport.h"
#include "support/FamilyRig.h"
#include "support/MessagePump.h"
#include "support/SpecialFiles.h"
#include "support/UserInput.h"
#include "engine/threads/ThreadChecks.h"
#include "engine/events/ValueBuffer.h"
#include "inspector/RefusalsPropertyComponent.h"

#include <atomic>
#include <iostream>
#include <map>
#include <thread>

namespace deduvave::test::lua_script_editor_test
{
namespace
{

/** The shared look around each test, and a Lua block with its editor. */
struct LuaWindowFixture
{
    // The look is created, themed from the temporary settings and made JUCE's default before the
    // rig builds the block, so that components made later in the test pick up the themed look from
    // the start.
    LuaWindowFixture()
    {
        CustomLookAndFeel::create();
        CustomLookAndFeel::instance->setTheme (cyanTheme, settings.settings);
        juce::LookAndFeel::setDefaultLookAndFeel (CustomLookAndFeel::instance);
        rig = std::make_unique<FamilyRig> ("LUA Script");
    }

    // The teardown runs against the order of creation. The editor goes before the rig because it
    // belongs to the rig's block. The default look is cleared before the shared instance is
    // released, so no component can be handed a deleted look, and pending messages are delivered
    // in between, while the instance still exists.
    ~LuaWindowFixture()
    {
        editor.reset();
        rig.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        deliverPendingMessages();
        CustomLookAndFeel::releaseSharedInstance();
    }

    LuaRizeviderJuceAudioProcessor& block() { return rig->blockAs<LuaRizeviderJuceAudioProcessor>(); }

    // Takes ownership of a new editor of the block. The new editor is made before reset() deletes
    // a previous one, so tests that close and open again first call editor.reset() themselves;
    // otherwise two editors of one block would exist for a moment. References taken from the old
    // editor or its window end with it.
    LuaRizeviderJuceAudioProcessorEditor& open()
    {
        editor.reset (dynamic_cast<LuaRizeviderJuceAudioProcessorEditor*> (block().createEditor()));
        return *editor;
    }

    // Needs a call of open() first, and again after each editor.reset(), because it reaches the
    // window through the editor.
    ProtoWindow& window() { return editor->getWindow(); }

    // Draws the whole editor into an image and writes it as PNG. Messages are delivered first so
    // that posted updates are in the picture. The function returns void because ASSERT_TRUE leaves
    // it by a plain return: a failed write marks the test as failed, but the calling test goes on.
    void picture (const char* name)
    {
        deliverPendingMessages();
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        const auto file = getPictureFolder().getChildFile (name);
        ASSERT_TRUE (writePng (image, file));
        std::cout << "[ lua script editor ] " << file.getFullPathName() << std::endl;
    }

    // Members are destroyed from the last to the first, so this order keeps the settings alive
    // longer than the rig, and the rig longer than the editor, even if the destructor's explicit
    // resets were changed.
    TempSettings settings;
    std::unique_ptr<FamilyRig> rig;
    std::unique_ptr<LuaRizeviderJuceAudioProcessorEditor> editor;
};

/** The tokens of a text as "Type:text" items. */
juce::StringArray luaTokensOf (const juce::String& text)
{
    // The type number from the tokeniser indexes this table, so its order must be that of the
    // token types: 0 gives "Error", 2 gives "Keyword", 9 gives "Punctuation". A type added or
    // moved in the tokeniser has to be added or moved here too, or tokens get the wrong name and a
    // type above 9 reads past the end.
    static const char* const names[] = { "Error", "Comment", "Keyword", "Operator", "Identifier",
                                         "Integer", "Float", "String", "Bracket", "Punctuation" };
    juce::CodeDocument doc;
    doc.replaceAllContent (text);
    ProtoLuaTokeniser tokeniser;
    juce::CodeDocument::Iterator source (doc);
    juce::StringArray tokens;
    // The limit of 100 tokens ends the loop even if the tokeniser returns without consuming a
    // character; the test then fails on a long list of empty tokens instead of hanging. A text
    // with more than 100 tokens would be cut here.
    for (int guard = 0; guard < 100; ++guard)
    {
        // Whitespace is skipped before the end is tested, so that spaces at the end of a text do
        // not start one more token. It also keeps leading spaces out of the token text taken
        // below.
        source.skipWhitespace();
        if (source.isEOF())
            break;
        // The token's text is cut from the original string between the iterator's positions before
        // and after the read. This shows exactly which characters the tokeniser consumed, such as
        // the line end that belongs to a "--" comment.
        const auto start = source.getPosition();
        const int type = tokeniser.readNextToken (source);
        tokens.add (juce::String (names[type]) + ":" + text.substring (start, source.getPosition()));
    }
    return tokens;
}

TEST (LuaScriptEditor, CompilingFromTheWindowChangesWhatTheBlockDoesAndShowsErrors)
{
    LuaWindowFixture f;
    auto& editor = f.open();
    // A new window starts with the code the block already runs, so there is nothing to compile and
    // the button checked below is hidden.
    EXPECT_EQ (editor.getDocument().getAllContent(), f.block().getLink().getCode());
    EXPECT_EQ (editor.getStatusText(), "running");
    EXPECT_EQ (editor.getWidth(), 640);
    EXPECT_EQ (editor.getHeight(), 480);
    EXPECT_FALSE (f.window().getBottomPane().getCompileButton().isVisible());

    // The operand after "0.5 *" is missing, so the Lua parser stops at the closing bracket. The
    // text differs from the running code, which is what makes the Compile button appear.
    editor.getDocument().replaceAllContent ("function plugin_processBlock (n)\n  for i = 0, n - 1 do audio_set (0, i, 0.5 *) end\nend\n");
    EXPECT_TRUE (f.window().getBottomPane().getCompileButton().isVisible());   // an edit shows it
    editor.compile();
    EXPECT_FALSE (f.window().getBottomPane().getCompileButton().isVisible());
    // The tick is made by hand so that the status and the shown log are brought up to date here,
    // without waiting for the window's timer.
    f.window().tick();
    EXPECT_TRUE (editor.getStatusText().startsWith ("script stopped: ")) << editor.getStatusText();
    EXPECT_TRUE (editor.getShownLog().contains ("unexpected symbol")) << editor.getShownLog();

    editor.getDocument().replaceAllContent ("-- half the level on the left\n"
                                            "function plugin_processBlock (n)\n"
                                            "  for i = 0, n - 1 do audio_set (0, i, 0.5 * audio_get (0, i)) end\n"
                                            "end\n"
                                            "print ('ready')\n");
    // triggerClick() posts the click as a message instead of calling the handler at once. Without
    // the delivery on the next line the tick would still see the broken script.
    f.window().getBottomPane().getCompileButton().triggerClick();
    deliverPendingMessages();
    f.window().tick();
    EXPECT_EQ (editor.getStatusText(), "running");
    EXPECT_TRUE (editor.getShownLog().endsWith (" - ready")) << editor.getShownLog();

    f.window().tick();
    f.picture ("lua_script_editor.png");

    // The source sends 0.5 on channel 0 and the script halves it: 0.5 * 0.5 = 0.25. Two blocks are
    // rendered and the last sample is read.
    f.rig->source->setLevel (0, 0.5f);
    f.rig->render (f.rig->setup.preparedBlockSize() * 2);
    EXPECT_FLOAT_EQ (f.rig->audioOut (0).back(), 0.25f);

    // Closing keeps an edit that was not compiled as the block's draft: the block runs on what it
    // ran, and the window shows the draft again, waiting for Compile.
    const auto running = f.block().getLink().getCode();
    // This text defines no plugin_processBlock. If the halved level is still heard after the
    // window has closed, it comes from the earlier script and not from the draft.
    editor.getDocument().replaceAllContent ("-- kept\n");
    f.editor.reset();
    EXPECT_EQ (f.block().getLink().getCode(), running);
    EXPECT_EQ (f.block().getDraft(), "-- kept\n");
    // The comma operator renders one more block before the output is read, so back() is a sample
    // made after the window closed and not one left over from the render above.
    EXPECT_FLOAT_EQ ((f.rig->render (f.rig->setup.preparedBlockSize()), f.rig->audioOut (0).back()), 0.25f);
    auto& again = f.open();
    EXPECT_EQ (again.getDocument().getAllContent(), "-- kept\n");
    EXPECT_TRUE (f.window().getBottomPane().getCompileButton().isVisible());
    // Compiling turns the draft into the running code and empties the stored draft. A draft left
    // behind would bring old text back at the next opening.
    again.compile();
    EXPECT_EQ (f.block().getLink().getCode(), "-- kept\n");
    EXPECT_EQ (f.block().getDraft(), "");
}

TEST (LuaScriptEditor, TheTokeniserColoursLuaAsWritten)
{
    // Each text is paired with the tokens expected from it. The lists are the editor's own way of
    // cutting text, which need not be that of a Lua parser: "--12" is one Integer and not a
    // comment, "~=" comes as two operators while "<=" is one, and "goto" is an Identifier. A
    // change to the tokeniser has to keep these results or change the table with them.
    const std::pair<const char*, juce::StringArray> cases[] {
        { "x = 1 -- note\ny", { "Identifier:x", "Operator:=", "Integer:1", "Comment:-- note\n", "Identifier:y" } },
        { "--[[ a\nb ]] z", { "Comment:--[[ a\nb ]]", "Identifier:z" } },
        { "--[[ open", { "Comment:--[[ open" } },
        { "--12 abc", { "Integer:--12", "Identifier:abc" } },
        { "a=-1.5", { "Identifier:a", "Operator:=", "Float:-1.5" } },
        { "[[ long ]] [x]", { "String:[[ long ]]", "Bracket:[", "Identifier:x", "Bracket:]" } },
        { "\"open\nq", { "Error:\"open\n", "Identifier:q" } },
        { "'it\\'s'", { "String:'it\\'s'" } },
        { "goto self function @property @end", { "Identifier:goto", "Identifier:self", "Keyword:function",
                                                 "Keyword:@property", "Identifier:@end" } },
        { "/ # ..", { "Error:/", "Error:#", "Punctuation:.", "Punctuation:." } },
        { "a ~= b <= c", { "Identifier:a", "Operator:~", "Operator:=", "Identifier:b", "Operator:<=", "Identifier:c" } },
        { "0x1F, 3.0e2", { "Integer:0x1F", "Punctuation:,", "Float:3.0e2" } },
    };
    // Both lists are joined into one string before they are compared, so that a failure prints the
    // two token sequences in full, and a missing or extra token fails as well as a wrong one.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (luaTokensOf (text).joinIntoString (" | "), expected.joinIntoString (" | ")) << text;
}

TEST (LuaScriptEditor, CodeEditorFindsIndentsAndZooms)
{
    LuaWindowFixture f;
    f.open();
    auto& code = f.window().getCodeEditor();
    auto& doc = f.window().getDocument();
    doc.replaceAllContent ("alpha beta\nalpha\n");

    // From the start of the only later "beta": nothing after, wraps, finds it.
    code.moveCaretTo (juce::CodeDocument::Position (doc, 6), false);
    code.findNext ("beta", true);
    EXPECT_EQ (code.getHighlightedRegion(), juce::Range<int> (6, 10));
    // In this text "alpha" stands at 0 to 5 and 11 to 16, and "beta" at 6 to 10. A forward search
    // from the selected "beta" reaches the second "alpha", and the backward search after it
    // returns to the first. A search without a match leaves the selection at 0 to 5.
    code.findNext ("alpha", true);
    EXPECT_EQ (code.getHighlightedRegion(), juce::Range<int> (11, 16));
    code.findNext ("alpha", false);
    EXPECT_EQ (code.getHighlightedRegion(), juce::Range<int> (0, 5));
    code.findNext ("missing", true);
    EXPECT_EQ (code.getHighlightedRegion(), juce::Range<int> (0, 5));

    // Return keeps the indent of the caret's line, wherever the caret is in it.
    doc.replaceAllContent ("\t  if x then");
    // Position 5 is just after "if": a tab, two spaces and two letters come before it. The line
    // splits there, and the rest, " x then", gets the copied indent of a tab and two spaces in
    // front. That is why the expected second line has three spaces after its tab.
    code.moveCaretTo (juce::CodeDocument::Position (doc, 5), false);
    code.handleReturnKey();
    EXPECT_EQ (doc.getAllContent(), "\t  if" + doc.getNewLineCharacters() + "\t   x then");

    // Ctrl+wheel: one step per notice, never below 2.
    code.setFont (code.getFont().withHeight (3.0f));
    // The sign of the wheel movement counts and not its size. A delta of -3 takes the height from
    // 3 to 2, one step and not three, the second notice stays at the lower limit, and a delta of
    // 0.5 goes up a full step to 3 again.
    juce::MouseWheelDetails wheel { 0.0f, -3.0f, false, false, false };
    const auto e = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys::commandModifier,
                                     0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &code, &code, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    code.mouseWheelMove (e, wheel);
    EXPECT_EQ (code.getFont().getHeight(), 2.0f);
    code.mouseWheelMove (e, wheel);
    EXPECT_EQ (code.getFont().getHeight(), 2.0f);
    wheel.deltaY = 0.5f;
    code.mouseWheelMove (e, wheel);
    EXPECT_EQ (code.getFont().getHeight(), 3.0f);
}

TEST (DesktopLuaScriptEditor, PanesAreArrangedAndSwitchedAsTheViewSays)
{
    // Popped-out panes are real desktop windows, so the test is skipped on a machine without a
    // display instead of failing there.
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    LuaWindowFixture f;
    auto& editor = f.open();
    auto& w = f.window();
    auto& bottom = w.getBottomPane();
    EXPECT_TRUE (w.getMenuBar().isVisible());
    EXPECT_TRUE (w.getCodeEditor().isVisible());
    // The tabs are laid out from the right edge of the 640-pixel window. The first starts at 640 -
    // 195 = 445 and the last at 640 - 63 = 577, which leaves 577 - 508 = 69 pixels between them
    // for the middle tab and its gaps.
    EXPECT_EQ (w.getTab (0).getBounds(), juce::Rectangle<int> (640 - 195, 0, 63, 20));
    EXPECT_EQ (w.getTab (2).getBounds(), juce::Rectangle<int> (640 - 63, 0, 63, 20));
    EXPECT_EQ (w.getCodeEditor().getY(), 20);
    EXPECT_TRUE (bottom.getPrompt().isVisible());
    EXPECT_EQ (bottom.getPrompt().getBottom(), bottom.getHeight());

    // Which pane an index shows: out of range wraps; a popped-out pane passes on.
    struct Case { int asked; bool paramsOut, guiOut; int shown; };
    // The asked index is first wrapped into 0 to 2, then moved on past popped-out panes. With the
    // panel popped out, -1 wraps to 2, which is out, and so goes on to 0. Asking for 1 with both
    // out passes 1 and 2 and also ends at 0. The code pane at 0 is what remains when the others
    // are out.
    const Case cases[] { { 3, false, false, 0 }, { -1, false, false, 2 }, { -1, false, true, 0 }, { 1, false, false, 1 },
                         { 1, true, false, 2 }, { 1, true, true, 0 }, { 2, false, true, 0 } };
    for (const auto& c : cases)
    {
        // Command message 1 toggles a pane between docked and popped out. It is therefore sent
        // just when the state differs from the one wanted, as the state carries over from the case
        // before. The last case leaves the parameters docked and the panel out, which the checks
        // after the loop rely on.
        if (w.getParametersPane().isPoppedOut() != c.paramsOut)
            w.getParametersPane().handleCommandMessage (1);
        if (w.getGuiPane().isPoppedOut() != c.guiOut)
            w.getGuiPane().handleCommandMessage (1);
        w.setActivePanel (c.asked);
        EXPECT_EQ (w.getActiveIndex(), c.shown) << c.asked << " " << c.paramsOut << c.guiOut;
        // The active pane is kept in the block's editor view as well as in the window, so that a
        // later window of the same block can start from it.
        EXPECT_EQ (f.block().getEditorView().activeTab, c.shown);
    }
    EXPECT_TRUE (w.getGuiPane().getWindow() != nullptr);
    w.getGuiPane().getWindow()->closeButtonPressed();      // closing a pane's window docks it
    // The close button's effect arrives through the message loop, so the test pumps messages until
    // the pane reports itself docked before it looks at the layout.
    pumpUntil ([&] { return ! w.getGuiPane().isPoppedOut(); });
    EXPECT_FALSE (w.getGuiPane().isPoppedOut());
    EXPECT_FALSE (w.getParametersPane().isPoppedOut());
    EXPECT_EQ (w.getGuiPanel().getBounds(), w.getGuiPane().getLocalBounds());

    // Log hidden, prompt shown: a 22-pixel strip; both hidden: the pane takes the height.
    w.setActivePanel (0);
    auto& commands = w.getCommandManager();
    // The second argument, false, makes the command run within the call and not through a posted
    // message, so the new layout can be checked on the next line. The command switches the log's
    // visibility, which was on.
    ASSERT_TRUE (commands.invokeDirectly (ProtoWindow::logVisible, false));
    EXPECT_FALSE (bottom.getLogView().isVisible());
    EXPECT_EQ (bottom.getBounds(), juce::Rectangle<int> (0, editor.getHeight() - 22, editor.getWidth(), 22));
    EXPECT_EQ (w.getCodeEditor().getBottom(), editor.getHeight() - 22);
    ASSERT_TRUE (commands.invokeDirectly (ProtoWindow::promptVisible, false));
    EXPECT_FALSE (bottom.isVisible());
    EXPECT_EQ (w.getCodeEditor().getBottom(), editor.getHeight());
    // Hiding the menu bar hides the tabs in the same row too, and the code editor moves from 20 up
    // to 0. The choice is also written to the block's "ShowMenu" property.
    ASSERT_TRUE (commands.invokeDirectly (ProtoWindow::menuBarVisible, false));
    EXPECT_FALSE (w.getTab (1).isVisible());
    EXPECT_EQ (w.getCodeEditor().getY(), 0);
    EXPECT_FALSE ((bool) f.block().getProperty ("ShowMenu"));

    // A 30-pixel bottom pane shows the log and "Compile" only; at 36 the prompt returns.
    bottom.setPromptVisible (true);
    bottom.getLogView().setVisible (true);
    // setSize() lays out the pane at once. The Compile button keeps its 88 by 22 pixels in the
    // lower right corner: in a pane of 300 by 36 it starts at x = 212, y = 14.
    bottom.setSize (300, 30);
    EXPECT_FALSE (bottom.getPrompt().isVisible());
    bottom.setSize (300, 36);
    EXPECT_TRUE (bottom.getPrompt().isVisible());
    EXPECT_EQ (bottom.getCompileButton().getBounds(), juce::Rectangle<int> (300 - 88, 36 - 22, 88, 22));
}

TEST (LuaScriptEditor, ThePromptRunsLinesInTheScriptAndRemembersThem)
{
    LuaWindowFixture f;
    ASSERT_TRUE (f.block().setScript ("count = 5"));
    f.open();
    auto& bottom = f.window().getBottomPane();
    auto& prompt = bottom.getPrompt();
    // The history belongs to the block's link and not to the window. The reference therefore sees
    // lines as the prompt adds them, and would stay valid if the window closed.
    auto& history = f.block().getLink().getPromptHistory();

    // The first line is a statement and sets the script's global to 5 * 2 = 10. The second is a
    // list of expressions, whose values are printed in one log line with four spaces between them:
    // 10 + 1 = 11, then x. Both kinds of line go through the same call.
    prompt.setText ("count = count * 2");
    bottom.runPromptLine();
    prompt.setText ("count + 1, 'x'");
    bottom.runPromptLine();
    f.window().tick();
    EXPECT_TRUE (bottom.getLogView().getText().contains (" > count + 1, 'x'"));
    EXPECT_TRUE (bottom.getLogView().getText().contains (" - 11    x")) << bottom.getLogView().getText();
    EXPECT_EQ (history, juce::StringArray ({ "count = count * 2", "count + 1, 'x'" }));
    EXPECT_TRUE (prompt.isEmpty());

    prompt.setText ("");
    bottom.runPromptLine();                     // the empty line adds nothing
    EXPECT_EQ (history.size(), 2);

    // Up, Up, Up (stays), Down, Down (empties).
    const auto up = juce::KeyPress (juce::KeyPress::upKey), down = juce::KeyPress (juce::KeyPress::downKey);
    // The texts expected after the five keys. The newest line comes first, the third Up finds
    // nothing older and keeps the text, and a Down past the newest line empties the prompt.
    // keyPressed() returns true even where the text does not change, so the key is not handled a
    // second time elsewhere.
    const char* const expected[] = { "count + 1, 'x'", "count = count * 2", "count = count * 2", "count + 1, 'x'", "" };
    const juce::KeyPress keys[] = { up, up, up, down, down };
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_TRUE (bottom.keyPressed (keys[k], &prompt));
        EXPECT_EQ (prompt.getText(), expected[k]) << k;
    }
    // With Shift held the key is not taken as a history key, and false lets it pass on to others.
    EXPECT_FALSE (bottom.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0), &prompt));

    // An error is one log line and the script keeps running; a stopped script runs nothing.
    const auto lines = juce::StringArray::fromLines (f.block().getLink().getLog().trim()).size();
    prompt.setText ("nosuch ()");
    bottom.runPromptLine();
    EXPECT_EQ (juce::StringArray::fromLines (f.block().getLink().getLog().trim()).size(), lines + 2);
    EXPECT_TRUE (f.block().getLink().isCompiled());
    f.block().getLink().stopRunning ("stopped by the test");
    // The log's text before the call is kept so that what the call adds can be cut out by length.
    // The typed line would set parameter 0 to 0.875 if it ran; the value staying at 0.5 shows that
    // it did not.
    const auto before = f.block().getLink().getLog();
    prompt.setText ("plugin_setParameter (0, 0.875)");
    bottom.runPromptLine();
    EXPECT_EQ (f.block().getParameterValue (0), 0.5);
    // The expected text borrows the log's own last line, so this check proves that exactly the
    // echoed line and one more were added. The wording of that last line is checked by the next
    // expectation.
    EXPECT_EQ (f.block().getLink().getLog().substring (before.length()).fromFirstOccurrenceOf (" > ", false, false),
               "plugin_setParameter (0, 0.875)\n" + f.block().getLink().getLog().fromLastOccurrenceOf ("\n", false, false))
        << f.block().getLink().getLog();
    EXPECT_TRUE (f.block().getLink().getLog().endsWith (juce::String (LuaLink::notRunMessage) + "stopped by the test)"))
        << f.block().getLink().getLog();
}

TEST (LuaScriptEditor, TheParameterBarsFollowTheBlockAndTheScript)
{
    LuaWindowFixture f;
    // The name and text functions return nothing for parameters other than 3, which makes the
    // block fall back to its own names and number format. Parameter 3 thus shows the script's
    // answers and parameter 0 the defaults. The label counts from 0 in brackets and from 1 in the
    // default name.
    ASSERT_TRUE (f.block().setScript ("changed = -1\n"
                                      "function plugin_getParameterName (i) if i == 3 then return 'Cutoff' end end\n"
                                      "function plugin_getParameterText (i) if i == 3 then return 'cut ' .. plugin_getParameter (3) end end\n"
                                      "function plugin_parameterText2Double (i, t) if t == 'half' then return 0.5 end end\n"
                                      "function plugin_paramChanged (i) changed = i end\n"
                                      "function plugin_processBlock (n) plugin_setParameter (7, 0.125) end\n"));
    f.open();
    auto& w = f.window();
    w.setActivePanel (1);
    auto& panel = w.getParameterPanel();
    EXPECT_EQ (panel.getLabel (0).getText(), "[0] Parameter 1");
    EXPECT_EQ (panel.getLabel (126).getText(), "[126] Parameter 127");
    EXPECT_EQ (panel.getLabel (3).getText(), "[3] Cutoff");
    EXPECT_NE (panel.getLabel (0).findColour (juce::Label::textColourId), panel.getLabel (3).findColour (juce::Label::textColourId));
    // The argument 0.0 is not what gets shown. The text describes the block's current value of
    // that parameter, 0.5 here, because the script function that makes the text is given an index
    // and no value.
    EXPECT_EQ (panel.getSlider (0).getTextFromValue (0.0), "0.5000");
    EXPECT_EQ (panel.getViewedComponent()->getHeight(), 4608);

    // A moved bar sets the parameter and tells the script.
    panel.getSlider (3).setValue (0.25, juce::sendNotificationSync);
    EXPECT_EQ (f.block().getParameterValue (3), 0.25);
    f.block().getLink().runStringInteractive ("changed");
    EXPECT_TRUE (f.block().getLink().getLog().endsWith (" - 3")) << f.block().getLink().getLog();
    EXPECT_EQ (panel.getSlider (3).getTextFromValue (0.0), "cut 0.25");
    // The script turns "half" into 0.5. For "0.75" its function returns nothing, and the text is
    // then read as a plain number.
    EXPECT_EQ (panel.getSlider (3).getValueFromText ("half"), 0.5);
    EXPECT_EQ (panel.getSlider (3).getValueFromText ("0.75"), 0.75);

    // The script sets one on the audio thread: the bar follows at the next tick.
    f.rig->render (f.rig->setup.preparedBlockSize());
    w.tick();
    EXPECT_EQ (panel.getSlider (7).getValue(), 0.125);

    // 200 pixels wide: the content stays 320 wide and scrolls.
    panel.setSize (200, 300);
    EXPECT_EQ (panel.getViewedComponent()->getWidth(), 320);
    EXPECT_EQ (panel.getSlider (0).getWidth(), 200);
    // Lays out the window again, so that the panel gets its normal size back before the picture is
    // taken.
    w.resized();
    f.picture ("lua_script_editor_params.png");
}

TEST (LuaScriptEditor, TheScriptPaintsItsPanelAndGetsTheMouse)
{
    LuaWindowFixture f;
    f.open();
    auto& w = f.window();
    w.setActivePanel (2);
    auto& gui = w.getGuiPanel();

    // Without gui_paint: the placeholder text in grey on black.
    const auto placeholder = gui.createComponentSnapshot (gui.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (placeholder.getPixelAt (2, 2), juce::Colours::black);
    // The middle row is searched for one pixel brighter than black, not for a pixel at a fixed
    // place, since the position and smoothing of the letters depend on the font. The search stops
    // at the first hit.
    bool grey = false;
    for (int x = 0; x < placeholder.getWidth() && ! grey; ++x)
        grey = placeholder.getPixelAt (x, placeholder.getHeight() / 2).getRed() > 60;
    EXPECT_TRUE (grey);

    // The script counts its own calls and keeps what it was given in globals, which the test reads
    // back through the prompt's function. The variable "where" is not set until a mouse press
    // arrives.
    ASSERT_TRUE (f.block().setScript ("painted, downs, seen = 0, 0, ''\n"
                                      "function gui_paint (g) painted = painted + 1; seen = type (g) end\n"
                                      "function gui_mouseDown (e, x, y, mods, clicks) downs = downs + 1; where = x .. ',' .. y end\n"));
    gui.repaint();
    // The snapshot paints the component directly and so runs gui_paint before the call returns.
    // The check asks for more than zero paintings and not for an exact number, as the window may
    // paint at other times too.
    const auto painted = gui.createComponentSnapshot (gui.getLocalBounds(), true, 1.0f);
    f.block().getLink().runStringInteractive ("painted > 0, seen");
    EXPECT_TRUE (f.block().getLink().getLog().endsWith (" - true    userdata")) << f.block().getLink().getLog();

    const auto down = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 12.0f, 34.0f },
                                        juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &gui, &gui,
                                        juce::Time::getCurrentTime(), { 12.0f, 34.0f }, juce::Time::getCurrentTime(), 1, false);
    gui.mouseDown (down);
    gui.mouseMove (down);   // no gui_mouseMove: nothing happens
    f.block().getLink().runStringInteractive ("downs, where");
    EXPECT_TRUE (f.block().getLink().getLog().endsWith (" - 1    12,34")) << f.block().getLink().getLog();

    // An error in gui_paint stops the script: the placeholder comes back.
    ASSERT_TRUE (f.block().setScript ("function gui_paint (g) error ('broken brush') end"));
    gui.createComponentSnapshot (gui.getLocalBounds(), true, 1.0f);
    EXPECT_FALSE (f.block().getLink().isCompiled());
    EXPECT_TRUE (f.block().getLink().getLastError().contains ("error calling gui_paint() : ")) << f.block().getLink().getLastError();
    EXPECT_TRUE (f.block().getLink().getLastError().contains ("broken brush"));
    f.picture ("lua_script_editor_gui.png");
}

// While the script's window paints (the message thread inside the interpreter for some
// milliseconds each frame) the audio thread finds the interpreter busy in some passes. Their MIDI
// waits for the next pass the script runs: a transposing script leaves no note untransposed and
// none sounding, however the passes fall, and the block's "Refused" row counts the passes that
// waited.
TEST (DesktopLuaScriptEditor, NotesThroughTheBlockWhileItsPanelPaintsAreAllTransposedAndNoneSticks)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    LuaWindowFixture f;
    // The script copies all events into a table before it clears the buffer, since they could not
    // be read afterwards, and then adds them again with the pitch 24 higher. Its gui_paint spins
    // for about 4 ms of processor time to hold the interpreter long enough for the audio thread to
    // meet it.
    ASSERT_TRUE (f.block().setScript ("function plugin_processBlock (n)\n"
                                      "  local e = {}\n"
                                      "  for k = 1, midi_count () do e[k] = { midi_get (k) } end\n"
                                      "  midi_clear ()\n"
                                      "  for _, m in ipairs (e) do midi_add (m[1], m[2], m[3] + 24, m[4]) end\n"
                                      "end\n"
                                      "function gui_paint (g)\n"
                                      "  local busyUntil = os.clock () + 0.004\n"
                                      "  while os.clock () < busyUntil do end\n"
                                      "end\n")) << f.block().getLink().getLog();
    auto& editor = f.open();
    editor.setTopLeftPosition (60, 60);
    // The window has to be really on the desktop: repaint() leads to painting through the message
    // loop just for components that are showing.
    editor.addToDesktop (0);
    editor.setVisible (true);
    f.window().setActivePanel (2);
    auto& gui = f.window().getGuiPanel();
    ASSERT_TRUE (waitUntilShowing (editor));

    // Notes 36 to 59 (never a transposed pitch), each held 70 samples, one every 150: many pairs
    // span two passes.
    auto& rig = *f.rig;
    // Input pitches run from 36 to 59 and transposed ones from 60 to 83, so the two ranges do not
    // overlap and a single pitch tells whether a note was transposed. The same pitch returns after
    // 24 * 150 = 3600 samples, long after its note of 70 samples has ended, so two notes of one
    // pitch do not overlap.
    constexpr int numNotes = 600, spacing = 150, length = 70, lowest = 36, range = 24;
    for (int i = 0; i < numNotes; ++i)
    {
        const auto pitch = (juce::uint8) (lowest + i % range);
        rig.sendMidi (0, { 0x90, pitch, 100 }, (juce::int64) i * spacing + 5);
        rig.sendMidi (0, { 0x80, pitch, 0 }, (juce::int64) i * spacing + 5 + length);
    }
    const auto blockSize = rig.setup.preparedBlockSize();
    // The 600 notes take 90000 samples. Four more blocks follow so that MIDI still waiting at the
    // end has passes left in which it can come out.
    const auto total = (juce::int64) numNotes * spacing + 4 * blockSize;
    rig.render (blockSize);   // builds the render sequence here, as the message thread does

    std::atomic<bool> playing { true };
    // While this thread runs, it alone renders the rig and reads its sample count. The message
    // thread watches the atomic flag instead, and touches the rig's output after join().
    std::thread audio ([&]
    {
        while (rig.samplesRun < total)
        {
            rig.render (blockSize);
            // The pause leaves the message thread a chance to take the interpreter between two
            // passes. Without it, rendering might be finished before the panel had painted often
            // enough.
            std::this_thread::sleep_for (std::chrono::microseconds (250));
        }
        playing = false;
    });
    while (playing.load())
    {
        gui.repaint();
        pumpMessages (5);
    }
    audio.join();

    const auto& link = f.block().getLink();
    // Without at least one busy pass the test would prove nothing about waiting MIDI, so it stops
    // here instead of passing by luck.
    ASSERT_GT (link.getBusyPasses(), 0) << "the panel never painted while the audio thread wanted the script";

    // Counts the notes held at each pitch: a note-on adds one and a note-off takes one away. A
    // count below zero means that the order was turned round, and a count above zero at the end is
    // a note that sticks. Totals alone would miss a note-off sent at the wrong pitch.
    std::map<int, int> sounding;
    int noteOns = 0, noteOffs = 0;
    for (const auto& e : rig.midiOut (0))
    {
        ASSERT_EQ (e.bytes.size(), 3u) << e;
        EXPECT_GE ((int) e.bytes[1], lowest + 24) << "untransposed: " << e;
        EXPECT_LT ((int) e.bytes[1], lowest + 24 + range) << e;
        if (e.bytes[0] == 0x90)
        {
            ++noteOns;
            ++sounding[e.bytes[1]];
        }
        else if (e.bytes[0] == 0x80)
        {
            ++noteOffs;
            EXPECT_GE (--sounding[e.bytes[1]], 0) << "a note-off before its note-on: " << e;
        }
    }
    EXPECT_EQ (noteOns, numNotes);
    EXPECT_EQ (noteOffs, numNotes);
    for (const auto& [pitch, count] : sounding)
        EXPECT_EQ (count, 0) << "note " << pitch << " sticks";

    auto& node = rig.nodeOf (f.block());
    // The node's count must equal the link's own, as the row below is made from the node. The
    // second count staying at zero shows that waiting was the one of these two reasons that
    // occurred.
    EXPECT_EQ (node.getRefusalCounts().busyPasses, (std::uint32_t) link.getBusyPasses());
    EXPECT_EQ (node.getRefusalCounts().eventRoom, 0u);
    RefusalsPropertyComponent row (node);
    EXPECT_TRUE (row.getText().endsWith ("script busy " + juce::String (link.getBusyPasses()))) << row.getText();
    row.setSize (320, 24);
    ASSERT_TRUE (writePng (row.createComponentSnapshot (row.getLocalBounds()), getPictureFolder().getChildFile ("lua_refused_script_busy.png")));
    EXPECT_TRUE (link.isCompiled()) << link.getLog();
}

TEST (DesktopLuaScriptEditor, TheWindowPopsOutAndBackIn)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    LuaWindowFixture f;
    auto& editor = f.open();
    // Message 1 moves the inner window into a desktop window of its own. The editor stays behind
    // in the host at 280 by 130, while the moved window keeps its width of 640. Only the parent
    // changes: it is the same window object before and after.
    editor.handleCommandMessage (1);
    ASSERT_TRUE (editor.isPoppedOut());
    EXPECT_EQ (editor.getWidth(), 280);
    EXPECT_EQ (editor.getHeight(), 130);
    EXPECT_EQ (f.window().getParentComponent(), editor.getPopout());
    EXPECT_EQ (f.window().getWidth(), 640);
    editor.getPopout()->setTopLeftPosition (123, 77);

    // Closed while out: the next window opens out, where this one was.
    f.editor.reset();
    auto& again = f.open();
    ASSERT_TRUE (again.isPoppedOut());
    EXPECT_EQ (again.getPopout()->getPosition(), juce::Point<int> (123, 77));

    again.getPopout()->closeButtonPressed();   // closing the window pops it back in
    // As with the panes, closing takes effect through the message loop. Back in the editor, the
    // window fills it completely; the editor's size is then 670 by 455 and not the 640 by 480 of a
    // first opening.
    pumpUntil ([&] { return ! again.isPoppedOut(); });
    EXPECT_FALSE (again.isPoppedOut());
    EXPECT_EQ (again.getWidth(), 670);
    EXPECT_EQ (again.getHeight(), 455);
    EXPECT_EQ (f.window().getParentComponent(), &again);
    EXPECT_EQ (f.window().getBounds(), again.getLocalBounds());
}

TEST (LuaScriptEditor, CommandsSaveOpenNewLiveModeAndThemes)
{
    LuaWindowFixture f;
    const auto folder = f.settings.folder;
    // The user's folder is set before the block gets its context and before the window opens, so
    // that whatever they look up there comes from the temporary folder and not from the real
    // user's settings.
    f.settings.user().setValue (LuaFolders::userFolderKey, folder.getChildFile ("mine").getFullPathName());
    f.block().setContext (&f.settings.settings);
    f.open();
    auto& w = f.window();
    juce::StringArray alerts;
    // Replacing the function collects the alerts as text. No message box comes up that would have
    // to be closed by hand.
    w.showAlert = [&] (const juce::String& title, const juce::String& message) { alerts.add (title + ": " + message); };

    w.getDocument().replaceAllContent ("a = 1\nb = 2\n");
    const auto file = folder.getChildFile ("saved.lua");
    EXPECT_TRUE (w.saveScriptTo (file));
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // The document held plain line feeds, but the saved file has a carriage return before each.
    // The text read back further down keeps them, so the code and the document are compared with
    // "\r\n" there.
    EXPECT_EQ (bytes.toString(), "a = 1\r\nb = 2\r\n");

    // A failed Save As is said, in the log and an alert.
    EXPECT_FALSE (w.saveScriptTo (folder.getChildFile ("no such folder").getChildFile ("x.lua")));
    ASSERT_EQ (alerts.size(), 1);
    EXPECT_TRUE (alerts[0].startsWith ("Save As failed: "));
    EXPECT_TRUE (f.block().getLink().getLog().contains ("could not be saved"));

    w.getDocument().replaceAllContent ("-- other\n");
    w.loadScriptFrom (file);
    EXPECT_EQ (f.block().getLink().getCode(), "a = 1\r\nb = 2\r\n");
    EXPECT_EQ (f.block().getLink().getCode(), w.getDocument().getAllContent());
    ASSERT_TRUE (w.getCommandManager().invokeDirectly (ProtoWindow::newScript, false));
    EXPECT_EQ (w.getDocument().getAllContent(), LuaRizeviderJuceAudioProcessor::newScriptText());
    EXPECT_TRUE (f.block().getLink().isCompiled());

    // Live mode: edits compile once at the next tick.
    ASSERT_TRUE (w.getCommandManager().invokeDirectly (ProtoWindow::liveMode, false));
    // The first of the two edits would not compile. Both come before the tick, which compiles the
    // text as it then stands, "x = 4", so the half-typed state does not reach the block.
    w.getDocument().replaceAllContent ("x = ");
    w.getDocument().replaceAllContent ("x = 4");
    w.tick();
    EXPECT_TRUE (f.block().getLink().isCompiled());
    EXPECT_EQ (f.block().getLink().getCode(), "x = 4");
    // A compile writes to the log, so an unchanged length after another tick shows that the
    // unchanged text was not compiled again.
    const auto compiles = f.block().getLink().getLog().length();
    w.tick();
    EXPECT_EQ (f.block().getLink().getLog().length(), compiles);

    // Themes: the installed font of the lowest priority; "Identifier" after "Default" wins.
    const auto theme = folder.getChildFile ("t.xml");
    // The theme gives colours with and without "0x". Priority 0 names a font that is not installed
    // and is passed over, and of the remaining priorities 5 and 2 the lower wins, giving DejaVu
    // Serif at 19. The test therefore needs that font on the machine.
    theme.replaceWithText ("<t><color target='Background' hex='0xff102030'/><color target='Default' hex='ff00ff00'/>"
                           "<color target='Identifier' hex='ffff0000'/>"
                           "<font typeface='DejaVu Sans Mono' priority='5' size='17'/><font typeface='DejaVu Serif' priority='2' size='19'/>"
                           "<font typeface='Not Installed Anywhere' priority='0'/></t>");
    w.readTheme (theme);
    auto& code = w.getCodeEditor();
    EXPECT_EQ (code.findColour (juce::CodeEditorComponent::backgroundColourId), juce::Colour (0xff102030));
    EXPECT_EQ (code.getColourScheme().types[ProtoLuaTokeniser::identifier].colour, juce::Colour (0xffff0000));
    EXPECT_EQ (code.getFont().getTypefaceName(), "DejaVu Serif");
    EXPECT_EQ (code.getFont().getHeight(), 19.0f);
    // The path of the chosen theme is written to a small text file in the user's folder, which is
    // where the choice outlives the window.
    EXPECT_EQ (folder.getChildFile ("mine/themes/current theme.txt").loadFileAsString().trim(), theme.getFullPathName());

    // The bundled themes and scripts are in the menus; a menu item loads its file.
    const auto fileMenu = w.getMenuForIndex (0, "File");
    const auto viewMenu = w.getMenuForIndex (3, "View");
    juce::StringArray names;
    // A std::function and not a plain lambda, because the collector calls itself for submenus and
    // so needs a name it can capture.
    std::function<void (const juce::PopupMenu&)> collect = [&] (const juce::PopupMenu& m)
    {
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        {
            names.add (it.getItem().text);
            if (it.getItem().subMenu != nullptr)
                collect (*it.getItem().subMenu);
        }
    };
    collect (fileMenu);
    collect (viewMenu);
    for (const auto* expected : { "Sample scripts", "transpose", "gain", "default", "Syntax highlighting styles", "mono industrial", "paper" })
        EXPECT_TRUE (names.contains (expected)) << expected << ": " << names.joinIntoString (", ");
    // The numbers of the menu items depend on the scripts that were found, so the item is looked
    // up by its file name among the first 50 numbers. Selecting it then takes the same path as a
    // click in the menu.
    for (int id = ProtoWindow::firstScriptItem; id < ProtoWindow::firstScriptItem + 50; ++id)
        if (w.fileOfMenuItem (id).getFileName() == "transpose.lua")
            w.menuItemSelected (id, 0);
    EXPECT_TRUE (f.block().getLink().getCode().contains ("Transpose")) << f.block().getLink().getCode();
    EXPECT_TRUE (f.block().getLink().isCompiled()) << f.block().getLink().getLog();
}

// File > Open, a theme and the key mappings read only regular files within their kind's limit:
// a pipe (which would block the window for ever), /dev/zero (which never ends), a folder or a
// file too large is refused at once with the reason, in the log and, for File > Open, an alert;
// the script in the editor keeps running and the theme stays.
TEST (LuaScriptEditor, FilesThatCannotBeReadAreRefusedWithTheReason)
{
    LuaWindowFixture f;
    const auto folder = f.settings.folder;
    // The user's key mappings, read as the window opens.
    f.settings.user().setValue (LuaFolders::userFolderKey, folder.getChildFile ("mine").getFullPathName());
    f.block().setContext (&f.settings.settings);
    ASSERT_TRUE (folder.getChildFile ("mine").createDirectory());
    // The pipe must be in place before open(), since the key mappings are read while the window is
    // being made. A reader that simply opened it would wait there for a writer.
    const auto keys = makeFifo (folder.getChildFile ("mine").getChildFile (ProtoWindow::keyMappingsFileName));
    f.open();
    EXPECT_TRUE (f.block().getLink().getLog().contains ("The key mappings file \"" + keys.getFullPathName() + "\" is a pipe"))
        << f.block().getLink().getLog();

    auto& w = f.window();
    juce::StringArray alerts;
    w.showAlert = [&] (const juce::String& title, const juce::String& message) { alerts.add (title + ": " + message); };
    w.getDocument().replaceAllContent ("x = 1\n");
    // Compiles a known script first, so that each refusal below can be checked against a running
    // script and a text that must stay as they are.
    w.compileFromDocument();
    ASSERT_TRUE (f.block().getLink().isCompiled()) << f.block().getLink().getLog();

    // The inner block closes the stream before the file is used, so its whole content is on disk.
    // Lines of 3 + 1020 + 1 = 1024 bytes are added while the size is at or below the limit, which
    // leaves the file over it by one line at most.
    const auto large = folder.getChildFile ("large.lua");
    {
        juce::FileOutputStream out (large);
        ASSERT_TRUE (out.openedOk());
        const juce::String line = "-- " + juce::String::repeatedString ("x", 1020) + "\n";
        while (out.getPosition() <= LuaFiles::maxBytes (LuaFiles::Kind::script))
            out << line;
    }
    ASSERT_TRUE (folder.getChildFile ("folder.lua").createDirectory());

    // Each case carries the exact reason the user is to read. The message is put together from the
    // path and this reason, so the log and the alert are checked for the same words.
    struct Case { const char* name; juce::File file; juce::String reason; };
    const Case cases[] {
        { "a pipe", makeFifo (folder.getChildFile ("pipe.lua")), "is a pipe, not a file that can be read" },
        { "a link to /dev/zero", makeLink (folder.getChildFile ("zero.lua"), "/dev/zero"), "is a device, not a file that can be read" },
        { "a folder", folder.getChildFile ("folder.lua"), "is a folder, not a file that can be read" },
        { "a file too large", large, "is larger than 8 MB, the most a Lua script may hold" },
        { "no file", folder.getChildFile ("missing.lua"), "does not exist" },
    };
    for (const auto& c : cases)
    {
        // Emptying the list first lets the comparison below show that this file raised exactly one
        // alert, and not that one was left from the case before.
        alerts.clear();
        w.loadScriptFrom (c.file);
        const auto message = "The Lua script \"" + c.file.getFullPathName() + "\" " + c.reason;
        EXPECT_EQ (alerts, juce::StringArray ("Open failed: " + message)) << c.name;
        EXPECT_TRUE (f.block().getLink().getLog().contains (message)) << c.name;
        EXPECT_EQ (w.getDocument().getAllContent(), "x = 1\n") << c.name;
        EXPECT_TRUE (f.block().getLink().isCompiled()) << c.name;
    }

    // A theme that cannot be read changes nothing; the log says why.
    const auto background = w.getCodeEditor().findColour (juce::CodeEditorComponent::backgroundColourId);
    const auto font = w.getCodeEditor().getFont();
    for (const auto& theme : { makeFifo (folder.getChildFile ("pipe.xml")), makeLink (folder.getChildFile ("zero.xml"), "/dev/zero") })
    {
        w.readTheme (theme);
        EXPECT_TRUE (f.block().getLink().getLog().contains ("The theme file \"" + theme.getFullPathName() + "\" is a "))
            << f.block().getLink().getLog();
        EXPECT_EQ (w.getCodeEditor().findColour (juce::CodeEditorComponent::backgroundColourId), background);
        EXPECT_EQ (w.getCodeEditor().getFont(), font);
    }
    f.picture ("lua_script_editor_open_refused.png");
}

// The audio thread prints and sets parameters while windows of the block open and close: it
// never reaches a window (a window is told on the message thread), so nothing it does lands in
// a destroyed one.
TEST (LuaScriptEditor, WindowsComeAndGoWhileTheScriptRunsOnAnotherThread)
{
    LuaWindowFixture f;
    // The counter runs through parameters 0 to 126 and values 0 to 0.9, so that nearly every pass
    // gives an open window something to show. A print follows in every fiftieth pass.
    ASSERT_TRUE (f.block().setScript ("k = 0\n"
                                      "function plugin_processBlock (n) k = k + 1; plugin_setParameter (k % 127, (k % 10) / 10)\n"
                                      "  if k % 50 == 0 then print ('tick', k) end end\n"));
    // The block is prepared before the thread starts, because processBlock() must not run at the
    // same time as prepareToPlay().
    f.block().setPlayConfigDetails (2, 2, 48000.0, 64);
    f.block().prepareToPlay (48000.0, 64);
    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        // Marks this thread as an audio thread for as long as the object lives, so it has to be
        // made here, inside the thread, and before the first pass.
        const ScopedAudioThread audioThread;
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        ValueBuffer in0 (64), in1 (64), out0 (1024), out1 (1024);
        MidiBuffers midiBuffers { &midi, &midi };
        ValueBuffers values { &in0, &in1, &out0, &out1 };
        while (running.load())
        {
            buffer.clear();
            out0.clearQuick();
            out1.clearQuick();
            f.block().processBlock (buffer, midiBuffers, values);
            // A device leaves a gap between its passes, however busy: passes run back to back
            // would take the script's lock again the moment they let it go, and the window's
            // parameter texts, which wait for it, would wait for ever.
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    });
    // Twenty windows are opened, and round % 3 takes them through the code, parameter and panel
    // panes in turn. Each gets a few ticks and messages and is then destroyed while the thread
    // keeps processing.
    for (int round = 0; round < 20; ++round)
    {
        f.open();
        f.window().setActivePanel (round % 3);
        for (int t = 0; t < 3; ++t)
        {
            f.window().tick();
            pumpMessages (2);
        }
        f.editor.reset();
    }
    running = false;
    audio.join();
    // Prints of the audio thread wait in the link until the message thread collects them. After
    // join() no more can arrive, so this call brings the last ones into the log before it is read.
    f.block().getLink().collectAudioThreadReports();
    EXPECT_TRUE (f.block().getLink().getLog().contains (" - tick    ")) << f.block().getLink().getLog();
    EXPECT_TRUE (f.block().getLink().isCompiled());
}

// The window's keys come from the Lua folder's "prefs.xml", then the user's own copy: a changed
// key in the copy rebinds its command, a copy that is not key mappings is passed over, and
// neither file is ever written. Keys are pressed on the window on the desktop, as a user does.
TEST (DesktopLuaScriptEditor, KeysComeFromPrefsAndAUsersCopyRebindsThem)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    const auto shipped = LuaFolders::folder().getChildFile (ProtoWindow::keyMappingsFileName);
    ASSERT_TRUE (shipped.existsAsFile());
    const auto shippedText = shipped.loadFileAsString();
    const juce::KeyPress ctrlReturn (juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress f5 (juce::KeyPress::F5Key);

    struct Case { const char* name; juce::String userCopy; bool ctrlReturnCompiles, f5Compiles; };
    // The user's copy is the shipped text with one key exchanged. If the shipped file wrote that
    // key differently, replace() would change nothing and the "rebound" case would test nothing,
    // so the next line makes sure that it did.
    const auto rebound = shippedText.replace ("key=\"ctrl + return\"", "key=\"F5\"");
    ASSERT_NE (rebound, shippedText);
    // The third text is cut off 20 characters after the start of its first mapping, so its XML is
    // incomplete. The fourth is well-formed but has the wrong root element. Both must leave
    // Ctrl+Return working and F5 without effect, just as if there were no copy.
    const Case cases[] {
        { "no copy", {}, true, false },
        { "rebound", rebound, false, true },
        { "not XML", shippedText.substring (0, shippedText.indexOf ("<MAPPING") + 20), true, false },
        { "another root", "<KEYS><MAPPING commandId=\"10\" key=\"F5\"/></KEYS>", true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LuaWindowFixture f;
        const auto mine = f.settings.folder.getChildFile ("mine");
        f.settings.user().setValue (LuaFolders::userFolderKey, mine.getFullPathName());
        f.block().setContext (&f.settings.settings);
        const auto copy = mine.getChildFile (ProtoWindow::keyMappingsFileName);
        if (c.userCopy.isNotEmpty())
        {
            ASSERT_TRUE (mine.createDirectory());
            ASSERT_TRUE (copy.replaceWithText (c.userCopy));
        }
        const auto copyText = copy.loadFileAsString();

        auto& editor = f.open();
        editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor.setVisible (true);
        auto& w = f.window();
        auto& code = w.getCodeEditor();
        UserInput::focusWindow (editor);

        // Tells whether a key compiles: the document gets a new text, the key is pressed, and the
        // block's code is compared with that text. The two calls below use different texts, so the
        // first compile cannot make the second look successful.
        const auto compiles = [&] (const juce::KeyPress& key, const char* text)
        {
            w.getDocument().replaceAllContent (text);
            UserInput::key (code, key);
            return f.block().getLink().getCode() == text;
        };
        EXPECT_EQ (compiles (ctrlReturn, "a = 1"), c.ctrlReturnCompiles);
        EXPECT_EQ (compiles (f5, "a = 2"), c.f5Compiles);

        if (c.userCopy.isEmpty())
        {
            // The shipped file gives every command exactly the keys the window has by default.
            auto& mappings = *w.getCommandManager().getKeyMappings();
            // Asks the window for its commands and compares the keys in force with the defaults
            // that each command declares. A command added in the code but not in the shipped file
            // fails here by name.
            juce::Array<juce::CommandID> ids;
            w.getAllCommands (ids);
            for (const auto id : ids)
            {
                juce::ApplicationCommandInfo info (id);
                w.getCommandInfo (id, info);
                EXPECT_EQ (mappings.getKeyPressesAssignedToCommand (id), info.defaultKeypresses) << info.shortName;
            }
        }

        // The window is closed before the files are compared, so that anything written on closing
        // would be noticed as well.
        f.editor.reset();
        EXPECT_EQ (shipped.loadFileAsString(), shippedText);
        EXPECT_EQ (copy.loadFileAsString(), copyText);
        EXPECT_EQ (copy.existsAsFile(), c.userCopy.isNotEmpty());
    }
}

/** The file the Save As chooser proposes when it comes, null when none came; it is closed. */
juce::File proposedBySaveAs (ProtoWindow& w)
{
    if (! w.getCommandManager().invokeDirectly (ProtoWindow::saveScriptAs, false)
         || ! pumpUntil ([] { return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()) != nullptr; }, 5000))
        return {};
    auto* dialog = juce::Component::getCurrentlyModalComponent();
    juce::File proposed;
    // The file browser sits at some depth inside the dialog, so the children are searched
    // recursively.
    std::function<void (juce::Component&)> find = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (child))
                proposed = browser->getSelectedFile (0);
            find (*child);
        }
    };
    find (*dialog);
    // Result 0 is a cancel, so no file is saved. The wait that follows matters for the next call,
    // which would otherwise find this dialog still modal and read its old proposal.
    dialog->exitModalState (0);
    pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 3000);
    return proposed;
}

/** Points the home folder (and with it the documents folder) elsewhere while it lives. */
struct HomeFolder
{
    // The old value is stored in the initialiser list, before the body replaces the variable. The
    // change holds for the whole process, so the object must not outlive the test that needs it.
    explicit HomeFolder (const juce::File& home) : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
    {
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }
    ~HomeFolder() { setenv ("HOME", previous.toRawUTF8(), 1); }
    const juce::String previous;
};

TEST (DesktopLuaScriptEditor, SaveAsProposesTheScriptsNameInAFolderThatExists)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    LuaWindowFixture f;
    const auto home = f.settings.folder.getChildFile ("home");
    ASSERT_TRUE (home.createDirectory());
    // Declared after the fixture and so destroyed before it: HOME is put back while the temporary
    // folder still exists.
    const HomeFolder homeFolder (home);
    ASSERT_FALSE (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).isDirectory()) << "a home without Documents";

    auto& editor = f.open();
    editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor.setVisible (true);
    auto& w = f.window();
    const auto scripts = home.getChildFile ("scripts");
    ASSERT_TRUE (scripts.getChildFile ("old").createDirectory());
    scripts.getChildFile ("old/tune.lua").replaceWithText ("a = 1");
    scripts.getChildFile ("kept.lua").replaceWithText ("b = 2");

    struct Step { const char* what; std::function<void()> before; juce::File proposed; };
    // The steps run in this order on one window, and each proposal depends on the last file opened
    // or saved. In the third, the folder "old" is deleted after the load, so the name tune.lua is
    // proposed in its nearest existing parent, "scripts".
    const Step steps[] {
        { "a new script, no Documents folder", [] {}, home.getChildFile (f.block().getName() + ".lua") },
        { "opened from a file", [&] { w.loadScriptFrom (scripts.getChildFile ("kept.lua")); }, scripts.getChildFile ("kept.lua") },
        { "opened from a folder since removed",
          [&] { w.loadScriptFrom (scripts.getChildFile ("old/tune.lua")); scripts.getChildFile ("old").deleteRecursively(); },
          scripts.getChildFile ("tune.lua") },
        { "saved under a new name", [&] { ASSERT_TRUE (w.saveScriptTo (home.getChildFile ("mine.lua"))); }, home.getChildFile ("mine.lua") },
    };
    for (auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        s.before();
        const auto proposed = proposedBySaveAs (w);
        EXPECT_EQ (proposed.getFullPathName(), s.proposed.getFullPathName());
        EXPECT_TRUE (proposed.getParentDirectory().isDirectory());
    }
}

// An open script window costs nothing while nothing changes: its timer runs only while a look is
// pending. What changes still shows, with no step by hand: a print and a parameter from the
// audio thread, an edit in live mode.
TEST (DesktopLuaScriptEditor, TheWindowRestsWhileNothingChangesAndStillShowsWhatDoes)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    LuaWindowFixture f;
    // The flag lets a single pass do the work and then clears itself. The pass sets the parameter
    // and prints once, and later passes change nothing, so the window can come to rest again.
    ASSERT_TRUE (f.block().setScript ("go = false\n"
                                      "function plugin_processBlock (n)\n"
                                      "  if go then plugin_setParameter (5, 0.75); print ('played'); go = false end\n"
                                      "end\n"));
    auto& editor = f.open();
    editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor.setVisible (true);
    auto& w = f.window();
    w.setActivePanel (1);
    auto& slider = w.getParameterPanel().getSlider (5);

    // Pumps messages for the whole time and looks after each round whether a look is pending. One
    // that is seen makes the result false for good, even if it has ended by the time the loop
    // does.
    const auto restsFor = [&] (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        bool rested = true;
        while (juce::Time::getMillisecondCounter() < end)
        {
            pumpMessages (5);
            rested = rested && ! w.isLookPending();
        }
        return rested;
    };
    // Opening the window asks for looks of its own, so the test waits for these to finish before
    // it starts to measure.
    ASSERT_TRUE (pumpUntil ([&] { return ! w.isLookPending(); }));
    EXPECT_TRUE (restsFor (400)) << "a look pending while nothing changes";
    // Makes sure that the bar does not stand at 0.75 beforehand, as the wait below would then
    // succeed without any update.
    EXPECT_NE (slider.getValue(), 0.75);

    // The audio thread prints and sets a parameter: both show, and the window rests again.
    f.block().getLink().runStringInteractive ("go = true");
    f.rig->render (f.rig->setup.preparedBlockSize());
    // Both conditions are waited for together because the parameter and the print may reach the
    // window in different looks. No tick() is called: the window has to wake by itself.
    EXPECT_TRUE (pumpUntil ([&] { return slider.getValue() == 0.75 && editor.getShownLog().endsWith (" - played"); }))
        << slider.getValue() << "\n" << editor.getShownLog();
    EXPECT_TRUE (pumpUntil ([&] { return ! w.isLookPending(); }));
    EXPECT_TRUE (restsFor (200));

    // Live mode: an edit compiles within a look, and then the window rests.
    w.setActivePanel (0);
    ASSERT_TRUE (w.getCommandManager().invokeDirectly (ProtoWindow::liveMode, false));
    EXPECT_TRUE (pumpUntil ([&] { return ! w.isLookPending(); }));
    w.getDocument().insertText (w.getDocument().getNumCharacters(), "-- edited\n");
    EXPECT_TRUE (pumpUntil ([&] { return f.block().getLink().getCode().endsWith ("-- edited\n"); }));
    EXPECT_TRUE (pumpUntil ([&] { return ! w.isLookPending(); }));
    EXPECT_TRUE (restsFor (200));
    // The command is a switch, so this second call turns live mode off again.
    ASSERT_TRUE (w.getCommandManager().invokeDirectly (ProtoWindow::liveMode, false));
    f.picture ("lua_script_editor_at_rest.png");
}

/** The script window opened, compiled with its key, closed and opened again and again, with
    live mode off and on, and then in a block made again from its saved state (as a project
    reopened): an opening adds no line to the log. */
TEST (DesktopLuaScriptEditor, OpeningTheWindowAgainAddsNothingToTheLog)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    // Counts the successful compiles in the block's log. Comparing counts, not whole logs, keeps
    // the test independent of the other lines that a session may add.
    const auto compiles = [] (LuaRizeviderJuceAudioProcessor& block)
    {
        int lines = 0;
        for (auto& line : juce::StringArray::fromLines (block.getLink().getLog()))
            lines += line.endsWith ("compile successful") ? 1 : 0;
        return lines;
    };
    // One complete visit to the window. It owns its editor and does not use the fixture's, so that
    // it works for the block made again from its state too. The pumping before and after the key
    // gives the window's timer time to act, which is when an unwanted compile would happen.
    const auto openAndClose = [] (LuaRizeviderJuceAudioProcessor& block, bool compile)
    {
        std::unique_ptr<LuaRizeviderJuceAudioProcessorEditor> editor (dynamic_cast<LuaRizeviderJuceAudioProcessorEditor*> (block.createEditor()));
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        UserInput::focusWindow (editor->getWindow().getCodeEditor());
        pumpMessages (200);   // the window's ticks
        if (compile)
        {
            auto& code = editor->getWindow().getCodeEditor();
            UserInput::clickCentre (code);   // into the code, then the key
            UserInput::key (code, juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0));
        }
        pumpMessages (200);
        editor.reset();
        pumpMessages (20);
    };

    for (bool live : { false, true })
    {
        SCOPED_TRACE (live ? "live mode" : "live mode off");
        LuaWindowFixture f;
        // The first visit compiles with the key, and the count after it is the one the later
        // openings must keep. The check that it grew also shows that the key press really reached
        // the window.
        const auto before = compiles (f.block());
        openAndClose (f.block(), true);
        const auto compiled = compiles (f.block());
        EXPECT_GT (compiled, before) << "the key compiles: " << f.block().getLink().getLog();
        f.block().getEditorView().liveMode = live;   // as its menu item sets it
        for (int i = 0; i < 4; ++i)
        {
            openAndClose (f.block(), false);
            EXPECT_EQ (compiles (f.block()), compiled) << "opening " << i + 2 << ": " << f.block().getLink().getLog();
        }

        // The saved state goes into a second block in its own rig. Its count is taken after the
        // state is restored, so a compile made by the restoring itself is part of the baseline and
        // not blamed on an opening.
        juce::MemoryBlock state;
        f.block().getStateInformation (state);
        FamilyRig reopened ("LUA Script");
        auto& again = reopened.blockAs<LuaRizeviderJuceAudioProcessor>();
        again.setStateInformation (state.getData(), (int) state.getSize());
        again.getEditorView().liveMode = live;
        const auto loaded = compiles (again);
        for (int i = 0; i < 4; ++i)
        {
            openAndClose (again, false);
            EXPECT_EQ (compiles (again), loaded) << "reopened, opening " << i + 1 << ": " << again.getLink().getLog();
        }
    }
}

} // namespace
} // namespace deduvave::test
