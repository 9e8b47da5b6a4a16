// The custom tab's two modes switched with the title bar's lock, by mouse on the main window:
// unlocked, frames are added from the list, moved and removed, and the editors under them take
// no clicks; locked, the editors are played and the frames stay put. And with both side panels
// open, every button of the title bar is still in reach.
#include "MainWindowRig.h"
#include "ui/workspace/MultiEditor.h"
#include "ui/workspace/UIRoot.h"

namespace deduvave::test
{
namespace
{
    struct LockRig : MainWindowRig
    {
        // The rig closes the editors before the window: the frames of a custom tab still open
        // must let go of them.
        LockRig()
        {
            EXPECT_TRUE (openProject());
            joinPluginWindows();
        }

        UIRoot& root()               { return *window->getWorkspace(); }
        TitleBarComponent& bar()     { return root().getTitleBar(); }
        TabsComponent& tabs()        { return root().getTabs(); }

        void clickOn (juce::Component& c)
        {
            UserInput::click (c, c.getLocalBounds().getCentre());
            deliverPendingMessages();
        }

        /** Whether a click at the centre of the component reaches it (nothing lies over it). */
        bool inReach (juce::Component& c)
        {
            auto* hit = root().getComponentAt (root().getLocalPoint (&c, c.getLocalBounds().getCentre()));
            return hit == &c || c.isParentOf (hit);
        }

        NodeID nodeNamed (const juce::String& name)
        {
            for (auto* node : document().getGraph().getNodes())
                if (node->getProcessor()->getName() == name)
                    return node->nodeID;
            ADD_FAILURE() << "no " << name;
            return {};
        }

        /** Clicks the command bar's button of that command. */
        bool clickCommand (juce::CommandID id)
        {
            auto& commandBar = root().getCommandBar();
            for (int i = 0; i < commandBar.getNumItems(); ++i)
                if (commandBar.getItemId (i) == id)
                {
                    clickOn (*commandBar.getItemComponent (i));
                    return true;
                }
            return false;
        }

        /** Picks the node's row in the title bar's editor list with the mouse, then "Add". */
        bool addFrameFromTheList (NodeID id)
        {
            auto& box = bar().editorsBox;
            juce::String row;
            for (int i = 0; i < box.getNumItems(); ++i)
                if (box.getItemText (i).startsWith (juce::String ((int) id.uid) + ": "))
                    row = box.getItemText (i);
            if (row.isEmpty())
            {
                ADD_FAILURE() << "no row for " << (int) id.uid << " among " << box.getNumItems();
                return false;
            }

            // On a bare X server (no window manager) a menu now and then loses the focus and
            // closes before the click lands: the user opens it again.
            for (int attempt = 0; attempt < 3 && box.getText() != row; ++attempt)
            {
                // The last menu may still be fading out, with the same rows.
                if (! pumpUntil ([&] { return findShowingMenuItem (row) == nullptr; }, 5000))
                    break;
                clickOn (box);
                if (clickShowingMenuItem (row))
                    pumpUntil ([&] { return box.getText() == row; });
            }
            if (box.getText() != row)
            {
                ADD_FAILURE() << "the list shows \"" << box.getText() << "\", not " << row;
                return false;
            }
            clickOn (bar().addEditorButton);
            return true;
        }

        /** The values of the block's parameters. */
        juce::Array<float> parameterValues (NodeID id)
        {
            juce::Array<float> values;
            for (auto* p : document().getGraph().getNodeForId (id)->getProcessor()->getParameters())
                values.add (p->getValue());
            return values;
        }
    };
}

TEST (DesktopCustomTabLock, TheLockSwitchesBetweenArrangingFramesAndPlayingTheEditors)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    LockRig rig;
    const auto filter = rig.nodeNamed ("MIDI Ch Filter");
    const auto velocity = rig.nodeNamed ("MIDI Velocity Amplifier");
    auto& bar = rig.bar();

    // The command bar's button adds a custom tab, unlocked: list, "Add" and "Remove" show.
    ASSERT_TRUE (rig.clickCommand (UIRoot::addCustomTabCommand));
    auto* multi = rig.tabs().getCurrentMultiEditor();
    ASSERT_NE (multi, nullptr);
    ASSERT_TRUE (bar.lockButton.isShowing());
    EXPECT_EQ (multi->getMode(), MultiEditor::edit);
    EXPECT_TRUE (bar.editorsBox.isShowing() && bar.addEditorButton.isShowing() && bar.removeEditorButton.isShowing());

    // Edit mode: two frames added from the list, each moved by the mouse out of the middle,
    // where a new frame comes.
    ASSERT_TRUE (rig.addFrameFromTheList (filter));
    ASSERT_EQ (multi->shells.size(), 1);
    auto& filterFrame = *multi->findShell (filter);
    UserInput::drag (rig.tabs(), filterFrame.getPosition() + juce::Point<int> (6, 44), { 70, 60 });
    EXPECT_EQ (filterFrame.getPosition(), juce::Point<int> (64, 16)) << "the frame was not moved onto the grid";
    ASSERT_TRUE (rig.addFrameFromTheList (velocity));
    ASSERT_EQ (multi->shells.size(), 2);
    auto& velocityFrame = *multi->findShell (velocity);
    UserInput::drag (rig.tabs(), velocityFrame.getPosition() + juce::Point<int> (6, 6), { 70, 166 });
    EXPECT_EQ (velocityFrame.getPosition(), juce::Point<int> (64, 160));

    // Under a frame the editor takes no click: channel 1's switch stays as it was.
    auto* filterEditor = filterFrame.getEditor();
    ASSERT_NE (filterEditor, nullptr);
    const auto channelOne = juce::Point<int> (15, 20);   // the first switch, in the editor
    const auto before = rig.parameterValues (filter);
    UserInput::click (rig.tabs(), rig.tabs().getLocalPoint (&filterFrame, channelOne));
    deliverPendingMessages();
    EXPECT_EQ (rig.parameterValues (filter), before) << "an editor was played in edit mode";
    EXPECT_TRUE (filterFrame.isSelected());
    rig.screenshot ("custom-tab-edit-mode");

    // Locked by mouse: use mode, the list and its buttons hide, the editors show.
    rig.clickOn (bar.lockButton);
    EXPECT_EQ (multi->getMode(), MultiEditor::use);
    EXPECT_FALSE (bar.lockButton.getToggleState());
    EXPECT_FALSE (bar.editorsBox.isVisible() || bar.addEditorButton.isVisible() || bar.removeEditorButton.isVisible());
    ASSERT_TRUE (pumpUntil ([&] { return filterEditor->isShowing() && velocityFrame.getEditor()->isShowing(); }));

    // The editor is played: a click on channel 1's switch flips it.
    UserInput::click (*filterEditor, channelOne);
    deliverPendingMessages();
    EXPECT_NE (rig.parameterValues (filter), before) << "the click did not reach the editor";

    // A frame is neither moved nor resized: a drag over it, from its corner too, goes to the editor.
    const auto placed = filterFrame.getBounds();
    UserInput::drag (rig.tabs(), rig.tabs().getLocalPoint (&filterFrame, juce::Point<int> (filterFrame.getWidth() - 8, 46)), { 500, 420 });
    EXPECT_EQ (filterFrame.getBounds(), placed);
    EXPECT_EQ (filterEditor->getBounds(), filterFrame.getBounds());
    rig.screenshot ("custom-tab-use-mode");

    // Unlocked again: a frame is selected and "Remove" takes it out; the editor list offers it again.
    rig.clickOn (bar.lockButton);
    EXPECT_EQ (multi->getMode(), MultiEditor::edit);
    EXPECT_TRUE (bar.removeEditorButton.isShowing());
    UserInput::click (velocityFrame, { 6, 6 });
    ASSERT_TRUE (velocityFrame.isSelected());
    rig.clickOn (bar.removeEditorButton);
    EXPECT_EQ (multi->findShell (velocity), nullptr);
    EXPECT_EQ (multi->shells.size(), 1);
    EXPECT_TRUE (rig.addFrameFromTheList (velocity)) << "the removed editor is not offered again";
    EXPECT_NE (multi->findShell (velocity), nullptr);
}

TEST (DesktopCustomTabLock, TheTitleBarsButtonsStayInReachWithBothSidePanelsOpen)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    LockRig rig;
    auto& bar = rig.bar();
    ASSERT_TRUE (rig.clickCommand (UIRoot::addCustomTabCommand));

    // Both panels opened from the title bar, as the user does.
    rig.clickOn (bar.blocksButton);
    rig.clickOn (bar.settingsButton);
    auto& right = rig.root().getRightSidePanel();
    auto& left = rig.root().getSettingsPanel();
    ASSERT_TRUE (pumpUntil ([&] { return right.isPanelShowing() && left.isPanelShowing()
                                         && ! juce::Desktop::getInstance().getAnimator().isAnimating(); }, 3000));
    EXPECT_EQ (right.getScreenBounds().getRight(), rig.root().getScreenBounds().getRight());
    EXPECT_GE (right.getScreenY(), bar.getScreenBounds().getBottom()) << "the right panel covers the title bar";
    EXPECT_GE (left.getScreenY(), bar.getScreenBounds().getBottom()) << "the left panel covers the title bar";
    rig.screenshot ("title-bar-with-both-panels");

    juce::Component* const buttons[] { &bar.blocksButton, &bar.pluginsButton, &bar.settingsButton, &bar.panicButton,
                                       &bar.lockButton, &bar.editorsBox, &bar.addEditorButton, &bar.transportBar.playButton };
    for (auto* button : buttons)
        EXPECT_TRUE (rig.inReach (*button)) << button->getName() << " lies under a side panel";

    // The lock works with them open.
    rig.clickOn (bar.lockButton);
    EXPECT_EQ (rig.tabs().getCurrentMultiEditor()->getMode(), MultiEditor::use);
}

TEST (DesktopCustomTabLock, ANewProjectClosesTheTabsOfTheOldOneWithTheirEditors)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    LockRig rig;
    ASSERT_TRUE (rig.clickCommand (UIRoot::addCustomTabCommand));
    const juce::Component::SafePointer<MultiEditor> multi (rig.tabs().getCurrentMultiEditor());
    ASSERT_NE (multi, nullptr);
    ASSERT_TRUE (rig.addFrameFromTheList (rig.nodeNamed ("MIDI Ch Filter")));
    ASSERT_EQ (multi->shells.size(), 1);

    // File > New by its keys, whatever was changed discarded: the old project's editors go, and
    // its tabs with them.
    UserInput::key (rig.root(), MainWindowRig::ctrl ('n'));
    pumpUntil ([&] { return rig.window->getSaveQuestion().getOpenQuestion() != nullptr || rig.pluginWindows->getNumDockedEditors() == 0; });
    if (rig.window->getSaveQuestion().getOpenQuestion() != nullptr)
    {
        ASSERT_TRUE (rig.answer ("Discard"));
    }
    deliverPendingMessages();
    EXPECT_EQ (rig.pluginWindows->getNumDockedEditors(), 0);
    EXPECT_EQ (rig.tabs().getNumTabs(), 1);
    EXPECT_EQ (rig.tabs().getCurrentTabIndex(), 0);
    EXPECT_EQ (multi, nullptr) << "the custom tab of the old project stayed";

    // Clicks go on as before; no frame of the old project looks for its editor under them.
    UserInput::click (rig.canvas(), { 40, 40 });
    pumpMessages (3 * MultiEditor::timerPeriodMs);
    ASSERT_TRUE (rig.clickCommand (UIRoot::addCustomTabCommand));
    EXPECT_NE (rig.tabs().getCurrentMultiEditor(), nullptr);
    rig.screenshot ("custom-tab-after-new-project");
}

} // namespace deduvave::test
