// The Lua block on the user's path through the real main window: a "LUA Script" from the
// canvas's block menu, wired by mouse between the example's keyboard branch and its sound
// module, a transposing script typed into its editor and compiled with Ctrl+Return, heard at the
// module, saved, and opened again running (the file was saved here, so it is trusted).
#include "app/MainWindowRig.h"
#include "app/UserPathRig.h"
#include "blocks/lua/LuaRizeviderJuceAudioProcessor.h"
#include "blocks/lua/LuaRizeviderJuceAudioProcessorEditor.h"
#include "support/MessagePump.h"

namespace deduvave::test
{
namespace
{

// The set of notes heard before the Lua block exists is the baseline. Each later stage must give
// that baseline plus one note: 64 from the new script, 71 from the typed one, and 71 again after
// the file is reopened.
TEST (DesktopLuaUserPath, AScriptTypedIntoItsEditorTransposesWhatTheModuleHears)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    constexpr int midi0 = (int) midiSignal;
    UserPath user;
    auto* canvas = user.canvas();
    auto& graph = user.graph();
    const auto before = user.play();
    ASSERT_EQ (before.count (64), 1u) << "the example plays the note as it comes";
    // Works on a copy, so the baseline stays as it was for the later comparisons. The whole
    // collection is compared, so a lost or stray note fails as well as a missing one.
    const auto with = [&before] (int note) { auto notes = before; notes.insert (note); return notes; };

    const auto luaId = user.addFromBlockMenu ("LUA Script", { 700, 420 });
    ASSERT_TRUE (luaId.isValid()) << "LUA Script from the block menu";
    const auto splitter = user.nodeNamed ("MIDI Splitter 1x2");
    const auto merger = user.nodeNamed ("MIDI Merger 2x1");
    // The drag starts at the Lua block's input and ends on the splitter's output, against the
    // direction of the data. The wire must still run from splitter to Lua, which the first
    // connection check below confirms.
    UserInput::drag (*canvas, user.pinPoint (luaId, midi0, true), user.pinPoint (splitter, midi0, false));
    // Lets whatever the first drag posted be handled before the next drag begins.
    deliverPendingMessages();
    UserInput::drag (*canvas, user.pinPoint (luaId, midi0, false), user.pinPoint (merger, midi0, true));
    deliverPendingMessages();
    ASSERT_TRUE (graph.isConnected ({ { splitter, midi0 }, { luaId, midi0 } }));
    ASSERT_TRUE (graph.isConnected ({ { luaId, midi0 }, { merger, midi0 } }));
    EXPECT_EQ (user.play(), with (64)) << "a new script passes the note through";

    auto* lua = dynamic_cast<LuaRizeviderJuceAudioProcessor*> (graph.getNodeForId (luaId)->getProcessor());
    ASSERT_NE (lua, nullptr);
    std::unique_ptr<LuaRizeviderJuceAudioProcessorEditor> editor (dynamic_cast<LuaRizeviderJuceAudioProcessorEditor*> (lua->createEditor()));
    editor->setTopLeftPosition (60, 60);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (waitUntilShowing (*editor));

    // Typed at the end of the script (a later definition replaces the earlier one), then Ctrl+Return.
    auto& code = editor->getWindow().getCodeEditor();
    UserInput::clickCentre (code);
    // Moves the caret to the end of the whole script, because the click above leaves it wherever
    // the middle of the editor falls.
    UserInput::key (code, juce::KeyPress (juce::KeyPress::endKey, juce::ModifierKeys::commandModifier, 0));
    // The script copies the events into e before midi_clear, since clearing first would leave
    // nothing to read. Each event is then added back with its third field, the note, raised by 7,
    // so 64 becomes 71.
    const char* const lines[] = {
        "function plugin_processBlock (n)",
        "local e = {}",
        "for k = 1, midi_count () do e[k] = { midi_get (k) } end",
        "midi_clear ()",
        "for k, m in ipairs (e) do midi_add (m[1], m[2], m[3] + 7, m[4]) end",
        "end",
    };
    for (const auto* line : lines)
    {
        // Return comes before each line, not after it, so the first typed line cannot join the
        // script's last one.
        UserInput::key (code, juce::KeyPress (juce::KeyPress::returnKey));
        for (const auto* c = line; *c != 0; ++c)
            UserInput::key (code, juce::KeyPress ((int) *c, {}, (juce::juce_wchar) *c));
    }
    EXPECT_TRUE (editor->getWindow().getBottomPane().getCompileButton().isVisible());
    // The test pumps no messages between this key press and the checks below, so the script must
    // be taken over and compiled while the key is handled.
    EXPECT_TRUE (UserInput::key (code, juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE (lua->getLink().getCode().contains ("m[3] + 7")) << lua->getLink().getCode();
    EXPECT_TRUE (lua->getLink().isCompiled()) << lua->getLink().getLog();
    user.screenshot ("lua-editor", editor.get());
    EXPECT_EQ (user.play(), with (71)) << "the module hears the note's fifth too";
    // An editor has to be deleted before its processor, so it goes before the document is closed.
    editor.reset();

    EXPECT_TRUE (user.key (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0)));
    // The file is read back below, so the save must be complete before the document closes.
    ASSERT_TRUE (pumpUntil ([&] { return ! user.document().hasChangedSinceSaved(); })) << "not saved";
    user.close();
    user.open();
    // Looked up afresh by name, because lua and graph were obtained from the document that has
    // since been closed.
    auto* again = dynamic_cast<LuaRizeviderJuceAudioProcessor*> (user.graph().getNodeForId (user.nodeNamed ("LUA Script"))->getProcessor());
    ASSERT_NE (again, nullptr);
    EXPECT_TRUE (again->getLink().isCompiled()) << again->statusText();
    EXPECT_TRUE (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0) << "nobody is asked";
    EXPECT_EQ (user.play(), with (71));
}

/** The editor's log tells what happened to the script: opening the editor window again and
    again (ctrl+W, closed between) compiles nothing, so the log gains no line. */
TEST (DesktopLuaUserPath, OpeningTheEditorAgainAddsNothingToTheLog)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    auto& windows = rig.joinPluginWindows();
    ASSERT_TRUE (rig.openProject());
    juce::PluginDescription lua;
    for (auto& d : rig.canvas().getBuiltInDescriptions())
        if (d.name == "LUA Script")
            lua = d;
    const auto before = rig.numBlocks();
    rig.canvas().addPluginAction ({ 600, 400 }, lua);
    ASSERT_TRUE (pumpUntil ([&] { return rig.canvas().getBlocks().size() == before + 1; }));
    auto* block = rig.canvas().getBlocks().getLast();
    auto* processor = dynamic_cast<LuaRizeviderJuceAudioProcessor*> (block->getNode()->getProcessor());
    ASSERT_NE (processor, nullptr);
    const auto id = block->getNodeId();

    // Counts how often the message stands in the log, searching on from one character past each
    // match until indexOf returns -1. The log is fetched anew on each call.
    const auto compiles = [&]
    {
        const auto log = processor->getLink().getLog();
        int count = 0;
        for (int at = log.indexOf ("compile successful"); at >= 0; at = log.indexOf (at + 1, "compile successful"))
            ++count;
        return count;
    };
    // Adding the block may already have logged a compile, so the openings are measured against
    // this count and not against zero.
    const auto atStart = compiles();
    for (int opening = 0; opening < 3; ++opening)
    {
        SCOPED_TRACE (opening);
        // Clicks the block near its top edge, halfway across, so that ctrl+W applies to it.
        UserInput::click (rig.canvas(), block->getBounds().getTopLeft() + juce::Point<int> (block->getWidth() / 2, 7));
        rig.key (MainWindowRig::ctrl ('w'));
        ASSERT_TRUE (pumpUntil ([&] { return windows.hasNormalOrGenericWindow (id); }, 5000)) << "ctrl+W opened no window";
        pumpMessages (300);   // the window's first timers
        EXPECT_EQ (compiles(), atStart) << processor->getLink().getLog();
        windows.closeAnyOpenPluginWindows (false);
        // Waits for the window to go, or the next round's wait could be met by the old one.
        pumpUntil ([&] { return ! windows.hasNormalOrGenericWindow (id); }, 3000);
    }
}

} // namespace
} // namespace deduvave::test
