#include "app/UserPathRig.h"
#include "support/ComponentSearch.h"
#include "ui/windows/PluginWindows.h"

#include "blocks/expression/MIDIScript.h"
#include "blocks/expression/ScriptEditor.h"

namespace deduvave::test
{
namespace
{

ScriptEditor* findScriptEditor (PluginWindows& windows, NodeID node)
{
    auto* window = windows.findWindow (node, PluginGUIType::Normal);
    if (window == nullptr)
        return nullptr;
    auto found = allOf<ScriptEditor> (*window);
    return found.empty() ? nullptr : found.front();
}

/** The user puts a "MIDI Script" where the example's transposer was: from the block menu, wired
    by mouse, its script typed into its editor, heard at the sound module, saved and opened again. */
TEST (DesktopExpressionUserPath, AScriptFromTheBlockMenuTransformsWhatIsPlayed)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    constexpr int midi0 = (int) midiSignal;
    UserPath user;
    auto* canvas = user.canvas();
    auto& graph = user.graph();
    // The editor windows, as the application joins them.
    auto windows = std::make_unique<PluginWindows> (user.document(), user.settings.settings, &user.window->getCommandManager());
    user.window->joinPluginWindows (*windows);

    const auto transposer = user.nodeNamed ("MIDI Transposer Up");
    UserInput::click (*canvas, user.blockTitle (transposer));
    user.key (juce::KeyPress (juce::KeyPress::deleteKey));
    ASSERT_EQ (user.play(), (std::multiset<int> { 64 }));

    // The block menu, "MIDI Script" from it.
    const auto script = user.addFromBlockMenu ("MIDI Script", { 700, 260 });
    ASSERT_TRUE (script.isValid()) << "the block menu offers the MIDI Script";

    // Wires by mouse: from the splitter into the script, from the script into the merger.
    const auto splitter = user.nodeNamed ("MIDI Splitter 1x2");
    const auto merger = user.nodeNamed ("MIDI Merger 2x1");
    UserInput::drag (*canvas, user.pinPoint (splitter, midi0, false), user.pinPoint (script, midi0, true));
    UserInput::drag (*canvas, user.pinPoint (script, midi0, false), user.pinPoint (merger, midi0, true));
    deliverPendingMessages();
    ASSERT_TRUE (graph.isConnected ({ { splitter, midi0 }, { script, midi0 } }));
    ASSERT_TRUE (graph.isConnected ({ { script, midi0 }, { merger, midi0 } }));
    EXPECT_EQ (user.play(), (std::multiset<int> { 64 })) << "a new MIDI Script has no script: it swallows its input";
    user.screenshot ("expression-01-script-wired");

    // A double click opens its editor; the user types the script.
    UserInput::doubleClick (*canvas, user.blockTitle (script));
    ScriptEditor* editor = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (editor = findScriptEditor (*windows, script)) != nullptr; })) << "no script editor";
    auto& code = editor->getCodeEditor();
    UserInput::click (code, code.getLocalBounds().getCentre());
    for (auto c : juce::String ("send(status, data1 + 7, data2)"))
        UserInput::key (code, juce::KeyPress ((int) c, {}, c));
    deliverPendingMessages();
    auto& block = dynamic_cast<MIDIScript&> (*graph.getNodeForId (script)->getProcessor());
    EXPECT_EQ (block.getScriptText(), "send(status, data1 + 7, data2)");
    EXPECT_FALSE (block.hasCompileError());
    user.screenshot ("expression-02-script-editor", editor->getTopLevelComponent());
    EXPECT_EQ (user.play(), (std::multiset<int> { 64, 71 })) << "the script sends the note up a fifth";

    // A mistake shows where it is and silences the script until it is mended.
    pumpMessages (600);   // past the double-click time: the next click places the caret
    UserInput::click (code, code.getLocalBounds().getCentre() + juce::Point<int> (-40, 20));   // below the text: the caret at its end
    UserInput::key (code, juce::KeyPress ('+', {}, '+'));
    deliverPendingMessages();
    EXPECT_TRUE (block.hasCompileError());
    EXPECT_TRUE (editor->getStatusLabel().getText().startsWith ("Line 1, column ")) << editor->getStatusLabel().getText();
    user.screenshot ("expression-03-script-error", editor->getTopLevelComponent());
    EXPECT_EQ (user.play(), (std::multiset<int> { 64 }));
    pumpMessages (600);   // past the double-click time: the next click places the caret, selects nothing
    UserInput::click (code, code.getLocalBounds().getCentre() + juce::Point<int> (40, 30));
    UserInput::key (code, juce::KeyPress (juce::KeyPress::backspaceKey));
    deliverPendingMessages();
    EXPECT_EQ (block.getScriptText(), "send(status, data1 + 7, data2)");
    EXPECT_FALSE (block.hasCompileError());

    // ctrl+S, close, open: the script is there and plays again.
    UserInput::click (*canvas, { 200, 200 });
    EXPECT_TRUE (user.key (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0)));
    ASSERT_TRUE (pumpUntil ([&] { return ! user.document().hasChangedSinceSaved(); })) << "not saved";
    user.document().setPluginWindowHost (nullptr);
    windows.reset();
    user.close();
    user.open();
    const auto reopened = user.nodeNamed ("MIDI Script");
    ASSERT_TRUE (reopened.isValid());
    auto& restored = dynamic_cast<MIDIScript&> (*user.graph().getNodeForId (reopened)->getProcessor());
    EXPECT_EQ (restored.getScriptText(), "send(status, data1 + 7, data2)");
    EXPECT_EQ (user.play(), (std::multiset<int> { 64, 71 }));
    user.screenshot ("expression-04-opened-again");
}

} // namespace
} // namespace deduvave::test
