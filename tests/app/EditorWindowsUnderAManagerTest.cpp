// Editor windows under a window manager that frames them (openbox), driven through the X server
// as a hand drives them: the Lua editor opens at its full size each time, also when the manager
// answers late, and an editor window kept on top stays above the main window when that is clicked.
#include "MainWindowRig.h"
#include "blocks/lua/ProtoWindow.h"
#include "look/WindowManagerState.h"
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

    /** Opens the block's editor window as a user does: a click on the block's title, ctrl+W
        (the manager, when given, busy as the window opens). Null when none shows. */
    DocumentWindow* openLuaEditor (juce::Point<int> blockTitle, FramingWindowManager* busyManager = nullptr)
    {
        ServerInput::click (blockTitle);
        deliverPendingMessages();
        if (busyManager != nullptr)
            busyManager->answerLateFor (busyMs);
        ServerInput::key (MainWindowRig::ctrl ('w'));
        DocumentWindow* window = nullptr;
        if (! pumpUntil ([&] { return (window = dynamic_cast<DocumentWindow*> (showingLuaEditorWindow())) != nullptr; }, 5000))
            return nullptr;
        FramingWindowManager::settle (*window);
        return window;
    }

    /** The share of the area (on the screen) where the screen shows what the window paints. */
    float shownShare (juce::Component& window, juce::Rectangle<int> screenArea)
    {
        deliverPendingMessages();
        const auto own = window.createComponentSnapshot (screenArea - window.getScreenPosition());
        return 1.0f - differingShare (grabScreen (screenArea), own);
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
        auto* window = openLuaEditor (title, &manager);
        if (window == nullptr)
        {
            failures.add (opening + "ctrl+W opened no editor");
            continue;
        }
        const auto full = window->getContentComponentBorder().addedTo (editorSize).withZeroOrigin();
        const auto shown = ServerInput::placeOnScreen (*window);
        if (i == 0)
        {
            EXPECT_TRUE (writePng (grabScreen (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea),
                                   getPictureFolder().getChildFile ("lua-editor-under-a-busy-manager.png")));
        }
        if (shown != window->getScreenBounds() || shown.withZeroOrigin() != full)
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

// An editor window kept on top (the setting's default) stays above the main window when the
// main window is clicked; its pin lets it go behind, and a second click on the pin keeps it on
// top again.
TEST (DesktopEditorWindowsUnderAManager, AnEditorKeptOnTopStaysAboveTheMainWindowWhenThatIsClicked)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    ASSERT_TRUE (ServerInput::isAvailable()) << "the X server takes no synthesised input";
    FramingWindowManager manager;
    DEDUVAVE_SKIP_UNLESS_INSTALLED (manager.running, "no window manager to frame the windows (openbox)")

    Managed m;
    auto* block = m.addBlock ("LUA Script", { 600, 400 });
    ASSERT_NE (block, nullptr);
    auto* window = openLuaEditor (block->getScreenBounds().getTopLeft() + juce::Point<int> (block->getWidth() / 2, 7));
    ASSERT_NE (window, nullptr) << "ctrl+W opened no editor";
    ASSERT_TRUE (window->isAlwaysOnTop());
    const auto overlap = window->getScreenBounds().getIntersection (m.rig.window->getScreenBounds());
    ASSERT_GT (overlap.getWidth() * overlap.getHeight(), 100 * 100) << "the editor opens over the main window";
    const juce::Component::SafePointer<DocumentWindow> editor (window);

    // A point of the main window's canvas the editor leaves free.
    const auto canvas = m.rig.canvas().getScreenBounds();
    const auto free = canvas.getTopLeft() + juce::Point<int> (40, canvas.getHeight() / 2);
    ASSERT_FALSE (window->getScreenBounds().contains (free));

    const auto clickMainWindow = [&]
    {
        ServerInput::click (free);
        EXPECT_TRUE (pumpUntil ([&] { return m.rig.window->isActiveWindow(); }, 5000)) << "the click did not activate the main window";
        FramingWindowManager::settle (*m.rig.window);
    };
    const auto clickPin = [&]
    {
        ASSERT_NE (editor, nullptr);
        // Brought forward first by a click on its title bar where the main window leaves it in
        // sight: the main window may cover the pin.
        const auto bar = editor->getTitleBarArea() + editor->getScreenPosition();
        const auto inSight = juce::Point<int> ((juce::jmax (bar.getX(), m.rig.window->getScreenBounds().getRight()) + bar.getRight()) / 2,
                                               bar.getCentreY());
        ASSERT_TRUE (bar.contains (inSight) && ! m.rig.window->getScreenBounds().contains (inSight)) << "the editor reaches past the main window";
        ServerInput::click (inSight);
        ASSERT_TRUE (pumpUntil ([&] { return editor->isActiveWindow(); }, 5000));
        FramingWindowManager::settle (*editor);
        auto* pin = editor->getAlwaysOnTopButton();
        ASSERT_NE (pin, nullptr);
        const auto wasOnTop = editor->isAlwaysOnTop();
        ServerInput::click (pin->getScreenBounds().getCentre());
        ASSERT_TRUE (pumpUntil ([&] { return editor != nullptr && editor->isAlwaysOnTop() != wasOnTop && editor->isShowing(); }, 5000));
        FramingWindowManager::settle (*editor);
    };
    const auto keptAbove = [&] { return editor != nullptr && WindowManagerState::keepsAbove (*editor->getPeer()); };

    struct Step { const char* name; bool onTop; };
    for (const auto& step : { Step { "as opened", true }, Step { "pin clicked off", false }, Step { "pin clicked on again", true } })
    {
        SCOPED_TRACE (step.name);
        if (std::string (step.name) != "as opened")
            clickPin();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->isAlwaysOnTop(), step.onTop);
        EXPECT_TRUE (pumpUntil ([&] { return keptAbove() == step.onTop; }, 5000)) << "the manager's state does not hold ABOVE as the pin shows";
        clickMainWindow();
        // The screen shows the editor where it overlaps the main window while it is kept on
        // top, else the main window.
        bool shownAsExpected = false;
        pumpUntil ([&] { return shownAsExpected = (shownShare (*editor, overlap) > 0.9f) == step.onTop; }, 3000, 50);
        EXPECT_TRUE (shownAsExpected) << "the editor shows " << shownShare (*editor, overlap) << " of its overlap with the main window";
        EXPECT_TRUE (writePng (grabScreen (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea),
                               getPictureFolder().getChildFile (juce::String ("editor-on-top-") + juce::String (step.name).replaceCharacter (' ', '-') + ".png")));
    }
}

} // namespace deduvave::test::editor_windows_under_a_manager_test
