// Editor windows under a window manager that frames them (openbox), driven through the X server
// as a hand drives them: the Lua editor opens at its full size each time, also when the manager
// answers late, and an editor window kept on top stays above the main window when that is clicked.
#include "MainWindowRig.h"
#include "blocks/lua/ProtoWindow.h"
#include "ui/windows/PluginWindows.h"
#include "support/FramingWindowManager.h"
#include "support/Installed.h"
#include "support/ScreenPixels.h"
#include "support/ServerInput.h"

namespace deduvave::test::editor_windows_under_a_manager_test
{

namespace
{
    // How long a busy manager keeps a window waiting.
    constexpr int busyMs = 400;

    juce::PluginDescription builtIn (MainWindowRig& rig, const juce::String& name)
    {
        for (auto& d : rig.canvas().getBuiltInDescriptions())
            if (d.name == name)
                return d;
        return {};
    }

    /** The top-level window showing a Lua editor, or null. */
    juce::Component* showingLuaEditorWindow()
    {
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* w = juce::Desktop::getInstance().getComponent (i); w != nullptr && w->isShowing())
                if (! allOf<ProtoWindow> (*w).empty())
                    return w;
        return nullptr;
    }

    /** The main window with the example open, under the manager, its editor windows joined. */
    struct Managed
    {
        Managed()
        {
            rig.joinPluginWindows();
            EXPECT_TRUE (rig.openProject());
            FramingWindowManager::settle (*rig.window);
        }

        /** A block of that type added on the canvas, as the block list adds one. */
        ProcessingBlockComponent* addBlock (const juce::String& type, juce::Point<int> where)
        {
            const auto before = rig.canvas().getBlocks().size();
            rig.canvas().addPluginAction (where, builtIn (rig, type));
            if (! pumpUntil ([&] { return rig.canvas().getBlocks().size() == before + 1; }))
                return nullptr;
            return rig.canvas().getBlocks().getLast();
        }

        MainWindowRig rig;
    };
}

// On a busy machine the manager takes on a new window late; the Lua editor's window still ends
// up shown at its full size, not collapsed to its title bar. Opened along the user's path each
// time: a click on the block's title, ctrl+W; closed with its close button.
TEST (DesktopEditorWindowsUnderAManager, TheLuaEditorOpensAtItsFullSizeUnderABusyManager)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    ASSERT_TRUE (ServerInput::isAvailable()) << "the X server takes no synthesised input";
    FramingWindowManager manager;
    DEDUVAVE_SKIP_UNLESS_INSTALLED (manager.running, "no window manager to frame the windows (openbox)")

    Managed m;
    auto* block = m.addBlock ("LUA Script", { 600, 400 });
    ASSERT_NE (block, nullptr);
    const auto title = block->getScreenBounds().getTopLeft() + juce::Point<int> (block->getWidth() / 2, 7);

    auto* lua = dynamic_cast<LuaRizeviderJuceAudioProcessor*> (m.rig.document().getGraph().getNodeForId (block->getNodeId())->getProcessor());
    ASSERT_NE (lua, nullptr);
    // The size the block keeps for its editor, as a new block has it.
    const auto editorSize = juce::Rectangle<int> (lua->getEditorView().editorWidth, lua->getEditorView().editorHeight);
    ASSERT_GT (editorSize.getHeight(), 100);

    juce::StringArray failures;
    constexpr int openings = 20;
    for (int i = 0; i < openings; ++i)
    {
        const auto opening = "opening " + juce::String (i + 1) + ": ";
        ServerInput::click (title);
        deliverPendingMessages();
        manager.answerLateFor (busyMs);
        ServerInput::key (MainWindowRig::ctrl ('w'));
        DocumentWindow* window = nullptr;
        if (! pumpUntil ([&] { return (window = dynamic_cast<DocumentWindow*> (showingLuaEditorWindow())) != nullptr; }, 5000))
        {
            failures.add (opening + "ctrl+W opened no editor");
            continue;
        }
        FramingWindowManager::settle (*window);
        const auto full = window->getContentComponentBorder().addedTo (editorSize).withZeroOrigin();
        const auto shown = ServerInput::placeOnScreen (*window);
        if (i == 0)
        {
            EXPECT_TRUE (writePng (grabScreen (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea),
                                   getPictureFolder().getChildFile ("lua-editor-under-a-busy-manager.png")));
        }
        if (shown.withZeroOrigin() != full || window->getBounds().withZeroOrigin() != full)
            failures.add (opening + "shown " + shown.toString() + ", believed " + window->getBounds().toString()
                          + ", full size " + full.toString());

        ASSERT_NE (window->getCloseButton(), nullptr);
        ServerInput::click (window->getCloseButton()->getScreenBounds().getCentre());
        if (! pumpUntil ([] { return showingLuaEditorWindow() == nullptr; }, 5000))
        {
            failures.add (opening + "the close button left the window open");
            m.rig.pluginWindows->closeAnyOpenPluginWindows (false);
        }
        deliverPendingMessages();
    }
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}

} // namespace deduvave::test::editor_windows_under_a_manager_test
