// Custom tabs: frames around docked editors, edit and use modes, the 16-pixel grid, the
// nudge commands and the frames' inspector values.
#include "ui/workspace/WorkspaceRig.h"

namespace deduvave::test
{

namespace
{
    struct CustomTab
    {
        explicit CustomTab (WorkspaceRig& r) : rig (r)
        {
            a = rig.add ("MIDI Ch Filter", 100, 100);
            b = rig.add ("MIDI Velocity Amplifier", 300, 100);
            multi = rig.root->addCustomTab();
            rig.root->addEditor (a, { 10, 10 });
            rig.root->addEditor (b, { 600, 300 });
            deliverPendingMessages();
        }

        MultiEditor::Shell& shell (NodeID id)   { return *multi->findShell (id); }

        /** Lets go of every key: a plain click on empty space (the pointer keeps the keys of
            the last press until another press), then no modifiers at all. */
        void releaseKeys()
        {
            juce::ModifierKeys::currentModifiers = {};
            UserInput::click (rig.tabs(), { rig.tabs().getWidth() - 5, rig.tabs().getContentArea().getBottom() - 5 });
            juce::ModifierKeys::currentModifiers = {};
        }

        WorkspaceRig& rig;
        NodeID a, b;
        MultiEditor* multi = nullptr;
    };
}

TEST (DesktopMultiEditor, FramesEditorsAndSwitchesBetweenEditAndUse)
{
    WorkspaceRig rig;
    if (! rig.show())
        GTEST_SKIP() << "no display";
    CustomTab tab (rig);
    auto& multi = *tab.multi;

    ASSERT_EQ (multi.shells.size(), 2);
    auto& first = tab.shell (tab.a);
    auto& second = tab.shell (tab.b);
    auto* editorA = first.getEditor();
    auto* editorB = second.getEditor();
    ASSERT_NE (editorA, nullptr);
    ASSERT_NE (editorB, nullptr);

    // A frame is centred on the point it was dropped at, never above or left of the tab area.
    EXPECT_EQ (first.getPosition(), juce::Point<int> (juce::jmax (0, 10 - first.getWidth() / 2), juce::jmax (0, 10 - first.getHeight() / 2)));
    EXPECT_EQ (second.getBounds().getCentre(), juce::Point<int> (600, 300)) << second.getBounds().toString();
    EXPECT_EQ (editorA->getBounds(), first.getBounds());
    EXPECT_EQ (multi.getWidth(), juce::jmax (first.getRight(), second.getRight()));
    EXPECT_EQ (multi.getHeight(), juce::jmax (first.getBottom(), second.getBottom()));
    // Docking the same block again makes no second frame.
    rig.root->addEditor (tab.a, { 400, 400 });
    EXPECT_EQ (multi.shells.size(), 2);

    // Edit mode: frames show and take the clicks, ordinary editors hide.
    EXPECT_EQ (multi.getMode(), MultiEditor::edit);
    EXPECT_EQ (first.getMode(), MultiEditor::edit);
    EXPECT_FALSE (editorA->isVisible());
    EXPECT_TRUE (first.isVisible());
    EXPECT_EQ (rig.tabs().getComponentAt (rig.tabs().getLocalPoint (&second, juce::Point<int> (5, 5))), &second);

    // A click on a frame selects it and its block on the canvas, and brings it to the front.
    UserInput::click (second, { 5, 5 });
    EXPECT_TRUE (second.isSelected());
    EXPECT_FALSE (first.isSelected());
    EXPECT_EQ (rig.canvas().getSelectedNodes(), juce::Array<NodeID> { tab.b });
    EXPECT_GT (rig.tabs().getIndexOfChildComponent (&second), rig.tabs().getIndexOfChildComponent (&first));

    // A press on empty space deselects it.
    UserInput::click (rig.tabs(), { 900, 600 });
    EXPECT_FALSE (second.isSelected());
    EXPECT_TRUE (rig.canvas().getSelectedNodes().isEmpty());

    // Use mode: the editors show and take the clicks; the frames let them through.
    multi.setMode (MultiEditor::use);
    deliverPendingMessages();
    EXPECT_TRUE (editorA->isVisible());
    EXPECT_TRUE (editorB->isVisible());
    EXPECT_FALSE (takesClicks (second));
    const auto inEditor = rig.tabs().getLocalPoint (editorB, juce::Point<int> (editorB->getWidth() / 2, editorB->getHeight() / 2));
    auto* hit = rig.tabs().getComponentAt (inEditor);
    EXPECT_TRUE (hit == editorB || editorB->isParentOf (hit)) << (hit != nullptr ? hit->getName() : "nothing");
    // A click inside an editor selects its block on the canvas within one timer period.
    UserInput::click (*editorB, { 3, 3 });
    EXPECT_TRUE (pumpUntil ([&] { return rig.canvas().getSelectedNodes() == juce::Array<NodeID> { tab.b }; }, 2000));
    // Paste is not offered in use mode, nor is a frame moved.
    juce::ApplicationCommandInfo paste (MultiEditor::pasteCommand);
    multi.getCommandInfo (MultiEditor::pasteCommand, paste);
    EXPECT_NE (paste.flags & juce::ApplicationCommandInfo::isDisabled, 0);

    // Back to edit mode.
    multi.setMode (MultiEditor::edit);
    deliverPendingMessages();
    EXPECT_FALSE (editorA->isVisible());
    EXPECT_TRUE (takesClicks (second));

    // Switching to the structure tab unloads the frames (editors hidden, not deleted);
    // coming back loads them again.
    rig.tabs().setCurrentTabIndex (0);
    EXPECT_EQ (first.getStatus(), MultiEditor::Shell::attached);
    EXPECT_FALSE (first.isVisible());
    EXPECT_EQ (editorA->getParentComponent(), &rig.tabs());
    rig.tabs().setCurrentTabIndex (1);
    deliverPendingMessages();
    EXPECT_EQ (first.getStatus(), MultiEditor::Shell::loaded);
    EXPECT_TRUE (first.isVisible());

    // Deleting the framed block takes its frame out.
    rig.canvas().getSelection().selectOnly (rig.block (tab.b));
    rig.canvas().reportSelection();
    rig.canvas().deletePluginsAction();
    deliverPendingMessages();
    EXPECT_EQ (multi.findShell (tab.b), nullptr);
    EXPECT_EQ (multi.getWidth(), first.getRight());

    // Taking the last frame out leaves an empty tab of no size.
    rig.root->removeEditor (tab.a);
    EXPECT_TRUE (multi.shells.isEmpty());
    EXPECT_EQ (multi.getBounds().getWidth(), 0);
    EXPECT_EQ (multi.getBounds().getHeight(), 0);
    EXPECT_EQ (rig.docked (tab.a), nullptr) << "no tab shows it: the editor goes";
}

TEST (DesktopMultiEditor, AFrameWhoseEditorIsClosedUnderItTakesANewOneWhenShownAgain)
{
    WorkspaceRig rig;
    if (! rig.show())
        GTEST_SKIP() << "no display";
    CustomTab tab (rig);
    auto& multi = *tab.multi;
    for (auto id : { tab.a, tab.b })
        ASSERT_TRUE (multi.findShell (id) != nullptr && multi.findShell (id)->getEditor() != nullptr);

    // The window host closes every editor (as a replaced project does), frames or not.
    rig.windows->closeAnyOpenPluginWindows (false);
    for (auto* shell : multi.shells)
    {
        ASSERT_EQ (shell->getEditor(), nullptr) << "a frame still holds its deleted editor";
        EXPECT_EQ (shell->getStatus(), MultiEditor::Shell::created);
    }

    // The tab goes on: a click lets its timer look for an editor under the pointer, the modes
    // switch, and it is left for the canvas.
    UserInput::click (rig.tabs(), { 900, 600 });
    pumpMessages (2 * MultiEditor::timerPeriodMs);
    multi.setMode (MultiEditor::use);
    multi.setMode (MultiEditor::edit);
    rig.tabs().setCurrentTabIndex (0);
    deliverPendingMessages();

    // Shown again, each frame holds a new editor from the document, placed in it.
    rig.tabs().setCurrentTabIndex (1);
    deliverPendingMessages();
    for (auto id : { tab.a, tab.b })
    {
        auto& shell = tab.shell (id);
        EXPECT_EQ (shell.getStatus(), MultiEditor::Shell::loaded);
        ASSERT_NE (shell.getEditor(), nullptr);
        EXPECT_EQ (shell.getEditor(), rig.docked (id));
        EXPECT_EQ (shell.getEditor()->getParentComponent(), &rig.tabs());
        EXPECT_EQ (shell.getEditor()->getBounds(), shell.getBounds());
    }

    // Closed again while shown: the tab is closed with its frames.
    rig.windows->closeAnyOpenPluginWindows (false);
    rig.root->closeTab (1, true);
    deliverPendingMessages();
    EXPECT_EQ (rig.tabs().getNumTabs(), 1);
}

TEST (DesktopMultiEditor, AFrameThatGoesTakesItsRowsOffTheSidePanel)
{
    WorkspaceRig rig;
    if (! rig.show())
        GTEST_SKIP() << "no display";
    CustomTab tab (rig);
    auto& picker = rig.root->getBlocksPicker();
    rig.root->showSidePanel (false, false);
    ASSERT_TRUE (pumpUntil ([&] { return picker.isShowing() && ! juce::Desktop::getInstance().getAnimator().isAnimating(); }, 3000));
    UserInput::clickCentre (picker.propertiesModeButton);

    // In use mode a click in an editor shows its frame's rows, which point at the frame.
    tab.multi->setMode (MultiEditor::use);
    deliverPendingMessages();
    auto* frame = &tab.shell (tab.b);
    ASSERT_TRUE (pumpUntil ([&] { return frame->getEditor()->isShowing(); }));
    UserInput::click (*frame->getEditor(), { 3, 3 });
    ASSERT_TRUE (pumpUntil ([&] { return picker.getExposer() == frame; }, 2000));
    ASSERT_NE (picker.getEditorComponent(), nullptr);

    // The block goes without a change of selection (as a script deletes it): so does the
    // frame, and its rows with it.
    rig.canvas().getEdits().removeNode (tab.b);
    deliverPendingMessages();
    EXPECT_EQ (tab.multi->findShell (tab.b), nullptr);
    EXPECT_EQ (picker.getEditorComponent(), nullptr) << "the rows of the frame that went stayed";
}

TEST (DesktopMultiEditor, FramesSnapToTheGridUnlessShiftIsHeld)
{
    WorkspaceRig rig;
    if (! rig.show())
        GTEST_SKIP() << "no display";
    CustomTab tab (rig);
    auto& frame = tab.shell (tab.b);
    auto* user = rig.f.settings.getUserSettings();

    // Dragged by mouse: with the grid, (37, 50) lands on (32, 48); with shift held it stays.
    struct Move { bool useGrid; juce::ModifierKeys mods; juce::Point<int> to, expected; };
    const Move moves[] = {
        { true, {}, { 37, 50 }, { 32, 48 } },
        { true, juce::ModifierKeys::shiftModifier, { 37, 50 }, { 37, 50 } },
        { false, {}, { 45, 61 }, { 45, 61 } },
        { false, juce::ModifierKeys::shiftModifier, { 45, 61 }, { 32, 48 } },
    };

    for (auto& m : moves)
    {
        SCOPED_TRACE (m.to.toString() + (m.useGrid ? " grid" : " free") + (m.mods.isShiftDown() ? " shift" : ""));
        user->setValue ("useGrid", m.useGrid);
        tab.releaseKeys();
        frame.setTopLeftPosition (200, 200);
        // In the tab area's coordinates: the frame moves under the pointer.
        const juce::Point<int> grab (6, 6);
        UserInput::drag (rig.tabs(), frame.getPosition() + grab, m.to + grab,
                         juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier).withFlags (m.mods.getRawFlags()));
        EXPECT_EQ (frame.getPosition(), m.expected);
        EXPECT_EQ (frame.getEditor()->getPosition(), m.expected) << "the editor follows its frame";
        auto* node = rig.f.doc->getGraph().getNodeForId (tab.b);
        EXPECT_EQ ((int) node->getProperty ("X", -1), m.expected.x);
        EXPECT_EQ ((int) node->getProperty ("Y", -1), m.expected.y);
    }

    // A frame never goes above or left of the tab area.
    tab.releaseKeys();
    user->setValue ("useGrid", false);
    frame.setTopLeftPosition (20, 20);
    UserInput::drag (rig.tabs(), { 26, 26 }, { 2, 2 });
    EXPECT_EQ (frame.getPosition(), juce::Point<int> (0, 0));

    // Resizing goes through the same rule: 100 x 70 becomes 96 x 64 on the grid.
    auto& limits = frame.getConstrainer();
    limits.setSizeLimits (10, 10, 4000, 4000);
    user->setValue ("useGrid", true);
    limits.setBoundsForComponent (&frame, { 0, 0, 100, 70 }, false, false, true, true);
    EXPECT_EQ (frame.getWidth(), 96);
    EXPECT_EQ (frame.getHeight(), 64);
    user->setValue ("useGrid", false);
    limits.setBoundsForComponent (&frame, { 0, 0, 100, 70 }, false, false, true, true);
    EXPECT_EQ (frame.getWidth(), 100);
    EXPECT_EQ (frame.getHeight(), 70);

    // The arrow keys nudge the selected frame: 32 pixels on the grid, 1 off it.
    struct Nudge { bool useGrid; int key; juce::Point<int> delta; };
    const Nudge nudges[] = {
        { true, juce::KeyPress::upKey, { 0, -32 } }, { true, juce::KeyPress::rightKey, { 32, 0 } },
        { false, juce::KeyPress::downKey, { 0, 1 } }, { false, juce::KeyPress::leftKey, { -1, 0 } },
    };
    frame.setTopLeftPosition (320, 320);
    UserInput::click (frame, { 6, 6 });
    ASSERT_TRUE (frame.isSelected());
    for (auto& n : nudges)
    {
        user->setValue ("useGrid", n.useGrid);
        const auto before = frame.getPosition();
        UserInput::key (frame, juce::KeyPress (n.key));
        EXPECT_EQ (frame.getPosition(), before + n.delta) << n.key;
    }

    // Values entered in the inspector are kept in range.
    frame.setProperty ("Width", 2);
    EXPECT_EQ (frame.getWidth(), 4);
    EXPECT_EQ ((int) frame.getProperty ("Width"), 4);
    frame.setProperty ("X", -5);
    EXPECT_EQ (frame.getX(), 0);
    EXPECT_EQ ((int) frame.getProperty ("X"), 0);
}

/** A custom tab just made, or switched back to, lists in the title bar every block with an
    editor; its "+" frames the one picked, and every frame is captioned with its block's name
    and number. */
TEST (DesktopMultiEditor, TheTitleBarListsTheEditorsOfATabJustSwitchedTo)
{
    WorkspaceRig rig;
    if (! rig.show())
        GTEST_SKIP() << "no display";
    const auto a = rig.add ("MIDI Ch Filter", 100, 100);
    const auto b = rig.add ("MIDI Velocity Amplifier", 300, 100);
    auto& bar = rig.root->getTitleBar();
    const auto caption = [&rig] (NodeID id)
    {
        auto* node = rig.f.doc->getGraph().getNodeForId (id);
        return node->getProperty ("displayName", node->getProcessor()->getName()).toString() + " | " + juce::String ((int) id.uid);
    };

    auto* multi = rig.root->addCustomTab();
    deliverPendingMessages();
    ASSERT_EQ (bar.editorsBox.getNumItems(), 2) << "the list of a new custom tab is empty";
    EXPECT_TRUE (bar.editorsBox.getItemText (0).startsWith (juce::String ((int) a.uid) + ": "));
    EXPECT_TRUE (bar.editorsBox.getItemText (1).startsWith (juce::String ((int) b.uid) + ": "));
    ASSERT_TRUE (bar.addEditorButton.isShowing());

    // Picked, then "+": the velocity amplifier is framed and listed as shown.
    bar.editorsBox.setSelectedItemIndex (1, juce::sendNotificationSync);
    UserInput::clickCentre (bar.addEditorButton);
    deliverPendingMessages();
    ASSERT_EQ (multi->shells.size(), 1);
    EXPECT_EQ (multi->shells[0]->getNodeId(), b);
    ASSERT_EQ (bar.editorsBox.getNumItems(), 2);
    EXPECT_FALSE (bar.editorsBox.isItemEnabled (bar.editorsBox.getItemId (1))) << bar.editorsBox.getItemText (1);
    EXPECT_EQ (multi->shells[0]->getCaption(), caption (b));

    // Away to the canvas and back: the same list, the same caption.
    rig.tabs().setCurrentTabIndex (0);
    deliverPendingMessages();
    rig.tabs().setCurrentTabIndex (1);
    deliverPendingMessages();
    ASSERT_EQ (rig.tabs().getCurrentMultiEditor(), multi);
    EXPECT_EQ (bar.editorsBox.getNumItems(), 2);
    EXPECT_TRUE (bar.editorsBox.isItemEnabled (bar.editorsBox.getItemId (0)));
    EXPECT_EQ (multi->shells[0]->getCaption(), caption (b));
}

} // namespace deduvave::test
