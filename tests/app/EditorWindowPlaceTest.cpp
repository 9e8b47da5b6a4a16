// Where a block's editor window opens the first time: beside its block on the canvas, clear of
// the main window's menu bar and wholly on the screen; without a block in sight, over the
// middle of the main window.
#include "MainWindowRig.h"
#include "engine/graph/AudioGraphIOProcessor.h"
#include "ui/windows/PluginWindows.h"

namespace deduvave::test::editor_window_place_test
{

namespace
{
    /** The window as the screen shows it: its frame from the window manager included. */
    juce::Rectangle<int> outerBounds (juce::Component& window)
    {
        juce::BorderSize<int> frame;
        if (auto* peer = window.getPeer())
            if (const auto size = peer->getFrameSizeIfPresent())
                frame = *size;
        return frame.addedTo (window.getScreenBounds());
    }

    /** Blocks of the shown project whose double click opens an editor window. */
    std::vector<ProcessingBlockComponent*> blocksWithEditors (MainWindowRig& rig)
    {
        std::vector<ProcessingBlockComponent*> found;
        for (auto* block : rig.canvas().getBlocks())
            if (auto* node = rig.document().getGraph().getNodeForId (block->getNodeId());
                node != nullptr && node->getProcessor()->hasEditor() && block->isShowing()
                  && dynamic_cast<AudioGraphIOProcessor*> (node->getProcessor()) == nullptr)
                found.push_back (block);
        return found;
    }
}

TEST (DesktopEditorWindowPlace, AnEditorOpensBesideItsBlockClearOfTheMenuBarAndOnTheScreen)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    auto& editors = rig.joinPluginWindows();
    ASSERT_TRUE (rig.openProject());
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const auto menuBars = allOf<juce::MenuBarComponent> (*rig.window);
    ASSERT_FALSE (menuBars.empty());
    const auto menuBar = menuBars.front()->getScreenBounds();

    const auto blocks = blocksWithEditors (rig);
    ASSERT_GE (blocks.size(), 2u) << "the example shows blocks with editors";
    for (auto* block : blocks)
    {
        const auto id = block->getNodeId();
        SCOPED_TRACE (rig.document().getGraph().getNodeForId (id)->getProcessor()->getName());
        const auto title = rig.canvas().getLocalPoint (block, juce::Point<int> (block->getWidth() / 2, 7));
        UserInput::doubleClick (rig.canvas(), title);
        ASSERT_TRUE (pumpUntil ([&] { return editors.findWindow (id, PluginGUIType::Normal) != nullptr; })) << "no window opened";
        auto& window = *editors.findWindow (id, PluginGUIType::Normal);
        ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }));

        const auto outer = outerBounds (window);
        const auto blockArea = block->getScreenBounds();
        EXPECT_TRUE (screen.contains (outer)) << outer.toString() << " on " << screen.toString();
        EXPECT_FALSE (outer.intersects (menuBar)) << outer.toString() << " covers the menu bar " << menuBar.toString();
        EXPECT_FALSE (outer.intersects (blockArea)) << "the block stays in sight";
        EXPECT_TRUE (outer.getRight() <= blockArea.getX() || outer.getX() >= blockArea.getRight()) << "beside the block";
        EXPECT_LT (std::abs (outer.getY() - blockArea.getY()), blockArea.getHeight() + outer.getHeight()) << "at its height";
        rig.screenshot ("editor-beside-its-block", nullptr);

        UserInput::clickCentre (*window.getCloseButton());
        ASSERT_TRUE (pumpUntil ([&] { return editors.findWindow (id, PluginGUIType::Normal) == nullptr; }));
    }

    // A block not in sight (on another level, or scrolled away): the window opens centred on
    // the main window.
    auto* node = rig.document().getGraph().getNodeForId (blocks.front()->getNodeId());
    blocks.front()->setVisible (false);
    auto* window = editors.getOrCreatePluginWindow (*node, PluginGUIType::Generic);
    ASSERT_NE (window, nullptr);
    const auto outer = outerBounds (*window);
    const auto main = rig.window->getScreenBounds();
    EXPECT_LE (std::abs (outer.getCentreX() - main.getCentreX()), 1);
    EXPECT_LE (std::abs (outer.getCentreY() - main.getCentreY()), 1);
    EXPECT_TRUE (screen.contains (outer));
    blocks.front()->setVisible (true);
}

} // namespace deduvave::test::editor_window_place_test
