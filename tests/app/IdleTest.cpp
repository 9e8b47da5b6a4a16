// The program at rest: after the user has opened and closed windows, only what shows stays on
// the desktop (JUCE repaints each desktop window through a timer of its own, shown or not), and
// the program's own display polls slow down to their rest.
#include "app/PluginHostApp.h"
#include "devices/SimpleDeviceManagerInputLevelMeter.h"
#include "engine/gui_seams/FramePacedTimer.h"
#include "engine/threads/HandOverPoll.h"
#include "engine/gui_seams/SettlingTimer.h"
#include "ui/workspace/TooltipOnDemand.h"
#include "MainWindowRig.h"

using namespace deduvave;
using namespace deduvave::test;

namespace
{
juce::Button* idleTestButtonNamed (juce::Component& root, const juce::String& name)
{
    for (auto* button : allOf<juce::Button> (root))
        if (button->getName() == name && button->isShowing())
            return button;
    return nullptr;
}

juce::StringArray idleTestHiddenDesktopWindows()
{
    juce::StringArray hidden;
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i); ! peer->getComponent().isShowing())
            hidden.add (peer->getComponent().getName());
    return hidden;
}
}

TEST (DesktopIdle, AfterWindowsOpenAndCloseOnlyTheMainWindowStaysOnTheDesktopAndThePollsComeToRest)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    MainWindowRig rig;
    auto& editors = rig.joinPluginWindows();
    ASSERT_TRUE (rig.openProject());
    rig.window->getWorkspace()->restoreSidePanel();
    deliverPendingMessages();

    // The devices dialog, opened from its keys and closed with Escape.
    ASSERT_TRUE (rig.key (MainWindowRig::ctrl (',')));
    ASSERT_TRUE (pumpUntil ([&] { return rig.modalOfType<juce::DialogWindow>() != nullptr; }));
    UserInput::key (*rig.modalOfType<juce::DialogWindow>(), juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpUntil ([&] { return rig.modalOfType<juce::DialogWindow>() == nullptr; }));

    // The settings side panel, opened from the title bar and closed with its own button: its
    // input meter reads while it shows, and stops once the panel has slid out of sight.
    auto& settingsPanel = rig.window->getWorkspace()->getSettingsPanel();
    auto* settingsButton = idleTestButtonNamed (*rig.window, "Settings");
    ASSERT_NE (settingsButton, nullptr);
    UserInput::clickCentre (*settingsButton);
    ASSERT_TRUE (pumpUntil ([&] { return settingsPanel.isPanelShowing() && ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
    auto meters = allOf<SimpleDeviceManagerInputLevelMeter> (settingsPanel);
    ASSERT_EQ (meters.size(), 1u);
    EXPECT_TRUE (meters[0]->isReading());
    rig.screenshot ("idle-settings-open");

    juce::Button* dismiss = nullptr;
    for (auto* child : settingsPanel.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->isShowing())
            dismiss = button;
    ASSERT_NE (dismiss, nullptr) << "the panel's close button";
    UserInput::clickCentre (*dismiss);
    ASSERT_TRUE (pumpUntil ([&] { return ! settingsPanel.isPanelShowing() && ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
    EXPECT_FALSE (meters[0]->isReading()) << "out of the window's sight";
    EXPECT_FALSE (meters[0]->isMeasuring()) << "the audio thread stops measuring the input";

    // Opened again and swiped away: a drag from beside the open panel into it and on past half
    // its width. The panel follows the mouse over the whole window while it shows (and only
    // then: JUCE's desktop polls the pointer ten times a second while anything does).
    auto panelShownAndStill = [&] (bool shown)
    {
        return pumpUntil ([&] { return settingsPanel.isPanelShowing() == shown && ! juce::Desktop::getInstance().getAnimator().isAnimating(); });
    };
    UserInput::clickCentre (*settingsButton);
    ASSERT_TRUE (panelShownAndStill (true));
    const auto panelArea = rig.window->getLocalArea (nullptr, settingsPanel.getScreenBounds());
    const auto swipeY = panelArea.getCentreY();
    UserInput::drag (*rig.window, { panelArea.getRight() + 40, swipeY }, { panelArea.getRight() - 200, swipeY });
    EXPECT_TRUE (panelShownAndStill (false)) << "swiped away";
    EXPECT_FALSE (meters[0]->isReading());

    // A block's editor window, opened and closed as its close button does.
    ASSERT_EQ (rig.openEditorWindows (1), 1);
    EXPECT_EQ (juce::ComponentPeer::getNumPeers(), 2);
    editors.getWindow (0)->closeButtonPressed();
    ASSERT_TRUE (pumpUntil ([&] { return editors.getNumWindows() == 0; }));

    // A tooltip, shown and gone: the tooltip window (which polls the mouse) exists while the
    // mouse moves and goes once it has stood still with no tip showing.
    UserInput::moveTo (*settingsButton, settingsButton->getLocalBounds().getCentre());
    EXPECT_EQ (TooltipOnDemand::countWindows(), 1);
    pumpUntil ([] { return juce::ComponentPeer::getNumPeers() > 1; }, 3000);
    UserInput::moveTo (rig.canvas(), { 5, 5 });
    deliverPendingMessages();
    pumpUntil ([] { return juce::ComponentPeer::getNumPeers() == 1; }, 3000);
    EXPECT_TRUE (pumpUntil ([] { return TooltipOnDemand::countWindows() == 0; }, TooltipOnDemand::stillMs + 3000))
        << "the mouse stands still";
    UserInput::moveTo (rig.canvas(), { 9, 9 });
    EXPECT_EQ (TooltipOnDemand::countWindows(), 1) << "made again at the next move";
    EXPECT_TRUE (pumpUntil ([] { return TooltipOnDemand::countWindows() == 0; }, TooltipOnDemand::stillMs + 3000));

    // What the audio thread raises is looked at on the window's frames, with no timer of its own.
    EXPECT_TRUE (HandOverPoll::isOnFrames());
    EXPECT_FALSE (HandOverPoll::isTimerRunning());
    // So are the display polls, the graph's look at refused events and the log's flush.
    EXPECT_TRUE (FramePacedTimer::isOnFrames());
    EXPECT_GE (FramePacedTimer::countRunning(), 2) << "the canvas's activity poll and the graph's";

    EXPECT_TRUE (idleTestHiddenDesktopWindows().isEmpty()) << idleTestHiddenDesktopWindows().joinIntoString (", ");
    EXPECT_EQ (juce::ComponentPeer::getNumPeers(), 1);
    EXPECT_EQ (PluginHostApp::describeDesktopWindows(), "1 window on the desktop, none hidden");
    rig.screenshot ("idle");

    // Left alone: every poll settles to its rest, and then ticks no faster than that.
    ASSERT_TRUE (pumpUntil ([] { return SettlingTimer::countUnsettled() == 0; }, 15000))
        << SettlingTimer::countUnsettled() << " polls still fast";
    const auto ticking = SettlingTimer::countTicking();
    EXPECT_GE (ticking, 1) << "the canvas's activity poll ticks while the graph runs";

    const auto ticksBefore = SettlingTimer::getTicksSoFar();
    const auto started = juce::Time::getMillisecondCounter();
    pumpMessages (2000);
    const auto elapsed = (int) (juce::Time::getMillisecondCounter() - started);
    EXPECT_LE (SettlingTimer::getTicksSoFar() - ticksBefore, ticking * (elapsed / 400 + 1));
    EXPECT_EQ (SettlingTimer::countUnsettled(), 0);
}
